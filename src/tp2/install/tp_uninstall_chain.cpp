// The uninstall of components: one component's files, strings and commands,
// and the chain that takes every later component off first, newest first,
// each journaled and logged as it goes.
#include <cerrno>
#include <exception>
#include <optional>
#include <string>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/uninstall_list.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "tp2/install/component_run.h"
#include "tp2/install/install_session.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tp_files.h"

namespace Tp {

bool uninstall_tp2_component(Load::game& game, const tp_file& tp, const std::string& tp2_name,
                             int n, const uninstall_options& options, const tp_handlers& handlers,
                             const pending_work* work, strings_save save_when) {
    Stats::timer timer("tp2 uninstall");
    const std::string list_path = Util::record_path(tp.backup_dir, n, "UNINSTALL");
    if (Util::file_size(*game.paths, list_path) < 0) {
        // Nothing to restore (a stopped run may have finished that part): the
        // strings are still put back, the commands are not run.
        uninstall_options quiet = options;
        quiet.quiet = true;
        const bool done =
            put_back(game, tp.backup_dir, tp2_name, n, work, handlers, save_when, quiet);
        errno = ENOENT;
        try {
            Util::raise_sys_error(list_path);
        } catch (const Util::Error& e) {
            Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                                e.printable().c_str());
        }
        return done;
    }
    int count = 0;
    try {
        count = static_cast<int>(
            Util::parse_uninstall_list(Util::read_whole_file(*game.paths, list_path)).lines.size());
        if (!put_back(game, tp.backup_dir, tp2_name, n, work, handlers, save_when, options)) {
            Util::failwith("the component could not be uninstalled completely (see above)");
        }
    } catch (const Util::Error& e) {
        Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                            e.printable().c_str());
        return false;
    }
    try {
        handle_at_uninstall(tp, n, options, game, handlers);
        Util::log_and_print("Uninstalled    %3d files for [%s] component %d.\n", count,
                            tp2_name.c_str(), n);
    } catch (const Util::Error& e) {
        // The files and strings are back: only the commands went wrong.
        Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                            e.printable().c_str());
    }
    return true;
}

std::string find_best_file(Case_ins::resolver& paths, const std::vector<std::string>& candidates) {
    for (const auto& c : candidates) {
        if (Util::file_exists(paths, c)) {
            return c;
        }
        const std::string path = Util::slashes(c);
        const std::string base = path.substr(path.find_last_of('/') + 1);
        if (Util::file_exists(paths, base)) {
            return base;
        }
    }
    Util::failwith("TP2 not found!");
}

namespace {

// The log's and the journal's view after one component's uninstall: the log
// first, so that once the journal entry goes the log says what the game holds.
void note_uninstalled(install_session& session, Load::game& game, const pending_work& work,
                      const uninstall_options& options, bool quick_log) {
    session.log.checkpoint(session.engine.strings(), game, writer_of(options.running), quick_log);
    session.journal.end_when_done(*game.paths, work);
}

// One component's uninstall inside the chain, journaled as work. False when its
// files could not all be put back: the run stops installing.
bool uninstall_journaled(Load::game& game, const tp_file& tree, const log_entry& e,
                         const pending_work& work, const uninstall_options& options,
                         const tp_handlers& handlers) {
    // Without its folder there is nothing to put back, and nothing in flux:
    // only the log changes. A journal entry would make the next run after a
    // stop wait for a folder that never comes back.
    if (!Util::is_directory(*game.paths, Util::component_folder(work.backup, work.component))) {
        return uninstall_tp2_component(game, tree, e.tp2, static_cast<int>(e.component), options,
                                       handlers);
    }
    journal& j = handlers.session().journal;
    try {
        j.begin(*game.paths, work);
    } catch (const Util::Error& err) {
        // Nothing has changed: the uninstall does not start.
        Util::log_and_print("ERROR: cannot write [%s]: %s\n", journal_file_name,
                            err.printable().c_str());
        return false;
    }
    j.stuck.clear();
    if (!uninstall_tp2_component(game, tree, e.tp2, static_cast<int>(e.component), options,
                                 handlers, &work)) {
        j.blocked = true;
        Util::log_and_print(
            "ERROR: [%s] component %lld could not be uninstalled completely:\n%sNothing more is "
            "installed or uninstalled in this run. Mend what is named above (free some space, or "
            "make the file writable) and run again: the next run finishes the uninstall first.\n",
            e.tp2.c_str(), e.component, j.stuck_text().c_str());
        return false;
    }
    return true;
}

// A component the chain uninstalls: its log entry and its parsed TP2 file, or
// the failure of finding or parsing it.
struct chain_member {
    std::size_t index;
    std::optional<tp_file> tree;
    std::exception_ptr error;

