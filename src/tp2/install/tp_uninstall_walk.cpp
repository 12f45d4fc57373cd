// The walk over a component's actions at uninstall time: the commands it runs,
// through the conditions and included files it passes.
#include <string>
#include <type_traits>
#include <variant>

#include "foundation/arch.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/nesting.h"
#include "foundation/shell.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/key.h"
#include "resources/load.h"
#include "tp2/install/action.h"
#include "tp2/install/install_session.h"
#include "tp2/install/tp_modules.h"
#include "tp2/install/tp_options.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tp_files.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace Tp {

tp_actions included_actions(Case_ins::resolver& paths, install_session& session,
                            const std::string& name, bool reparse, const Util::flags& flags) {
    return cached_include(session.installer.action_include_cache, name, reparse, flags,
                          [&paths](const std::string& n) { return handle_tph_filename(paths, n); });
}

namespace {

void run_command(Case_ins::resolver& paths, const std::string& command,
                 const tp_handlers& handlers) {
    std::string text = handlers.session().engine.vars().get_string(command);
    if (Util::uppercase(Util::split(text).second) == "TP2") {
        if (!handlers.enqueue_tp2) {
            Util::failwith("cannot handle recursive\nTP2 invocation at this time");
        }
        handlers.enqueue_tp2(text);
        return;
    }
    std::string shell = Arch::handle_view_command(text, handlers.options.install.skip_at_view);
    if (!shell.empty()) {
        Util::run_shell(paths, shell);
    }
}

// One walk over uninstall-time actions, a visitor over the action nodes: each
// node states whether the walk passes it over or takes a step for it (its
// at_uninstall), and the steps are the overloads of step. It nests no deeper
// than an install's actions may: the walk does not run what ends a recursion
// (a variable set on the way), so a file that includes itself, under a
// condition or not, would otherwise recurse until the stack is gone. Reaching
// the limit ends the whole walk, conditions that ignore other failures
// included.
struct uninstall_walk {
    Load::game& game;
    const uninstall_options& options;
    const tp_handlers& handlers;
    int depth = 0;
    bool too_deep = false;

    void walk(const tp_actions& actions);
    template <class Node>
    void visit(const Node& node);

    void step(const Act::AT_UNINSTALL& u) {
        if (options.at_uninstall) {
            run_command(*game.paths, u.command, handlers);
        }
    }
    void step(const Act::AT_INTERACTIVE_UNINSTALL& u) {
        if (options.interactive) {
            run_command(*game.paths, u.command, handlers);
        }
    }
    void step(const Act::ACTION_IF& c) {
        install_session& session = handlers.session();
        const log_queries log = log_queries_of(session.log);
        try {
            int_errors_off quiet(session.engine.eval);
            bool taken = eval_pe(session.engine.strings(), game, c.condition,
                                 session.engine.evaluator(&log, handlers.options.eval)) != 0;
            walk(taken ? c.then_actions : c.else_actions);
        } catch (const Util::Error&) {
            // A condition that cannot be evaluated now selects nothing, and a
            // branch that fails is left; the limit is not.
            if (too_deep) {
                throw;
            }
        }
    }
    void step(const Act::INCLUDE& inc) {
        for (const auto& file : inc.files) {
            walk(included_actions(*game.paths, handlers.session(), file, false, *game.flags));
        }
    }
    void step(const Act::REINCLUDE& re) {
        for (const auto& file : re.files) {
            walk(included_actions(*game.paths, handlers.session(), file, true, *game.flags));
        }
    }
    void step(const Act::MAKE_BIFF&) {
        std::string file = Load::find_file_in_path(*game.paths, ".", "^chitin.key$");
        game.key = Key::load_key(file, Util::load_file(*game.paths, file));
        game.loaded_biffs.clear();
    }
};

template <class Node>
concept states_uninstall = std::is_same_v<decltype(Node::uninstall), const Tp::at_uninstall>;
template <class Node>
concept has_step = requires(uninstall_walk& w, const Node& n) {
    w.step(n);
};

// Whether the node states what the walk does with it, and the walk has a step
// for it exactly when it is `walked`.
template <class Node>
constexpr bool uninstall_stated() {
    if constexpr (!states_uninstall<Node>) {
        return false;
    } else {
        return (Node::uninstall == Tp::at_uninstall::walked) == has_step<Node>;
    }
}

static_assert(check_each_node<Act::node>([]<class Node>() {
    static_assert(states_uninstall<Node>,
                  "every action node states what the uninstall walk does with it: "
                  "static constexpr at_uninstall uninstall = ...; (tp_action.h)");
    static_assert(!states_uninstall<Node> || uninstall_stated<Node>(),
                  "an action the uninstall walk takes a step for (at_uninstall::walked) has "
                  "its uninstall_walk::step in tp_uninstall_walk.cpp, and no other action has one");
    return true;
}));

template <class Node>
void uninstall_walk::visit(const Node& node) {
    // A node that states nothing has stopped the build above; this keeps the
    // message to that check.
    if constexpr (uninstall_stated<Node>()) {
        if constexpr (Node::uninstall == Tp::at_uninstall::walked) {
            step(node);
        }
    }
}

void uninstall_walk::walk(const tp_actions& actions) {
    too_deep = too_deep || depth >= max_action_depth;
    const Util::nesting_guard guard(depth, max_action_depth, "actions");
    for (const tp_action& a : actions) {
        std::visit([this](const auto& node) { visit(node); }, *a);
    }
}

}  // namespace

void handle_al(Load::game& game, const tp_actions& actions, const uninstall_options& options,
               const tp_handlers& handlers) {
    uninstall_walk{game, options, handlers}.walk(actions);
}

void handle_at_uninstall(const tp_file& tp, int n, const uninstall_options& options,
                         Load::game& game, const tp_handlers& handlers) {
    for (const tp_flag& f : tp.flags) {
        if (auto* always = f.get_if<Flag::ALWAYS>()) {
            handle_al(game, always->actions, options, handlers);
        }
    }
    const tp_mod* mod = nullptr;
    try {
        mod = &get_nth_module(tp, n, false);
    } catch (const Util::Not_found&) {
        return;
    }
    handle_al(game, mod->mod_actions, options, handlers);
}

}  // namespace Tp
