#pragma once
// The script tests' games: one folder per script style written by
// script_fixtures.py, loaded as the run's game so that the compiler and the
// tests hand it to the compiler and the printer (Load::the_game).

#include <memory>
#include <string>

#include "foundation/case_ins.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "scripts/bcs_options.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/pyfix.h"

namespace script_game {

inline std::string folder(const std::string& style) {
    return Pyfix::of("scripts/script_fixtures.py").path() + "/" + style;
}

// Loads the game of the style ("bg", "iwd1", "iwd2", "pst") as the run's game.
inline Load::game& use(const std::string& style) {
    Load::reset();
    Case_ins::forget();
    Bcs::reset_ids_cache();
    Dc::reset();
    Load::st().game_paths = {folder(style)};
    Capture::screen quiet;
    Load::st().game_ref = std::make_shared<Load::game>(Load::load_game());
    return *Load::st().game_ref;
}

inline void forget() {
    if (Load::st().game_ref) {
        Load::close_biffs(*Load::st().game_ref);
    }
    Load::reset();
    // Folder indexes made now would hide folders created later in /tmp.
    Case_ins::forget();
    Bcs::reset_ids_cache();
    Dc::reset();
}

}  // namespace script_game
