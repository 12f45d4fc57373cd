#include "tp2/install/tp_recover.h"

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "tp2/install/tp_install.h"
#include "tp2/install/tp_journal.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tp_files.h"

namespace Tp {

namespace {

log_entry* installed_entry(const pending_work& w) {
    for (log_entry& e : installed_log()) {
        if (e.status == mod_status::Installed && log_match(e.tp2, w.tp2) &&
            e.component == w.component) {
            return &e;
        }
    }
    return nullptr;
}

// An installation that got as far as its log entry is installed: only its
// journal entry was left.
bool committed(const pending_work& w) {
    return w.what == pending_work::kind::installing && w.logged_or_permanent &&
           w.at == pending_work::phase::files && installed_entry(w) != nullptr;
}

// The component's AT_UNINSTALL commands, when its TP2 file can still be read.
void run_commands(Load::game& game, const pending_work& w, const tp_handlers& handlers) {
    try {
        const tp_file tree = handle_tp2_filename(find_best_file({w.tp2}));
        handle_at_uninstall(tree, static_cast<int>(w.component), true, false, game, handlers);
    } catch (const Util::Error& e) {
        Util::log_only("The uninstall commands of [%s] component %lld were not run: %s\n",
                       w.tp2.c_str(), w.component, e.printable().c_str());
    }
}

std::string what_was_done(const pending_work& w, bool was_installed) {
    const std::string which = Util::sprintf("[%s] component %lld", w.tp2.c_str(), w.component);
    if (w.what == pending_work::kind::installing) {
        return "rolled back " + which;
    }
    if (!w.logged_or_permanent && was_installed) {
        return "uninstalled " + which + " until it is installed again";
    }
    return "uninstalled " + which;
}

}  // namespace

void recover_stopped_run(Load::game& game, const tp_handlers& handlers) {
    journal& j = the_journal();
    try {
        j.load();
    } catch (const Util::Error& e) {
        Util::log_and_print(
            "ERROR: %s\nIt names work a stopped run left unfinished: nothing is installed or "
            "uninstalled while it cannot be read.\n",
            e.printable().c_str());
        throw;
    }
    if (j.work().empty()) {
        return;
    }
    Util::stop_hold hold;
    // Before anything changes: strings that would have to go back into tables
    // this run does not write.
    for (const pending_work& w : j.work()) {
        if (!committed(w) && w.at == pending_work::phase::files &&
            strings_would_be_lost(game, w.backup, static_cast<int>(w.component),
                                  handlers.strings)) {
            Util::log_and_print(
                "ERROR: a stopped run left [%s] component %lld half done, and putting it right "
                "changes strings of dialog.tlk, which this run does not save: nothing is "
                "changed. Add '--tlkout dialog.tlk' (and '--ftlkout dialogf.tlk' for a game "
                "that has one) and run again.\n",
                w.tp2.c_str(), w.component);
            throw Util::Failure("the work of a stopped run needs '--tlkout dialog.tlk'");
        }
    }
    std::vector<std::string> done;
    const std::vector<pending_work> work = j.work();
    for (auto it = work.rbegin(); it != work.rend(); ++it) {
        const pending_work& w = *it;
        if (committed(w)) {
            j.end(w);
            continue;
        }
        const bool was_installed = installed_entry(w) != nullptr;
        if (!put_back(game, w.backup, w.tp2, static_cast<int>(w.component), &w, handlers,
                      strings_save::when_changed, true)) {
            j.blocked = true;
            Util::log_and_print(
                "ERROR: what a stopped run left of [%s] component %lld cannot be put back (see "
                "above): nothing is installed or uninstalled. Free some space or mend the files "
                "named above, then run again.\n",
                w.tp2.c_str(), w.component);
            throw Util::Stopped("Failure(\"the work of a stopped run could not be finished\")");
        }
        if (w.what == pending_work::kind::installing || was_installed) {
            run_commands(game, w, handlers);
        }
        if (log_entry* e = installed_entry(w);
            e != nullptr && w.what == pending_work::kind::uninstalling) {
            e->status = w.logged_or_permanent ? mod_status::Permanently_Uninstalled
                                              : mod_status::Temporarily_Uninstalled;
            checkpoint_log(game);
        }
        j.end(w);
        done.push_back(what_was_done(w, was_installed));
    }
    if (!done.empty()) {
        std::string line;
        for (const std::string& d : done) {
            line += (line.empty() ? "" : "; ") + d;
        }
        Util::log_and_print("Finished what a stopped run left undone: %s.\n", line.c_str());
    }
}

}  // namespace Tp
