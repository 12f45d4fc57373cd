#pragma once
// The script tests' games: one folder per script style written by
// script_fixtures.py, loaded as the test's game, which the tests hand to the
// compiler and the printer (script_game::game()) as the driver hands its run's.

#include <memory>
#include <stdexcept>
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

// The resolver of the game the test loaded last, made afresh with each load:
// folder indexes kept from before would hide folders created since in /tmp.
inline std::unique_ptr<Case_ins::resolver>& loaded_paths() {
    static std::unique_ptr<Case_ins::resolver> paths;
    return paths;
}

// The IDS maps of the game the test loaded last, made afresh with each load
// as a run makes its own.
inline std::unique_ptr<Bcs::ids_cache>& loaded_ids() {
    static std::unique_ptr<Bcs::ids_cache> ids;
    return ids;
}

// The game the test loaded last, until forget().
inline std::unique_ptr<Load::game>& loaded() {
    static std::unique_ptr<Load::game> g;
    return g;
}

// The game use() loaded; a test without one fails here.
inline Load::game& game() {
    if (!loaded()) {
        throw std::logic_error("no script test game loaded");
    }
    return *loaded();
}

// The IDS maps the compiler and the printer read for game(), as the driver
// hands its run's.
inline Bcs::ids_cache& ids() {
    if (!loaded_ids()) {
        throw std::logic_error("no script test game loaded");
    }
    return *loaded_ids();
}

// Loads the game of the style ("bg", "iwd1", "iwd2", "pst") as the test's game.
inline Load::game& use(const std::string& style) {
    if (loaded()) {
        Load::close_biffs(*loaded());
    }
    loaded().reset();
    loaded_paths() = std::make_unique<Case_ins::resolver>();
    loaded_ids() = std::make_unique<Bcs::ids_cache>();
    Capture::screen quiet;
    loaded() = std::make_unique<Load::game>(
        Load::load_game(*loaded_paths(), {.game_paths = {folder(style)}}));
    return *loaded();
}

inline void forget() {
    if (loaded()) {
        Load::close_biffs(*loaded());
    }
    loaded().reset();
    loaded_paths().reset();
    loaded_ids().reset();
}

}  // namespace script_game