    const tp_file& get() const {
        if (error) {
            std::rethrow_exception(error);
        }
        return *tree;
    }
};

// The components the chain for (tp2, n) uninstalls, newest first, parsed
// before anything changes; the list ends at the target or at the first that
// cannot be parsed.
std::vector<chain_member> chain_of(Case_ins::resolver& paths, const installation_log& logged,
                                   const std::string& tp2, int n) {
    std::vector<chain_member> chain;
    const auto& log = logged.entries;
    for (std::size_t k = log.size(); k-- > 0;) {
        const log_entry& e = log[k];
        const bool target = log_match(e.tp2, tp2) && e.component == n;
        if (e.status != mod_status::Installed) {
            if (target) {
                break;
            }
            continue;
        }
        chain_member m{k, std::nullopt, nullptr};
        try {
            m.tree = handle_tp2_filename(paths, target ? find_best_file(paths, {e.tp2, tp2})
                                                       : find_best_file(paths, {e.tp2}));
        } catch (const Util::Error&) {
            m.error = std::current_exception();
        }
        const bool failed = m.error != nullptr;
        chain.push_back(std::move(m));
        if (target || failed) {
            break;
        }
    }
    return chain;
}

// Whether component n of tp2 may be uninstalled now; says why not.
bool may_uninstall(const install_session& session, const std::string& tp2, int n) {
    if (!session.log.already_installed(tp2, n)) {
        Util::log_and_print(
            "Internal Error: trying to uninstall non-installed mod component [%s] %d\n",
            tp2.c_str(), n);
        return false;
    }
    if (session.journal.blocked) {
        Util::log_and_print(
            "ERROR: [%s] component %d is not uninstalled: files of this run could not be put "
            "back (see above)\n",
            tp2.c_str(), n);
        return false;
    }
    return true;
}

// Whether every member of the chain can be uninstalled without putting back
// strings that this run does not save; says which cannot. Checked before
// anything changes.
bool strings_kept(Load::game& game, const std::vector<chain_member>& chain,
                  const std::vector<log_entry>& log, const tp_handlers& handlers) {
    for (const chain_member& m : chain) {
        const log_entry& e = log[m.index];
        if (m.tree && strings_would_be_lost(game, m.tree->backup_dir, static_cast<int>(e.component),
                                            handlers.strings)) {
            Util::log_and_print(
                "ERROR: uninstalling [%s] component %lld would put back strings of dialog.tlk "
                "that this run does not save: nothing is uninstalled. Add '--tlkout "
                "dialog.tlk' (and '--ftlkout dialogf.tlk' for a game that has one) and run "
                "again.\n",
                e.tp2.c_str(), e.component);
            return false;
        }
    }
    return true;
}

// One member of the chain uninstalled, its status changed in the log once its
// files are back. False when it could not be: the chain stops.
bool uninstall_member(Load::game& game, log_entry& e, const chain_member& m, bool target,
                      const uninstall_options& options, const tp_handlers& handlers) {
    install_session& session = handlers.session();
    try {
        const tp_file& tree = m.get();
        const pending_work work{
            pending_work::kind::uninstalling, e.tp2, tree.backup_dir, e.component,
            pending_work::phase::files,       target};
        uninstall_options one = options;
        one.interactive = target && options.interactive;
        if (!uninstall_journaled(game, tree, e, work, one, handlers)) {
            return false;
        }
        e.status =
            target ? mod_status::Permanently_Uninstalled : mod_status::Temporarily_Uninstalled;
        note_uninstalled(session, game, work, options, handlers.options.install.quick_log);
    } catch (const Util::Error& err) {
        if (target) {
            Util::log_and_print(
                "ERROR: This Mod is too old (or too new) to uninstall that component for "
                "you.\nUpgrade to the newest versions of this mod and that one and try "
                "again.\n");
        } else {
            Util::log_and_print(
                "ERROR: This Mod is too old (or too new) to uninstall that component for "
                "you.\nUpgrade to the newest versions of this mod and that one and try "
                "again.\n[%s]\n",
                err.printable().c_str());
        }
        return false;
    }
    return true;
}

// The chain run over the log, newest first: every later component taken off
// for a while, then the target for good.
bool run_chain(Load::game& game, const std::string& tp2, int n,
               const std::vector<chain_member>& chain, const uninstall_options& options,
               const tp_handlers& handlers) {
    install_session& session = handlers.session();
    auto& log = session.log.entries;
    // Statuses change in place, each only once its component's files are back,
    // so a failure half-way leaves the log telling what is installed.
    bool success = true;
    std::size_t next = 0;
    for (std::size_t k = log.size(); k-- > 0;) {
        log_entry& e = log[k];
        const bool target = log_match(e.tp2, tp2) && e.component == n;
        if (target && e.status == mod_status::Temporarily_Uninstalled) {
            e.status = mod_status::Permanently_Uninstalled;
            session.log.checkpoint(session.engine.strings(), game, writer_of(options.running),
                                   handlers.options.install.quick_log);
            break;
        }
        if (target && e.status == mod_status::Permanently_Uninstalled) {
            Util::log_and_print("Internal Error: mod component [%s] %d already uninstalled\n",
                                tp2.c_str(), n);
            break;
        }
        if (e.status != mod_status::Installed) {
            continue;
        }
        if (!target) {
            Util::log_or_print("We must temporarily uninstall [%s] component %d\n", e.tp2.c_str(),
                               static_cast<int>(e.component));
        }
        const chain_member& m = chain[next++];
        success = uninstall_member(game, e, m, target, options, handlers);
        if (target || !success) {
            break;
        }
    }
    return success;
}

}  // namespace

