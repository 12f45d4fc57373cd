// The re-install pass: the components a run removed for a while, put back at
// its end from their recorded answers, or marked gone when they no longer may be.
#include <optional>
#include <string>
#include <vector>

#include "dialogues/tra_load.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/install/tp_install.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_modules.h"
#include "tp2/install/tp_questions.h"
#include "tp2/language/tp_files.h"

namespace Tp {

namespace {

// The first requirement that keeps a component from being reinstalled: the
// line to print, or nothing.
std::optional<std::string> reinstall_blocker(const tp_run& run, const tp_mod& mod,
                                             const log_entry& e, const std::string& shown) {
    switch (first_unmet_requirement(run, mod)) {
        case unmet::deprecated:
            return Util::sprintf("\n[%s] component %lld %s is deprecated, *not* Re-Installing.\n",
                                 e.tp2.c_str(), e.component, shown.c_str());
        case unmet::requirement:
            return Util::sprintf(
                "\n[%s] component %lld %s fails component requirements, *not* "
                "Re-Installing.\n",
                e.tp2.c_str(), e.component, shown.c_str());
        case unmet::none:
            break;
    }
    return std::nullopt;
}

}  // namespace

// Entries that were not removed for a while keep their place, and so do those that fail here; the
// rest are gathered in added and moved behind them, since a component put back now is the newest.
// With A installed, B removed, C installed and D removed, the result is A, C, B, D, or A, B, C, D
// when B fails. The list passed in is left unchanged, so the caller has to take the result.
std::vector<log_entry> process(Load::game& game, const tp_handlers& handlers,
                               const std::vector<log_entry>& log) {
    Dc::strings& strings = handlers.session().engine.strings();
    Var::store& vars = handlers.session().engine.vars();
    std::vector<log_entry> kept;
    std::vector<log_entry> added;
    for (const log_entry& e : log) {
        if (e.status != mod_status::Temporarily_Uninstalled) {
            kept.push_back(e);
            continue;
        }
        const std::string shown = e.name ? "~" + *e.name + "~" : "";
        // Tells the handler below whether this component's translations are on the stack, so that
        // each push gets one pop wherever a failure happens.
        bool pushed = false;
        try {
            Util::log_and_print(
                "\n%s%s%s %lld %s\n", get_trans(strings, game, prompt_reinstalling).c_str(),
                e.tp2.c_str(), get_trans(strings, game, prompt_reinstalling_component).c_str(),
                e.component, shown.c_str());
            const tp_file tp = handle_tp2_filename(*game.paths, e.tp2);
            auto& missing = game.ok_missing_list;
            for (const tp_flag& flag : tp.flags) {
                if (const auto* a = flag.get_if<Flag::ALLOW_MISSING>()) {
                    // These go into the game's own list and are not taken out here, so they also
                    // hold for the components reinstalled after this one.
                    missing.insert(missing.begin(), a->files.begin(), a->files.end());
                }
            }
            strings.push_trans();
            pushed = true;
            init_default_strings(strings);
            vars.set_string("TP2_AUTHOR", tp.author);
            vars.set_string("TP2_FILE_NAME", tp.tp_filename);
            tp_run run(game, tp, e.tp2, handlers);
            run.interactive = false;
            // An index the TP2 file does not have, such as 2 where it lists two languages, selects
            // no language and loads no TRA file; the component is still handled.
            if (e.language >= 0 && e.language < static_cast<long long>(tp.languages.size())) {
                const tp_lang& lang = tp.languages[static_cast<std::size_t>(e.language)];
                run.language = &lang;
                run.language_index = e.language;
                Util::log_and_print("%s [%s]\n",
                                    get_trans(strings, game, prompt_reinstalling_language).c_str(),
                                    lang.lang_name.c_str());
                vars.set_string("LANGUAGE", lang.lang_dir);
                // Replaces the name set from the parsed file with the one in the log entry;
                // without a valid language index the first stays.
                vars.set_string("TP2_FILE_NAME", e.tp2);
                for (const std::string& tra : lang.lang_tra_files) {
                    Dc::handle_tra_filename(*game.paths, strings, Util::slashes(tra));
                }
            }
            const tp_mod& mod = get_nth_module(tp, e.component, true);
            const std::string name = text_of(strings, game, mod.mod_name);
            install_state st(run);
            log_entry next = e;
            const component_ref c{mod, e.component, name};
            // A component that may no longer be installed is not a failure: it takes the uninstall
            // answer, ends as permanently uninstalled and leaves the exit status alone.
            if (auto line = reinstall_blocker(run, mod, e, shown)) {
                Util::log_and_print("%s", line->c_str());
                handle_letter(st, answer::uninstall, c);
                next.status = mod_status::Permanently_Uninstalled;
            } else {
                handle_letter(st, answer::reinstall, c);
                next.status = mod_status::Installed;
            }
            // Cleared before the pop, so that a failure in pop_trans does not make the handler pop
            // a second time.
            pushed = false;
            strings.pop_trans();
            added.push_back(next);
        } catch (...) {
            // What this throws again ends the whole pass; after other failures the loop goes on
            // with the next entry.
            Util::rethrow_unless_failure();
            const std::string what = Util::printable_current();
            if (pushed) {
                strings.pop_trans();
            }
            Util::log_and_print(
                "ERROR Re-Installing [%s] component %lld %s\nTry to re-install it manually.\n%s\n",
                e.tp2.c_str(), e.component, shown.c_str(), what.c_str());
            Util::set_exit_status(1);
            log_entry failed = e;
            // Keeps another pass from trying it again, as only Temporarily_Uninstalled entries are
            // picked up.
            failed.status = mod_status::Permanently_Uninstalled;
            kept.push_back(failed);
        }
    }
    kept.insert(kept.end(), added.begin(), added.end());
    return kept;
}

}  // namespace Tp
