#include "tp2/install/tp_recover.h"

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "tp2/install/install_session.h"
#include "tp2/install/tp_install.h"
#include "tp2/install/tp_journal.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tp_files.h"

namespace Tp {

namespace {

log_entry* installed_entry(installation_log& log, const pending_work& w) {
    for (log_entry& e : log.entries) {
        if (e.status == mod_status::Installed && log_match(e.tp2, w.tp2) &&
            e.component == w.component) {
            return &e;
        }
    }
    return nullptr;
}

// An installation that got as far as its log entry is installed: only its
// journal entry was left.
bool committed(installation_log& log, const pending_work& w) {
    return w.what == pending_work::kind::installing && w.logged_or_permanent &&
           w.at == pending_work::phase::files && installed_entry(log, w) != nullptr;
}

// A rollback runs the component's AT_UNINSTALL commands, and so does an
// uninstall the log does not yet count as done.
bool runs_commands(installation_log& log, const pending_work& w) {
    return w.what == pending_work::kind::installing || installed_entry(log, w) != nullptr;
}

// The component's AT_UNINSTALL commands, when its TP2 file can still be read.
void run_commands(Load::game& game, const pending_work& w, const tp_handlers& handlers) {
    try {
        const tp_file tree = handle_tp2_filename(*game.paths, find_best_file(*game.paths, {w.tp2}));
        handle_at_uninstall(tree, static_cast<int>(w.component), {}, game, handlers);
    } catch (const Util::Error& e) {
        Util::log_and_print(
            "WARNING: not every uninstall command of [%s] component %lld was run: %s\n",
            w.tp2.c_str(), w.component, e.printable().c_str());
    }
}

// What the work needs and cannot find, one line each: the component's backup
// folder, with the copies to put back or the backups left to delete (the
// install makes it before its journal entry, the uninstall chain journals
// only a component that has one, and nothing deletes it), and its TP2 file
// for the commands. A mod folder moved or deleted after the stop takes both
// away; finishing without them would drop the entry with nothing done, and
// what the folder holds would come back with it, unknown to the journal.
std::vector<std::string> missing_for(Case_ins::resolver& paths, installation_log& log,
                                     const pending_work& w) {
    std::vector<std::string> out;
    const std::string folder = Util::component_folder(w.backup, w.component);
    if (!Util::is_directory(paths, folder)) {
        out.push_back(Util::sprintf(
            "the folder [%s] (the backups of the files it changed) is not there", folder.c_str()));
    }
    if (runs_commands(log, w)) {
        try {
            find_best_file(paths, {w.tp2});
        } catch (const Util::Error&) {
            out.push_back(Util::sprintf(
                "its TP2 file [%s] (for its uninstall commands) is not there", w.tp2.c_str()));
        }
    }
    return out;
}

// What giving up the work costs: how the game and the log stay.
std::string given_up(installation_log& log, const pending_work& w) {
    const std::string which = Util::sprintf("[%s] component %lld", w.tp2.c_str(), w.component);
    if (w.at == pending_work::phase::cleanup) {
        return Util::sprintf(
            "the files of %s are back already, but delete [%s] by hand then, or a later "
            "uninstall may delete files whose backups are gone",
            which.c_str(), Util::record_path(w.backup, w.component, "UNINSTALL").c_str());
    }
    if (w.what == pending_work::kind::uninstalling && installed_entry(log, w) != nullptr) {
        return "the log then still lists " + which +
               " as installed although part of its files may be back, and uninstalling it "
               "starts over";
    }
    return "what " + which + " changed then stays as it is, and no uninstall takes it back";
}

// The refusal of a piece of work this run cannot finish: what it is, what is
// in the way (the journal's stuck lines), and the player's two ways out.
[[noreturn]] void refuse(install_session& session, const pending_work& w, const char* mend) {
    const std::size_t others = session.journal.work().size() - 1;
    const std::string also =
        others == 0 ? std::string()
                    : Util::sprintf(" The journal names %zu more piece%s of work, given up too.",
                                    others, others == 1 ? "" : "s");
    session.journal.blocked = true;
    Util::log_and_print(
        "ERROR: a stopped run left [%s] component %lld half %s, and this run cannot finish it:\n"
        "%sNothing is installed or uninstalled in this game folder until it is finished. %s and "
        "run again: the next run finishes this work first. Or move [%s] out of the game folder "
        "to go on without it: %s.%s\n",
        w.tp2.c_str(), w.component,
        w.what == pending_work::kind::installing ? "installed" : "uninstalled",
        session.journal.stuck_text().c_str(), mend, journal_file_name,
        given_up(session.log, w).c_str(), also.c_str());
    throw Util::Stopped("Failure(\"the work of a stopped run could not be finished\")");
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
    install_session& session = handlers.session();
    installation_log& log = session.log;
    journal& j = session.journal;
    try {
        j.load(*game.paths);
    } catch (const Util::Error& e) {
        Util::log_and_print(
            "ERROR: %s\nIt names work a stopped run left unfinished: nothing is installed or "
            "uninstalled while it cannot be read. Mend it, or move it out of the game folder to "
            "go on without it: the work it names is then given up, and what that work changed "
            "stays as it is.\n",
            e.printable().c_str());
        throw;
    }
    if (j.work().empty()) {
        return;
    }
    Util::stop_hold hold;
    // Before anything changes: what the work needs and cannot find, and
    // strings that would have to go back into tables this run does not write.
    for (const pending_work& w : j.work()) {
        if (committed(log, w)) {
            continue;
        }
        j.stuck = missing_for(*game.paths, log, w);
        if (!j.stuck.empty()) {
            refuse(session, w, "Put the mod's folder back where it was");
        }
    }
    for (const pending_work& w : j.work()) {
        if (!committed(log, w) && w.at == pending_work::phase::files &&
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
        if (committed(log, w)) {
            j.end(*game.paths, w);
            continue;
        }
        const bool was_installed = installed_entry(log, w) != nullptr;
        j.stuck.clear();
        bool back = false;
        try {
            back = put_back(game, w.backup, w.tp2, static_cast<int>(w.component), &w, handlers,
                            strings_save::when_changed, {.quiet = true});
        } catch (const Util::Error& e) {
            Util::log_and_print("ERROR: %s\n", e.printable().c_str());
            j.stuck.push_back(e.printable());
        }
        if (!back) {
            refuse(session, w,
                   "Mend what is named above (free some space, or make the file writable)");
        }
        if (runs_commands(log, w)) {
            run_commands(game, w, handlers);
        }
        if (log_entry* e = installed_entry(log, w);
            e != nullptr && w.what == pending_work::kind::uninstalling) {
            e->status = w.logged_or_permanent ? mod_status::Permanently_Uninstalled
                                              : mod_status::Temporarily_Uninstalled;
            log.checkpoint(handlers.session().engine.strings(), game, nullptr,
                           handlers.options.install.quick_log);
        }
        j.end(*game.paths, w);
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