bool uninstall(Load::game& game, const std::string& tp2, int n, const uninstall_options& options,
               const tp_handlers& handlers) {
    Util::log_or_print("uninstall: %s %d\n", tp2.c_str(), n);
    install_session& session = handlers.session();
    if (!may_uninstall(session, tp2, n)) {
        return false;
    }
    if (session.log.temporarily_uninstalled(tp2, n)) {
        Util::log_or_print("uninstall: %s %d already temporarily uninstalled\n", tp2.c_str(), n);
        temp_to_perm_uninstalled(tp2, n, game, handlers);
        session.log.checkpoint(session.engine.strings(), game, writer_of(options.running),
                               handlers.options.install.quick_log);
        return true;
    }
    const std::vector<chain_member> chain = chain_of(*game.paths, session.log, tp2, n);
    if (!strings_kept(game, chain, session.log.entries, handlers)) {
        return false;
    }
    return run_chain(game, tp2, n, chain, options, handlers);
}

void temp_to_perm_uninstalled(const std::string& tp2, int n, Load::game& game,
                              const tp_handlers& handlers) {
    for (log_entry& e : handlers.session().log.entries) {
        if (!log_match(e.tp2, tp2) || e.component != n ||
            e.status != mod_status::Temporarily_Uninstalled) {
            continue;
        }
        tp_file tree = handle_tp2_filename(*game.paths, e.tp2);
        Var::store& vars = handlers.session().engine.vars();
        vars.set_string("TP2_AUTHOR", tree.author);
        std::string language;
        if (e.language >= 0 && static_cast<std::size_t>(e.language) < tree.languages.size()) {
            language = tree.languages[static_cast<std::size_t>(e.language)].lang_dir;
        }
        vars.set_string("LANGUAGE", language);
        vars.set_string("TP2_FILE_NAME", tree.tp_filename);
        std::string named = e.name ? "~" + *e.name + "~" : "";
        Util::log_only("Running AT_INTERACTIVE_EXITs in ~%s~ %d %d %s\n",
                       Util::uppercase(e.tp2).c_str(), static_cast<int>(e.language), n,
                       named.c_str());
        handle_at_uninstall(tree, n, {.at_uninstall = false, .interactive = true}, game, handlers);
        e.status = mod_status::Permanently_Uninstalled;
        return;
    }
}

}  // namespace Tp
