/*
 * Runs the actions of one TP2 file and lends the same run to the patch interpreter. Building a
 * tp_run wires callbacks into its patches member, so a patch can call process_action again on the
 * same run, and actions and patches can nest in each other. The action's node type picks a
 * run_action overload at compile time, while nesting depth, timing and failure handling stay in
 * process_action.
 */
#include "tp2/install/action.h"

#include "foundation/failure.h"
#include "foundation/nesting.h"
#include "foundation/stats.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "tp2/install/action_cases.h"
#include "tp2/install/component_run.h"
#include "tp2/install/install_session.h"
#include "tp2/install/tp_options.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/printers.h"

namespace Tp {

namespace {

// The callbacks hold run by reference and read component and interactive when called, so they see
// later changes and may be made before component is initialised.
patch_handlers patch_handlers_of(tp_run& run) {
    patch_handlers h;
    h.process_action = [&run](Load::game&, const tp_action& a) { process_action(run, a); };
    h.component = [&run]() -> component_state* { return run.component; };
    h.interactive = [&run] { return run.interactive; };
    h.log = log_queries_of(run.session().log);
    h.eval = run.handlers.options.eval;
    h.presence = run.handlers.options.presence;
    return h;
}

}  // namespace

// Members are initialised in declaration order: patches must stay declared after handlers, because
// both session() and patch_handlers_of read handlers while patches is being built.
tp_run::tp_run(Load::game& game, const tp_file& tp, std::string tp2_name, tp_handlers handlers)
    : game(game),
      tp(tp),
      tp2_name(std::move(tp2_name)),
      handlers(std::move(handlers)),
      patches(patch_handlers_of(*this), session().engine, &tp) {}

Util::backup_writer* tp_run::writer() const {
    return writer_of(component);
}

log_queries log_queries_of(const installation_log& log) {
    log_queries q;
    q.already_installed = [&log](const std::string& f, long long n) {
        return log.already_installed(f, n);
    };
    q.temporarily_uninstalled = [&log](const std::string& f, long long n) {
        return log.temporarily_uninstalled(f, n);
    };
    return q;
}

std::int32_t eval_pe(const tp_run& run, const tp_pe& value) {
    return eval_pe(run.strings(), run.game, value, run.patches.evaluator());
}

std::string tp_run::patch(const std::string& file, std::string contents,
                          const tp_patches& list) const {
    // Each patch receives the result of the one before it; an empty list returns contents
    // unchanged.
    for (const tp_patch& p : list) {
        Util::check_stop();
        contents = patches.process_patch2(file, game, std::move(contents), p);
    }
    return contents;
}

namespace {

// Shared by every tp_run, so a run started inside another's action adds to the same depth.
int action_depth = 0;

template <class Node>
concept runnable = requires(tp_run& r, const Node& node) {
    run_action(r, node);
};

static_assert(check_each_node<Act::node>([]<class Node>() {
    static_assert(runnable<Node>,
                  "every action node has its run_action overload (a family header that "
                  "action_cases.h includes)");
    return true;
}));

}  // namespace

void process_action(tp_run& run, const tp_action& action) {
    try {
        Util::check_stop();
        const Util::nesting_guard depth(action_depth, max_action_depth, "actions");
        Stats::timer t(action_to_str(action));
        std::visit(
            [&]<class Node>(const Node& node) {
                // A node without its overload has stopped the build above; this
                // keeps the message to that check.
                if constexpr (runnable<Node>) {
                    run_action(run, node);
                }
            },
            *action);
    } catch (...) {
        // What this rethrows leaves before continue_on_error is looked at or the exit status is
        // set.
        Util::rethrow_unless_failure();
        const std::string what = Util::printable_current();
        if (run.handlers.options.install.continue_on_error) {
            Util::log_and_print("WARNING: Continuing despite [%s]\n", what.c_str());
            return;
        }
        Util::set_exit_status(1);
        Util::log_and_print("Stopping installation because of error.\n");
        // An enclosing process_action catches this again and applies the same rule.
        throw;
    }
}

// A failure that process_action passes on skips the rest of the list; one it only warns about does
// not.
void process_actions(tp_run& run, const tp_actions& actions) {
    for (const tp_action& a : actions) {
        process_action(run, a);
    }
}

}  // namespace Tp
