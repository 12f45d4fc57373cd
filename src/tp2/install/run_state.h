#pragma once
// The installer's state, for a single run, and the one reset of it (which resets
// the layers below too); see foundation/run_state.h for the convention. This
// layer keeps no value of its own between calls: each lives in an object of its
// lifetime and is reached through it.
//
//   the run          Tp::install_session (install_session.h): the journal
//                    (tp_journal.h), the installation log (tp_log.h), the
//                    installer's own values (installer_state: the success
//                    lines, COPY's READ pass, the string tables' save count,
//                    the action files parsed) and the patch engine's tables
//                    and evaluator state (tp2/patch/engine.h), which refer to
//                    the run's strings (Main::run::strings, reached as
//                    tp_run::strings()) and IDS maps (Main::run::ids, reached
//                    as tp_run::ids()); owned by the driver's run
//                    (Main::run::session), handed to each TP2 file in its
//                    handlers (tp_handlers::session) and as a parameter to
//                    what runs outside one (reading the log, recovering a
//                    stopped run)
//   one TP2 file     Tp::tp_run and Tp::install_state (action.h, tp_install.h):
//                    the file, its language, the plan, its questions, and the
//                    handlers with the install options (tp_handlers.h), a value
//                    the driver copies from the run's options, the patch
//                    interpreter, handed the installation log's queries
//                    (log_queries_of, action.h), and whether its components
//                    are processed at the player's request
//                    (tp_run::interactive, which its patches ask through their
//                    handlers); made by handle_tp for the file and gone with it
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

namespace Tp {

// This layer and the ones below as module initialisation leaves them.
void reset_run();

}  // namespace Tp
