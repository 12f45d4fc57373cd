// Conditions and loops over actions, patches run outside a file, file checks,
// folders, messages, shell commands and the uninstallation of other components.
#include "tp2/install/action_flow.h"

#include <string>
#include <vector>

#include "foundation/arch.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/shell.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tp2/install/tp_install.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_options.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_flow.h"

namespace Tp {

namespace {

// Loops run as patches of an empty text: the body becomes an INNER_ACTION, so
// the loop machinery (and its READ passes) is the patch side's.
void run_as_patches(tp_run& run, tp_patches patches) {
    // The name and the text are both empty and the patched text that comes back is dropped, so a
    // loop leaves behind just its side effects, such as variables set and actions run.
    run.patch("", "", patches);
}

// Puts the body ahead of the step, so that the step runs after the actions of each pass. The
// actions are wrapped in a single INNER_ACTION; a WHILE passes an empty step and gets that one
// patch alone.
tp_patches loop_body(const tp_actions& body, const tp_patches& step) {
    tp_patches patches;
    patches.reserve(step.size() + 1);
    patches.push_back(Pat::INNER_ACTION{body});
    patches.insert(patches.end(), step.begin(), step.end());
    return patches;
}

bool is_tp2_command(const std::string& command) {
    // Compared in capitals, so .tp2 and .TP2 are treated alike.
    return Util::uppercase(Util::split(command).second) == "TP2";
}

void queue_tp2(tp_run& run, const std::string& file) {
    // The handler is an optional callback. Without one the action fails, so that the request is
    // not silently dropped.
    if (!run.handlers.enqueue_tp2) {
        Util::failwith("cannot handle recursive\nTP2 invocation at this time");
    }
    run.handlers.enqueue_tp2(file);
}

void at_exit(tp_run& run, const std::string& command) {
    // Variables are substituted now, while the action runs, so a later change to them does not
    // alter the command kept for exit. The TP2 test below sees the substituted text, so a variable
    // may supply the file name.
    const std::string text = run.vars().get_string(command);
    if (is_tp2_command(text)) {
        queue_tp2(run, text);
        return;
    }
    Util::add_at_exit(Arch::handle_view_command(text, run.handlers.options.install.skip_at_view));
}

// Shares the TP2 branch with at_exit: such a command is queued here too, not run on the spot.
// Anything else goes to the shell before the next action starts.
void at_now(tp_run& run, const std::string& command) {
    const std::string text = run.vars().get_string(command);
    if (is_tp2_command(text)) {
        queue_tp2(run, text);
        return;
    }
    const std::string shell =
        Arch::handle_view_command(text, run.handlers.options.install.skip_at_view);
    // An empty text after the view handling means there is nothing to run.
    if (!shell.empty()) {
        // The command's own exit code is its business; a stop signal that
        // ended it stops the run at the next check.
        Util::run_shell(*run.game.paths, shell);
    }
}

}  // namespace

void run_action(tp_run& run, const Act::CLEAR_IDS_MAP&) {
    Util::log_and_print("Clearing the IDS map.\n");
    Bcs::clear_ids_map(run.ids(), run.game);
}

// The setting is global, not part of the run: it outlasts this action and holds until VERBOSE or a
// PRINT turns it off.
void run_action(tp_run&, const Act::SILENT&) {
    Util::set_silent_mode(true);
}

void run_action(tp_run&, const Act::VERBOSE&) {
    Util::set_silent_mode(false);
}

void run_action(tp_run& run, const Act::ACTION_IF& a) {
    // Evaluated once, before either branch starts, so actions that change the condition's
    // variables cannot switch branches.
    const bool taken = is_true(eval_pe(run, a.condition));
    process_actions(run, taken ? a.then_actions : a.else_actions);
}

void run_action(tp_run& run, const Act::ACTION_FOR_EACH& a) {
    const std::string name = eval_pe_str(run.vars(), a.variable);
    // Every item is expanded before the first pass, so the body cannot change the items still to
    // come. If the second item refers to x, and x is "b" at the start, the second pass gets "b"
    // even when the first pass sets x to "c".
    std::vector<std::string> items;
    items.reserve(a.items.size());
    for (const std::string& item : a.items) {
        items.push_back(run.vars().get_string(item));
    }
    for (const std::string& item : items) {
        // Set anew for each pass, overriding whatever the body assigned to it. Afterwards the
        // variable keeps what the last pass left in it; with no items it is never touched.
        run.vars().set_string(name, item);
        process_actions(run, a.body);
    }
}

void run_action(tp_run& run, const Act::ACTION_BASH_FOR& a) {
    for (const std::string& f : bash_for_files(run.vars(), a.file_sets)) {
        set_bash_for_variables(run.vars(), f);
        process_actions(run, a.body);
    }
}

void run_action(tp_run& run, const Act::OUTER_FOR& a) {
    // Builds the init patches followed by one WHILE, all in one patch run. With an init of i = 0,
    // a condition of i < 3 and a step adding 1, the body sees 0, 1 and 2, and i ends at 3.
    tp_patches patches = a.init;
    patches.push_back(Pat::WHILE{a.condition, loop_body(a.body, a.step)});
    run_as_patches(run, std::move(patches));
}

void run_action(tp_run& run, const Act::OUTER_WHILE& a) {
    run_as_patches(run, {Pat::WHILE{a.condition, loop_body(a.body, {})}});
}

void run_action(tp_run& run, const Act::OUTER_PATCH& a) {
    // The label is made from the buffer as written, while the patches work on its expanded text.
    // The result is discarded, which is the difference from OUTER_PATCH_SAVE.
    run.patch(inner_patch_name("INNER_PATCH", a.buffer), run.vars().get_string(a.buffer),
              a.patches);
}

void run_action(tp_run& run, const Act::OUTER_PATCH_SAVE& a) {
    std::string result = run.patch(inner_patch_name("INNER_PATCH_SAVE", a.buffer),
                                   run.vars().get_string(a.buffer), a.patches);
    // The patched text goes through substitution once more before it is stored, so variable
    // references that the patches wrote into it are expanded as well.
    run.vars().set_string(a.variable, run.vars().get_string(std::move(result)));
}

void run_action(tp_run& run, const Act::REQUIRE_FILE& a) {
    Util::log_and_print("Checking for required files ...\n");
    const std::string file = Arch::backslash_to_slash(a.file);
    if (zarn_file_exists(*run.game.paths, run.game.key, file)) {
        Util::log_or_print("[%s] found: %lld bytes\n", file.c_str(),
                           Util::file_size(*run.game.paths, file));
        return;
    }
    Util::log_and_print("[%s] not found\n", file.c_str());
    // The message is looked up only once the check has failed. It is printed here, whereas the
    // failure thrown below carries the file name.
    const std::string message = run.strings().single_string_of_tlk_string(run.game, a.message);
    Util::log_and_print_text("\n" + message + "\n");
    throw Util::Failure(file);
}

void run_action(tp_run& run, const Act::FORBID_FILE& a) {
    Util::log_and_print("Checking for forbidden files ...\n");
    const std::string file = Arch::backslash_to_slash(a.file);
    // The mirror of REQUIRE_FILE: absence returns quietly, and presence prints the message and
    // throws with the file name.
    if (!zarn_file_exists(*run.game.paths, run.game.key, file)) {
        Util::log_or_print("[%s] not found (as desired)\n", file.c_str());
        return;
    }
    Util::log_and_print("[%s] found: %lld bytes\n", file.c_str(),
                        Util::file_size(*run.game.paths, file));
    const std::string message = run.strings().single_string_of_tlk_string(run.game, a.message);
    Util::log_and_print_text("\n" + message + "\n");
    throw Util::Failure(file);
}

void run_action(tp_run& run, const Act::MKDIR& a) {
    std::vector<std::string> folders;
    folders.reserve(a.folders.size());
    for (const std::string& f : a.folders) {
        folders.push_back(Arch::backslash_to_slash(f));
    }
    Util::log_and_print("Creating %d director%s\n", static_cast<int>(folders.size()),
                        folders.size() == 1 ? "y" : "ies");
    for (const std::string& f : folders) {
        // Substituted just before each folder is made, and outside the try, so an error raised by
        // the substitution itself is not caught here and ends the action.
        const std::string folder = run.vars().get_string(f);
        try {
            Util::recursive_mkdir(*run.game.paths, folder, 0777);
        } catch (const Util::Error& e) {
            // One folder that cannot be made does not stop the others.
            Util::log_and_print_text("Problem " + e.printable() + " on " + folder + " : tp\n");
        }
    }
}

void run_action(tp_run& run, const Act::AT_EXIT& a) {
    at_exit(run, a.command);
}

void run_action(tp_run& run, const Act::AT_INTERACTIVE_EXIT& a) {
    // In a run that is not interactive the action does nothing at all; its command is not even
    // expanded.
    if (run.interactive) {
        at_exit(run, a.command);
    }
}

// These run when the component is uninstalled, never at install time.
void run_action(tp_run&, const Act::AT_UNINSTALL&) {}
void run_action(tp_run&, const Act::AT_INTERACTIVE_UNINSTALL&) {}

void run_action(tp_run& run, const Act::AT_NOW& a) {
    at_now(run, a.command);
}

void run_action(tp_run& run, const Act::AT_INTERACTIVE_NOW& a) {
    if (run.interactive) {
        at_now(run, a.command);
    }
}

void run_action(tp_run& run, const Act::PRINT& a) {
    const std::string text = run.strings().single_string_of_tlk_string(run.game, a.message);
    // Silent mode is lifted so that the message shows even after SILENT. It is not restored, so
    // later output stays visible until another SILENT.
    Util::set_silent_mode(false);
    // Substitution comes after the string lookup, so variables named inside the looked-up string
    // are expanded too.
    Util::log_and_print_text("\n" + run.vars().get_string(text) + "\n");
}

void run_action(tp_run& run, const Act::FAIL& a) {
    const std::string text = run.strings().single_string_of_tlk_string(run.game, a.message);
    Util::log_and_print_text("FAILURE:\n" + text + "\n");
    // The failure carries the same text that was just printed, and throwing it keeps the actions
    // after this one from running.
    throw Util::Failure(text);
}

void run_action(tp_run& run, const Act::UNINSTALL& a) {
    // The component number is an expression, evaluated when the action runs, so it may depend on
    // variables.
    const int n = eval_pe(run, a.component);
    const std::string file = run.vars().get_string(a.tp2_file);
    // A component that is not installed already meets the goal, so this counts as success and
    // nothing is undone.
    if (!run.session().log.already_installed(file, n)) {
        Util::log_or_print("%s component #%d not present, good.\n", file.c_str(), n);
        return;
    }
    // The component now being installed is passed along as the running one. A false result becomes
    // a failure, so the install does not go on as if the other component were gone.
    if (!uninstall(run.game, file, n, {.running = run.component}, run.handlers)) {
        Util::failwith("unable to uninstall %s component #%d", file.c_str(), n);
    }
}

}  // namespace Tp
