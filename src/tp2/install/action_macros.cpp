// Macros, included action files, TRA files and files written inline: the
// actions that bring more TP2 text or more translations into the run.
#include <string>
#include <vector>

#include "dialogues/tra_load.h"
#include "foundation/arch.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "tp2/install/action_flow.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tp_files.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/patch_flow.h"

namespace Tp {

namespace {

void include_files(tp_run& run, const text_list& files, bool reparse) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const std::string& f : files) {
        names.push_back(run.vars().get_string(f));
    }
    // Each file runs before the next is read, so a file may define an inlined
    // file that a later one of the list is.
    for (const std::string& name : names) {
        process_actions(
            run, included_actions(*run.game.paths, run.session(), name, reparse, *run.game.flags));
    }
}

}  // namespace

void run_action(tp_run& run, const Act::DEFINE_ACTION_MACRO& a) {
    run.session().engine.action_macros.insert_or_assign(a.macro, action_macro{a.locals, a.body});
}

void run_action(tp_run& run, const Act::DEFINE_PATCH_MACRO& a) {
    run.session().engine.patch_macros.insert_or_assign(a.macro, patch_macro{a.locals, a.body});
}

void run_action(tp_run& run, const Act::LAUNCH_ACTION_MACRO& a) {
    const auto& macros = run.session().engine.action_macros;
    const auto it = macros.find(run.vars().get_string(a.macro));
    if (it == macros.end()) {
        Util::failwith("Unknown Macro: -%s-", a.macro.c_str());
    }
    // A copy: the body may define the macro anew while it runs.
    const action_macro macro = it->second;
    with_macro_locals(run.strings(), run.game, run.patches.evaluator(), macro.locals,
                      [&] { process_actions(run, macro.body); });
}

void run_action(tp_run& run, const Act::INCLUDE& a) {
    include_files(run, a.files, false);
}

void run_action(tp_run& run, const Act::REINCLUDE& a) {
    include_files(run, a.files, true);
}

void run_action(tp_run& run, const Act::LOAD_TRA& a) {
    std::vector<std::string> files;
    files.reserve(a.files.size());
    for (const std::string& f : a.files) {
        files.push_back(Arch::backslash_to_slash(run.vars().get_string(f)));
    }
    Util::log_and_print("loading %d tra file%s\n", static_cast<int>(files.size()),
                        files.size() == 1 ? "" : "s");
    for (const std::string& f : files) {
        Dc::handle_tra_filename(*run.game.paths, run.strings(), run.vars().get_string(f));
    }
}

void run_action(tp_run& run, const Act::INLINED_FILE& a) {
    const std::string name = run.vars().get_string(Arch::backslash_to_slash(a.file_name));
    Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", name.c_str(),
                          static_cast<int>(a.contents.size()));
    // A later file of the same name shadows this one.
    run.game.paths->inlined_files().insert_or_assign(Arch::backslash_to_slash(name), a.contents);
}

}  // namespace Tp
