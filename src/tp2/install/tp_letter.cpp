// Carrying out one answer for one component: install with backups and
// rollback, reinstall, uninstall, skip, quit.
#include <climits>
#include <deque>
#include <optional>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/install/component_run.h"
#include "tp2/install/run_state.h"
#include "tp2/install/tp_install.h"
#include "tp2/install/tp_journal.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_macros.h"
#include "tp2/install/tp_modules.h"
#include "tp2/install/tp_questions.h"
#include "tp2/install/tp_records.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tp_files.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace Tp {

namespace {

std::string argv_name(std::size_t i) {
    return Util::sprintf("argv[%zu]", i);
}
bool argv_set(const Var::store& vars, std::size_t i) {
    const std::string ref = "%" + argv_name(i) + "%";
    return vars.get_string(ref) != ref;
}

// The --args values: collected once per run, kept in the ARGS record when
// interactive, and replayed from the record.
void handle_args(const tp_run& run, const std::string& path) {
    auto& saved = run.vars().saved_argv();
    if (run.interactive && !saved) {
        saved.emplace();
        for (std::size_t i = 0; argv_set(run.vars(), i); ++i) {
            saved->push_back(run.vars().get_string("%" + argv_name(i) + "%"));
            if (run.game.flags->debug_vexil) {
                Util::log_and_print("%%argv[%zu]%% = %s\n", i, saved->back().c_str());
            }
        }
    }
    if (run.interactive) {
        write_record(*run.game.paths, path, args_record_bytes(*saved));
    }
    if (!Util::file_exists(*run.game.paths, path)) {
        return;
    }
    for (std::size_t i = 0; argv_set(run.vars(), i); ++i) {
        if (run.game.flags->debug_vexil) {
            const std::string v = run.vars().get_string("%" + argv_name(i) + "%");
            Util::log_and_print("removing the pair %%argv[%zu]%% = %s\n", i, v.c_str());
        }
        while (run.vars().is_set("%" + argv_name(i) + "%")) {
            run.vars().remove_local(argv_name(i));
        }
    }
    try {
        const std::vector<std::string> values =
            read_args_record(read_record(*run.game.paths, path));
        for (std::size_t i = 0; i < values.size(); ++i) {
            run.vars().set_string(argv_name(i), values[i]);
        }
    } catch (const Util::Error& e) {
        Util::log_and_print("WARNING: Unable to read --args references from [%s]: %s\n",
                            path.c_str(), e.printable().c_str());
    }
}

// The TP2 file's flags, before each component's actions.
void preprocess_tp_flags(tp_run& run) {
    for (const tp_flag& flag : run.tp.flags) {
        if (flag.get_if<Flag::NO_IF_EVAL_BUG>()) {
            run.session().installer.if_eval_read_pass = false;
        } else if (const auto* a = flag.get_if<Flag::ALWAYS>()) {
            process_actions(run, a->actions);
        } else if (const auto* m = flag.get_if<Flag::DEFINE_ACTION_MACRO>()) {
            run.session().engine.action_macros[m->macro] = action_macro{m->locals, m->body};
        } else if (const auto* p = flag.get_if<Flag::DEFINE_PATCH_MACRO>()) {
            run.session().engine.patch_macros[p->macro] = patch_macro{p->locals, p->body};
        } else if (const auto* l = flag.get_if<Flag::LOAD>()) {
            load_standard_macros(run.session().engine, l->macros);
        }
    }
}

// The backup folders and the uninstall code number components with an int; a
// larger DESIGNATED would wrap onto another component's backups.
int component_int(long long n) {
    if (n < INT_MIN || n > INT_MAX) {
        Util::failwith("component number %lld is out of range", n);
    }
    return static_cast<int>(n);
}

bool has_no_log_record(const tp_mod& mod) {
    for (const tp_mod_flag& flag : mod.mod_flags) {
        if (flag.get_if<Mod_flag::NO_LOG_RECORD>()) {
            return true;
        }
    }
    return false;
}

// Runs the uninstall chain for component n of the running file.
void uninstall_or_fail(install_state& st, long long n) {
    tp_run& run = st.run;
    if (!uninstall(run.game, run.tp2_name, component_int(n), {.interactive = run.interactive},
                   run.handlers)) {
        if (run.session().journal.blocked) {
            throw Util::Stopped("Failure(\"a component could not be uninstalled\")");
        }
        throw Util::Failure("uninstallation error");
    }
}

// A component the game folder holds a list for although neither the log nor
// the journal knows it (a stopped run of an older version left it, or the log
// was removed by hand): what the list names is put back first, or the new
// backups would take the changed files for the originals.
void put_right_stale_list(install_state& st, const pending_work& work, const std::string& name) {
    tp_run& run = st.run;
    const std::string list = Util::record_path(work.backup, work.component, "UNINSTALL");
    if (!work.logged_or_permanent || Util::file_size(*run.game.paths, list) <= 0) {
        return;
    }
    for (const pending_work& w : run.session().journal.work()) {
        if (w.same_work(work)) {
            return;
        }
    }
    // Another mod may keep its backups in the same folder: its list is not
    // ours to put back, and starting ours afresh would lose it.
    for (const log_entry& e : run.session().log.entries) {
        if (e.status == mod_status::Installed && e.component == work.component &&
            !log_match(e.tp2, run.tp2_name)) {
            std::optional<tp_file> other;
            try {
                other =
                    handle_tp2_filename(*run.game.paths, find_best_file(*run.game.paths, {e.tp2}));
            } catch (const Util::Error&) {
                continue;
            }
            if (Util::equal_ci(Util::slashes(other->backup_dir), Util::slashes(work.backup))) {
                Util::failwith(
                    "cannot install [%s]: its backup folder [%s] holds the backups of [%s] "
                    "component %lld",
                    name.c_str(), Util::component_folder(work.backup, work.component).c_str(),
                    e.tp2.c_str(), e.component);
            }
        }
    }
    Util::log_and_print(
        "[%s] lists files that [%s] changed without being installed: putting "
        "them back first\n",
        list.c_str(), name.c_str());
    pending_work stale = work;
    run.session().journal.begin(*run.game.paths, stale);
    if (!uninstall_tp2_component(run.game, run.tp, run.tp2_name, static_cast<int>(work.component),
                                 {.sure_of_copies = false}, run.handlers, &stale,
                                 strings_save::when_changed)) {
        run.session().journal.blocked = true;
        throw Util::Stopped(
            "Failure(\"the files of an earlier installation could not be put back\")");
    }
    run.session().journal.end(*run.game.paths, stale);
}

// Installing stops at once when the game folder still holds something this
// run could not put back.
void refuse_when_blocked(const tp_run& run, const std::string& name) {
    if (run.session().journal.blocked) {
        Util::log_and_print("Not installing [%s]: files of this run could not be put back\n",
                            name.c_str());
        throw Util::Stopped("Failure(\"files of this run could not be put back\")");
    }
}

// The component's records and strings are on disk, then the log: a logged
// component is installed once the log says so, an unlogged one once its
// journal entry is gone. A failure leaves the log in memory as it was.
void commit_component(install_state& st, const pending_work& work, const std::string& name) {
    tp_run& run = st.run;
    Load::game& game = run.game;
    Util::sync_files();
    try {
        // The component's record is complete: the tables it saves hold
        // nothing it has yet to note.
        save_string_tables(run.session(), game, run.handlers.strings, nullptr);
    } catch (const Util::Error& e) {
        // Said here, where the component fails, as a failed copy says its own.
        Util::log_and_print("ERROR: cannot save the string tables: %s\n", e.printable().c_str());
        throw;
    }
    if (work.logged_or_permanent) {
        installation_log& logged = run.session().log;
        std::vector<log_entry>& log = logged.entries;
        const std::vector<log_entry> before = log;
        // A component put back after a temporary removal leaves its old place.
        for (auto it = log.begin(); it != log.end(); ++it) {
            if (it->status == mod_status::Temporarily_Uninstalled &&
                log_match(it->tp2, run.tp2_name) && it->component == work.component) {
                log.erase(it);
                break;
            }
        }
        log.push_back(log_entry{Util::uppercase(run.tp2_name), run.language_index, work.component,
                                name, mod_status::Installed});
        try {
            logged.checkpoint(run.strings(), game, nullptr, run.handlers.options.install.quick_log);
        } catch (const Util::Error& e) {
            log = before;
            Util::log_and_print("ERROR: cannot save [%s]: %s\n", log_file_name,
                                e.printable().c_str());
            throw;
        } catch (...) {
            log = before;
            throw;
        }
        // The log says it is installed: a stop now leaves only the entry.
        run.session().journal.end_when_done(*run.game.paths, work);
    } else {
        run.session().journal.end(*run.game.paths, work);
    }
}

tables_mark mark_tables(const install_session& session, const Load::game& game) {
    return tables_mark{session.engine.strings().mark_strings(),
                       session.installer.string_table_saves, game.dialog_mod, game.dialogf_mod};
}

// The rollback of a component that failed: its queued strings and string
// changes taken back, its files restored, its backups deleted. False when
// something could not be put back: the journal then keeps it for the next run.
bool roll_back(install_state& st, const pending_work& work, const tables_mark& tables) {
    tp_run& run = st.run;
    Load::game& game = run.game;
    Dc::strings& strings = run.strings();
    Util::stop_hold hold;
    strings.drop_strings_since(tables.strings, game);
    undo_pending_strsets(game);
    // The tables on disk hold what is taken back only when they were written
    // since the component began.
    const bool saved = run.session().installer.string_table_saves != tables.saves;
    run.session().journal.stuck.clear();
    if (!uninstall_tp2_component(game, run.tp, run.tp2_name, static_cast<int>(work.component),
                                 {.interactive = run.interactive}, run.handlers, &work,
                                 saved ? strings_save::always : strings_save::never)) {
        return false;
    }
    if (!saved) {
        // Memory holds what it held when the component began, and the tables
        // on disk never changed: the end of the run need not write them again.
        game.dialog_mod = tables.dialog_mod;
        game.dialogf_mod = tables.dialogf_mod;
    }
    run.session().journal.end_when_done(*run.game.paths, work);
    return true;
}

// Hands the component to what its TP2 file runs, for the life of the object.
class running_component {
public:
    running_component(tp_run& run, component_run& c) : run_(run) { run_.component = &c; }
    ~running_component() { run_.component = nullptr; }
    running_component(const running_component&) = delete;
    running_component& operator=(const running_component&) = delete;

private:
    tp_run& run_;
};

// A component installed already goes before it is installed again; installing
// stops when it could not go.
void remove_old_installation(install_state& st, const component_ref& c) {
    tp_run& run = st.run;
    Load::game& game = run.game;
    Dc::strings& strings = run.strings();
    const std::string& name = c.name;
    const long long n = c.number;
    bool removed = true;
    try {
        Util::log_and_print("\n%s%s%s\n", get_trans(strings, game, prompt_removing_old).c_str(),
                            name.c_str(),
                            get_trans(strings, game, prompt_removing_old_first).c_str());
        uninstall_or_fail(st, n);
        Util::log_and_print("\n%s [%s]\n\n", get_trans(strings, game, prompt_removed_old).c_str(),
                            name.c_str());
    } catch (...) {
        Util::rethrow_unless_failure();
        Util::log_and_print("WARNING: unable to uninstall: %s\n",
                            Util::printable_current().c_str());
        removed = false;
    }
    refuse_when_blocked(run, name);
    // Installing over a component that is still in place would start its
    // backup folder afresh: the list of what to restore and the copies of
    // the original files would be replaced by the modded ones.
    if (!removed && run.session().log.already_installed(run.tp2_name, n) &&
        !run.session().log.temporarily_uninstalled(run.tp2_name, n)) {
        Util::failwith("cannot reinstall [%s]: its old installation could not be removed",
                       name.c_str());
    }
}

// The checks before a component starts: nothing of this run left stuck, its
// old installation gone, a backup folder to keep its backups in.
void check_before_start(install_state& st, const component_ref& c) {
    tp_run& run = st.run;
    const std::string& name = c.name;
    refuse_when_blocked(run, name);
    if (c.installed) {
        remove_old_installation(st, c);
    }
    // An empty BACKUP would put the backup folder at the root of the file
    // system ("/<n>").
    if (run.tp.backup_dir.empty()) {
        Util::failwith("%s has an empty BACKUP folder", run.tp2_name.c_str());
    }
}

// The journal's entry for installing component n.
pending_work installing_work(const tp_run& run, const tp_mod& mod, long long n) {
    pending_work work;
    work.what = pending_work::kind::installing;
    work.tp2 = Util::uppercase(run.tp2_name);
    work.backup = run.tp.backup_dir;
    work.component = n;
    work.logged_or_permanent = !has_no_log_record(mod);
    return work;
}

// The component's backup folder, made ready before its journal entry.
void prepare_backup_folder(const tp_run& run, long long n, const std::string& name,
                           const std::string& unsetstr) {
    // A string record of an earlier installation that is no longer there
    // would be taken for this one's.
    if (Util::file_size(*run.game.paths, unsetstr) >= 0) {
        Util::remove_file(*run.game.paths, unsetstr);
    }
    // The component's folder is there before its journal entry: the next run
    // takes an entry without its folder for a mod folder moved away, whose
    // backups it needs, not for a stop that came before anything was written.
    const std::string folder = Util::component_folder(run.tp.backup_dir, n);
    Util::recursive_mkdir(*run.game.paths, folder, 0777);
    if (!Util::is_directory(*run.game.paths, folder)) {
        Util::failwith("cannot install [%s]: its backup folder [%s] cannot be made", name.c_str(),
                       folder.c_str());
    }
}

// Opens the component's backups: every write from here on is backed up and
// listed for its uninstall.
void open_component_backups(tp_run& run, component_run& component, int number,
                            const std::string& name, const std::string& unsetstr) {
    Load::game& game = run.game;
    component.open_backup(run.tp.backup_dir, number, *game.paths);
    if (!component.writer->has_list()) {
        Util::failwith("cannot install [%s]: its uninstall list cannot be written", name.c_str());
    }
    component.strset_record = unsetstr;
}

// What the component's actions see when they start: the --args values, its
// number, whether the player answers, the TP2 file's flags and, replayed,
// the recorded READLN answers.
void start_component(tp_run& run, component_run& component, long long n, const std::string& name,
                     const std::string& args, const std::string& readln) {
    Load::game& game = run.game;
    handle_args(run, args);
    Util::log_and_print("\n%s [%s]\n", get_trans(run.strings(), game, prompt_installing).c_str(),
                        name.c_str());
    run.vars().set_int32("COMPONENT_NUMBER", static_cast<std::int32_t>(n));
    run.vars().set_int32("INTERACTIVE", run.interactive ? 1 : 0);
    preprocess_tp_flags(run);
    if (!run.interactive && Util::file_exists(*game.paths, readln)) {
        try {
            const auto replies = read_readln_record(read_record(*game.paths, readln));
            component.readln_replies.assign(replies.begin(), replies.end());
        } catch (const Util::Error& err) {
            Util::log_and_print("WARNING: Unable to read readln references from [%s]: %s\n",
                                readln.c_str(), err.printable().c_str());
        }
    }
}

// The actions done: the READLN answers and the string changes recorded, the
// uninstall list closed.
void close_component(tp_run& run, component_run& component, const std::string& readln,
                     const std::string& unsetstr) {
    Load::game& game = run.game;
    if (run.interactive) {
        // The component keeps the newest reply first.
        write_record(*game.paths, readln,
                     readln_record_bytes(std::vector<readln_reply>(
                         component.readln_replies.rbegin(), component.readln_replies.rend())));
    }
    component.readln_replies.clear();
    Util::set_silent_mode(false);
    Util::log_and_print("\n\n");
    record_strset_uninstall_info(game, unsetstr);
    component.strset_record.clear();
    component.close_backup();
}

// The failure ending, once the component no longer runs: it is rolled back;
// when the rollback could not finish, the run stops here.
void end_failed_component(install_state& st, const pending_work& work, const std::string& name,
                          const component_run& component, const std::string& why) {
    tp_run& run = st.run;
    Load::game& game = run.game;
    Dc::strings& strings = run.strings();
    Util::set_silent_mode(false);
    Util::set_exit_status(1);
    Util::log_and_print("\n%s%s%s\n", get_trans(strings, game, prompt_error_installing).c_str(),
                        name.c_str(), get_trans(strings, game, prompt_rolling_back).c_str());
    const bool back = roll_back(st, work, component.tables);
    run.session().log.print();
    if (!back) {
        run.session().journal.blocked = true;
        // The run stops with its own failure: the one that made the
        // component fail is said here or never.
        Util::log_and_print("ERROR: %s\n", why.c_str());
        Util::log_and_print(
            "ERROR: [%s] could not be rolled back completely:\n%sNothing more is installed "
            "or uninstalled in this run. Mend what is named above (free some space, or make "
            "the file writable) and run again: the next run finishes the rollback first.\n",
            name.c_str(), run.session().journal.stuck_text().c_str());
        throw Util::Stopped("Failure(\"a component could not be rolled back\")");
    }
}

// The line the end of the run says for an installed component, newest first.
void note_installed(tp_run& run, const std::string& name) {
    Load::game& game = run.game;
    std::vector<std::string>& installed = run.session().installer.installed_this_run;
    installed.insert(
        installed.begin(),
        Util::sprintf("\n%s [%s]\n", get_trans(run.strings(), game, prompt_installed).c_str(),
                      name.c_str()));
}

bool install_path(install_state& st, const component_ref& c) {
    tp_run& run = st.run;
    Load::game& game = run.game;
    const std::string& name = c.name;
    const tp_mod& mod = c.mod;
    const long long n = c.number;
    check_before_start(st, c);
    const int number = component_int(n);
    const pending_work work = installing_work(run, mod, n);
    put_right_stale_list(st, work, name);
    const std::string unsetstr = Util::record_path(run.tp.backup_dir, n, "UNSETSTR");
    const std::string args = Util::record_path(run.tp.backup_dir, n, "ARGS");
    const std::string readln = Util::record_path(run.tp.backup_dir, n, "READLN");
    prepare_backup_folder(run, n, name, unsetstr);
    // From here until the component is committed, a stop anywhere is rolled
    // back by the next run.
    run.session().journal.begin(*run.game.paths, work);
    component_run component;
    component.tables = mark_tables(run.session(), game);
    std::optional<running_component> running;
    try {
        running.emplace(run, component);
        open_component_backups(run, component, number, name, unsetstr);
        start_component(run, component, n, name, args, readln);
        process_actions(run, mod.mod_actions);
        Util::check_stop();
        close_component(run, component, readln, unsetstr);
        running.reset();
        commit_component(st, work, name);
    } catch (...) {
        const std::string why = Util::printable_current();
        // Replies of a failed component must not reach the next one.
        component.readln_replies.clear();
        component.strset_record.clear();
        component.close_backup();
        running.reset();
        end_failed_component(st, work, name, component, why);
        throw;
    }
    note_installed(run, name);
    return true;
}

// A component removed for a while is put back the way the re-install pass
// puts it back: with its recorded answers and --args, never asking again, and
// its records kept as they are.
bool reinstall_removed(install_state& st, const component_ref& c) {
    tp_run& run = st.run;
    struct interactive_off {
        tp_run& run;
        bool was;
        explicit interactive_off(tp_run& r) : run(r), was(r.interactive) {
            run.interactive = false;
        }
        ~interactive_off() { run.interactive = was; }
    } off(run);
    return install_path(st, c);
}

}  // namespace

