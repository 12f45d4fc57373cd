#pragma once
// The installer's state, for a single run, and the one reset of it (which resets
// the layers below too); see foundation/run_state.h for the convention.
//
// Lifetimes above this layer's own objects:
//   the run          installer_state below, the installation log (tp_log.h), the
//                    journal (tp_journal.h)
//   one TP2 file     Tp::tp_run and Tp::install_state (action.h, tp_install.h):
//                    the file, its language, the plan, its questions, and the
//                    handlers with the install options (tp_handlers.h), a value
//                    the driver copies from the run's options; made by
//                    handle_tp for the file and gone with it
//   one component    Tp::component_run (component_run.h): the backed-up writer
//                    (made with the game's path resolver, game.paths), the READLN answers, the
//                    UNSETSTR record and the string tables' mark; made by install_path for the
//                    component and reached through tp_run::component. Also the D compiler's table
//                    (dialogues/run_state.h)
//   one action       action nesting (action.cpp), balanced by its guard
//
// What outlives the run is in the backup folder <backup>/<n> of each component,
// each format written and read in one place: the uninstall list's line forms
// and the folder's record names in foundation/uninstall_list.h (the list is
// written by the backed-up writer, foundation/files.h), the UNSETSTR, ARGS and
// READLN records in tp_records.h.

#include <map>
#include <string>
#include <vector>

#include "tp2/language/tp.h"

namespace Tp {

// The installer's own values for the run.
struct installer_state {
    // One success line per component installed, newest first; printed at the
    // end of the run.
    std::vector<std::string> installed_this_run;
    // COPY's READ pass before IF_EVAL; NO_IF_EVAL_BUG turns it off for the
    // rest of the run.
    bool if_eval_read_pass = true;
    // Saves of the string tables so far that replaced a table on disk: a
    // rollback compares them.
    long long string_table_saves = 0;
    // Action files parsed so far, by name (INCLUDE, and the uninstall walk).
    std::map<std::string, tp_actions> action_include_cache;
};
installer_state& installer();

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Tp
