#pragma once
// A game with nothing loaded, as the tests of the layers above make one, whose
// file calls go through paths: the test's own resolver, which outlives it.

#include "foundation/case_ins.h"
#include "resources/load.h"

namespace Support {

inline Load::game game_with(Case_ins::resolver& paths) {
    Load::game g;
    g.paths = &paths;
    return g;
}

}  // namespace Support