component_ref component_now(const tp_run& run, const tp_mod& mod, long long n, std::string name) {
    const installation_log& log = run.session().log;
    return component_ref{mod, n, std::move(name), log.already_installed(run.tp2_name, n),
                         log.temporarily_uninstalled(run.tp2_name, n)};
}

bool handle_letter(install_state& st, answer a, const component_ref& c) {
    tp_run& run = st.run;
    Load::game& game = run.game;
    Dc::strings& strings = run.strings();
    const auto group = subcomp_group(c.mod);
    const bool group_installed = group && any_member_of_subcomp_group_installed(run, *group);
    const std::string& name = c.name;
    const long long n = c.number;
    switch (c.temporarily && a == answer::no ? answer::reinstall : a) {
        case answer::install:
        case answer::yes:
            if (group_installed && !c.installed) {
                const std::string g = group ? text_of(strings, game, *group) : "???";
                Util::log_or_print(
                    "Skipping [%s] because another subcomponent of [%s] is already "
                    "installed.\n",
                    name.c_str(), g.c_str());
                return true;
            }
            return c.temporarily ? reinstall_removed(st, c) : install_path(st, c);
        case answer::reinstall:
            return c.temporarily ? reinstall_removed(st, c) : install_path(st, c);
        case answer::no:
            Util::log_and_print("\n%s [%s]\n", get_trans(strings, game, prompt_skipping).c_str(),
                                name.c_str());
            return true;
        case answer::quit:
            for (const auto& [i, m] : component_numbers(run.tp)) {
                const bool install = subcomp_forced(*m) && !fails_requirements(run, *m);
                st.plan[i] =
                    install ? component_decision::install_now : component_decision::leave_as_is;
                if (run.game.flags->debug_vexil) {
                    Util::log_and_print("component %lld is %s\n", i, install ? "Install" : "Skip");
                }
            }
            return true;
        case answer::uninstall:
            if (!c.installed) {
                Util::log_and_print(
                    "\nYou can't uninstall the non-installed component [%s] (component #%lld)\n",
                    name.c_str(), n);
                return false;
            }
            Util::log_and_print("\n%s%s%s%lld%s\n",
                                get_trans(strings, game, prompt_removing).c_str(), name.c_str(),
                                get_trans(strings, game, prompt_component_number).c_str(), n,
                                get_trans(strings, game, prompt_component_number_end).c_str());
            uninstall_or_fail(st, n);
            Util::log_and_print("\n\n%s%s%s%lld%s\n",
                                get_trans(strings, game, prompt_removed).c_str(), name.c_str(),
                                get_trans(strings, game, prompt_component_number).c_str(), n,
                                get_trans(strings, game, prompt_component_number_end).c_str());
            return true;
        case answer::other:
            break;
    }
    return false;
}

}  // namespace Tp
