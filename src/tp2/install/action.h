#pragma once
// The action interpreter: carries out the actions of one TP2 file. The
// installer makes one tp_run per TP2 file; it holds the game, the parsed file,
// the driver's handlers and the patch interpreter of that file, whose handlers
// lead back here (INNER_ACTION), so the two interpreters call each other
// through the run.
//
// Every action, at every depth, goes through process_action: it runs under a
// CPU timer named after the action and under one failure rule (with --continue
// a failure only warns; otherwise the exit status becomes 1, "Stopping
// installation because of error." is printed and the failure goes on). Each
// action kind is carried out by an overload of run_action (action_cases.h).

#include <string>

#include "tp2/install/install_session.h"
#include "tp2/install/tp_handlers.h"
#include "tp2/language/tp.h"
#include "tp2/patch/patch.h"

namespace Load {
struct game;
}

namespace Util {
class backup_writer;
}

namespace Tp {

struct component_run;

struct tp_run {
    tp_run(Load::game& game, const tp_file& tp, std::string tp2_name, tp_handlers handlers);
    tp_run(const tp_run&) = delete;
    tp_run& operator=(const tp_run&) = delete;

    Load::game& game;
    const tp_file& tp;
    std::string tp2_name;  // the TP2 file as passed
    tp_handlers handlers;
    // The run's installer session, which the handlers carry.
    install_session& session() const { return handlers.session(); }
    // True while components are processed at the player's request; false in
    // the closing re-install pass (ARGS and READLN records are replayed, the
    // AT_INTERACTIVE_* commands do nothing).
    bool interactive = true;
    // The chosen language (none when the file has none) and its index.
    const tp_lang* language = nullptr;
    long long language_index = 0;
    // The patch interpreter of this file; its handlers reach this run.
    patch_interpreter patches;
    // The run's strings, which the engine's tables of the run hold.
    Dc::strings& strings() const { return patches.state().strings(); }
    // The run's IDS maps, which the engine's tables refer to as well.
    Bcs::ids_cache& ids() const { return patches.state().ids(); }
    // The run's variables, likewise.
    Var::store& vars() const { return patches.state().vars(); }
    // The component being installed (component_run.h), while it runs: set by
    // install_path for its life, null outside it.
    component_run* component = nullptr;

    // The component's backed-up writer, which every file the actions write
    // goes through; null outside a component.
    Util::backup_writer* writer() const;

    // Carries out patches on contents in order (each with its READ pass) and
    // returns the result; file names the contents in messages.
    std::string patch(const std::string& file, std::string contents, const tp_patches& list) const;
};

// How deep actions may nest (included files, macros, loops, conditions): a
// file that includes itself stops here instead of exhausting the stack. The
// uninstall-time walk keeps to the same limit.
inline constexpr int max_action_depth = 1000;

// The evaluator's queries of the installation log (MOD_IS_INSTALLED), which
// the installer hands down to the patches; the log outlives them.
log_queries log_queries_of(const installation_log& log);

// A value evaluated in the file's game as its patches evaluate (the run's
// evaluator state, the log's queries, the run's evaluator options).
std::int32_t eval_pe(const tp_run& run, const tp_pe& value);

// One action under the frame above.
void process_action(tp_run& run, const tp_action& action);
// Each action of the list in order.
void process_actions(tp_run& run, const tp_actions& actions);

}  // namespace Tp
