#pragma once
// The installer's state for one run of the program: what every TP2 file of the
// run shares. The driver makes it with the run (Main::run::session) and hands
// it to each TP2 file through its handlers (tp_handlers::session); the code
// that runs with no TP2 file (reading the log at the start, recovering a
// stopped run) is handed it as a parameter. Tests make their own.

#include <map>
#include <string>
#include <vector>

#include "tp2/install/tp_journal.h"
#include "tp2/install/tp_log.h"
#include "tp2/language/tp.h"
#include "tp2/patch/engine.h"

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

struct install_session {
    // strings, ids and vars: the run's strings, IDS maps and variables, which
    // the patch engine's tables hold for every TP2 file of the run.
    install_session(Dc::strings& strings, Bcs::ids_cache& ids, Var::store& vars)
        : engine(strings, ids, vars) {}

    // The work in progress, on disk so that a stopped run can be finished.
    Tp::journal journal;
    // Which components are installed, read at the start of the run.
    installation_log log;
    installer_state installer;
    // The patch engine's tables of the run (macros, parsed patch files) and its
    // way of reading a line, for every TP2 file's interpreters.
    engine_state engine;
};

// Prints the session's installed_this_run in its stored order through
// log_and_print; the driver does at the end of the run.
void print_installed_this_run(const install_session& session);

}  // namespace Tp
