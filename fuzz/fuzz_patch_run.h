#pragma once
// What the patch targets run in, as a run holds it: a game on its own path
// resolver, the run's strings, IDS maps and variables, and a patch interpreter
// over them. One for the process, kept across inputs as a run keeps it across
// its files.

#include "foundation/case_ins.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/patch.h"

namespace fuzz {

struct patch_run {
    patch_run() { game.paths = &paths; }
    patch_run(const patch_run&) = delete;
    patch_run& operator=(const patch_run&) = delete;

    Case_ins::resolver paths;
    Load::game game;
    Dc::strings strings;
    Bcs::ids_cache ids;
    Var::store vars;
    Tp::engine_state engine{strings, ids, vars};
    const Tp::patch_interpreter interp{Tp::patch_handlers{}, engine};
};

inline patch_run& the_patch_run() {
    static patch_run r;
    return r;
}

}  // namespace fuzz
