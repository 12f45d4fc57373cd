#pragma once
// What the patch tests share: a fresh run with a game of the test's own (its
// files found with the test's resolver), the run's strings and a patch
// interpreter over an engine of its own, applying patches to contents held in
// memory under one file name.

#include <string>
#include <utility>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/patch.h"

namespace Support {

class patch_fixture : public fresh_run {
protected:
    explicit patch_fixture(std::string file) : file_(std::move(file)) {}

    // The game's dialog table holds one entry, "Old text", so new strings
    // are numbered from 1.
    void with_old_text() {
        Tlk::tlk_entry e;
        e.text = "Old text";
        game_.dialog.push_back(e);
        Load::create_dialog_search(game_);
        strings_.next_strref = 1;
    }
    std::string apply(const std::string& contents, const Tp::tp_patch& p) {
        return interp_.process_patch2(file_, game_, contents, p);
    }
    // The new contents, or "!" and the failure; printed is what was printed.
    std::string attempt(const std::string& contents, const Tp::tp_patch& p) {
        Capture::screen screen;
        std::string r;
        try {
            r = apply(contents, p);
        } catch (const Util::Error& e) {
            r = "!" + e.printable();
        }
        printed = screen.text();
        return r;
    }
    // The same, then "|" and what was printed.
    std::string run(const std::string& contents, const Tp::tp_patch& p) {
        const std::string r = attempt(contents, p);
        return r + "|" + printed;
    }

    std::string file_;
    std::string printed;
    Case_ins::resolver paths_;
    Load::game game_ = Support::game_with(paths_);
    Dc::strings strings_;
    Bcs::ids_cache ids_;
    Var::store vars_;
    Tp::engine_state engine_{strings_, ids_, vars_};
    Tp::patch_interpreter interp_{Tp::patch_handlers{}, engine_};
};

}  // namespace Support
