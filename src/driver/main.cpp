#include "driver/main.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "driver/file_args.h"
#include "driver/out.h"
#include "foundation/arch.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/lock.h"
#include "foundation/stats.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "foundation/version.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tools/setup.h"
#include "tools/string_tables.h"
#include "tools/string_tools.h"
#include "tools/tp2_queue.h"
#include "tp2/install/tp_install.h"
#include "tp2/language/tph.h"

namespace Main {

namespace {

// Self-copy mode. Returns normally when it is abandoned.
void self_copy(const run& r, const std::string& target) {
    const char* silent = std::getenv("quenkautoupdatesilent");
    const bool quiet = silent != nullptr && std::string(silent) != "0";
    std::string bytes;
    try {
        Util::log_and_print("Auto-Updating on behalf of [%s]\n", target.c_str());
        bytes = Util::read_whole_file(*r.paths, r.program_path);
    } catch (const Util::Error&) {
        return;
    }
    Util::log_and_print("\tCopying [%s] -> [%s]: ", r.program_path.c_str(), target.c_str());
    // Written beside the target and renamed over it, so a failed copy never
    // leaves the target missing or unrunnable; the old file goes only then.
    bool ok = false;
    try {
        Util::backup_if_extant(r.backup.get(), target);
        Util::write_file_atomically(*r.paths, target, bytes, /*executable=*/true);
        ok = true;
    } catch (const Util::Error&) {
        ok = false;
    }
    Util::log_and_print("%s\n", ok ? "true" : "false");
    Util::log_and_print("\nAuto-Updating on behalf of [%s] (done)\n", target.c_str());
    if (!quiet) {
        Util::log_and_print(
            "\n\n\t***********************************************************\n\tQuenk has "
            "finished auto-updating all copies of itself\n\tin this directory. Please RE-RUN "
            "%s\n\tto actually install the mod.\n\t(sorry, I can't do it for you, Windows won't "
            "let me)\n",
            target.c_str());
        if (r.command_line.term != "xterm") {
            Myarg::read_line();
        }
    }
    throw Util::Exit{3};
}

void prompt_mode(const run& r) {
    Myarg::usage(r.table, r.usage_text, r.command_line.term);
    std::fflush(nullptr);
    Util::log_and_print("\nEnter arguments: ");
    std::string line = Myarg::read_line();
    if (line.empty()) {
        throw Util::Exit{4};
    }
    // The program's own path is quoted so blanks or shell characters in it still
    // name the program; the typed line is the user's own command line.
    std::string command = shell_quote(r.program_path) + " " + line;
    std::fflush(nullptr);
    int rc = std::system(command.c_str());
    int status = rc == -1 ? 1 : (WIFEXITED(rc) ? WEXITSTATUS(rc) : 1);
    throw Util::Exit{status};
}

// Where the game is looked for, from the options: the game folders named on
// the command line (in the cells' order), then the default ones.
Load::where where_of(const cells& c) {
    Load::where w;
    w.game_paths = c.game_paths;
    for (std::string& p : Load::registry_game_paths()) {
        w.game_paths.push_back(std::move(p));
    }
    w.override_paths = c.override_paths;
    w.dialog_tlk_path = c.dialog_tlk_path;
    w.dialogf_tlk_path = c.dialogf_tlk_path;
    return w;
}

// Loads the game once and keeps it in the run for the operations.
void load_game(run& r) {
    const Load::where w = where_of(r.c);
    auto g = std::make_shared<Load::game>(r.c.nogame ? Load::load_null_game(*r.paths, w)
                                                     : Load::load_game(*r.paths, w));
    if (r.c.script_style != Load::script_style::NONE) {
        g->script_style = r.c.script_style;
    }
    // The one value of the run: whatever holds the game reads the flags there.
    g->flags = &r.opts.flags;
    Util::log_and_print("[%s] Using scripting style \"%s\"\n", r.program_path.c_str(),
                        Load::script_style_name(g->script_style, "NONE (ERROR!!!)"));
    r.strings.next_strref = static_cast<long long>(g->dialog.size());
    r.game = std::move(g);
}

void end_phase(run& r) {
    // --backup promises a copy of every file it overwrites: the string tables
    // saved below go through the run's writer, which remembers the originals
    // it already copied (a table saved with a component is not copied again).
    Load::game& g = *r.game;
    append_queued_strings(r.tables, r.strings, g);
    if (!g.str_sets.empty()) {
        Util::log_or_print(
            "WARNING: %d SET_STRINGs were executed but no uninstall information was created.\n",
            static_cast<int>(g.str_sets.size()));
    }
    merge_tlk_files(g, r.c.tlkmerge);
    save_changed_tables(r.tables, g, r.backup.get());
    r.backup.reset();
    Load::close_biffs(g);
    Load::delete_cbf_cache_files(g);
    Tp::print_installed_this_run(r.session);
}

// Setup-program mode, with what it sets in the option cells.
void enter_setup_mode(run& r) {
    setup_settings s = setup_mode(*r.paths, r.program_name, r.command_line.words,
                                  r.opts.flags.log_append, r.pause_at_exit);
    r.c.tlkout = std::move(s.tlkout);
    r.c.ftlkout = std::move(s.ftlkout);
    r.c.dialog_tlk_path = std::move(s.dialog_tlk_path);
    r.c.dialogf_tlk_path = std::move(s.dialogf_tlk_path);
    if (s.tp2_file) {
        r.c.tp2_files.push_back(std::move(*s.tp2_file));
    }
}

// The platform variable QUENK_OS, as the run left it.
std::string quenk_os(const process& p) {
    const Var::store& vars = p.ended_vars;
    return vars.is_set("%QUENK_OS%") ? vars.get_string_exact("%QUENK_OS%") : "";
}

// Waits for Enter when asked to, or after a failure where a console window
// would close at once; the end of input counts as Enter.
void exit_pause(const process& p, int status) {
    if (p.pause_at_exit || (status != 0 && quenk_os(p) == "x86_WIN32")) {
        std::FILE* out = Util::screen();
        std::fputs("\nPress ENTER to exit.\n", out);
        std::fflush(out);
        Myarg::read_line();
    }
}

}  // namespace

std::string shell_quote(const std::string& word) {
    std::string out = "'";
    for (char ch : word) {
        if (ch == '\'') {
            out += "'\\''";
        } else {
            out += ch;
        }
    }
    out += "'";
    return out;
}

run::run() {
    Arch2::associate_these(vars);
}

void main(process& p, run& r) {
    // The built-in TP2 library is read as a file of the game folder.
    Tph::init(*r.paths);
    // However the run ends, its game, resolver, strings, IDS maps and variables
    // outlive it (Main::process), and the process waits at exit if the run
    // asked it to.
    struct keep_game {
        process& p;
        run& r;
        ~keep_game() {
            // Its flags are the run's, which end here.
            if (r.game) {
                r.game->flags = &Load::game::no_flags;
            }
            p.ended_game = std::move(r.game);
            p.ended_paths = std::move(r.paths);
            p.ended_strings = std::move(r.strings);
            p.ended_ids = std::move(r.ids);
            p.ended_vars = std::move(r.vars);
            p.pause_at_exit = r.pause_at_exit;
        }
    } keep{p, r};
    const auto& words = r.command_line.words;
    r.program_path = words.empty() ? std::string() : words[0];
    r.program_name = Util::uppercase(Util::split(Util::leaf_name(r.program_path)).first);
    r.usage_text = Util::sprintf(
        "\t\tQuenk (version %s: \"%s\")\n\nusage: Quenk [options] "
        "BAF,BCS,D,DLG,TRA,TP,TP2-files\n\nGeneral Input Options:\n",
        Version::version, Version::codename);
    r.table = option_table(r.c, r.opts, r.out, r.vars);

    Util::log_and_print("[%s] Quenk version %s\n", r.program_path.c_str(), Version::version);

    if (const char* target = std::getenv("quenkautoupdate")) {
        self_copy(r, target);
    }

    Myarg::parse(
        r.command_line, r.table, [&r](const std::string& w) { handle_arg(r, w); }, r.usage_text);

    if (r.c.update_all) {
        throw Util::Exit{0};
    }
    if (Util::lowercase(r.program_name).find("setup") != std::string::npos) {
        enter_setup_mode(r);
    } else if (words.size() <= 1) {
        prompt_mode(r);
    }

    // A run that writes files of the game folder has it to itself from
    // before the game is read until its last write, so that no two runs
    // change it together and neither saves what it read before the other
    // wrote. One that installs or uninstalls also stops cleanly on Ctrl-C,
    // SIGTERM or a closed terminal.
    const bool installs = !r.c.tp2_files.empty() || !r.c.process_script.empty();
    std::optional<Util::folder_lock> lock;
    // A tool run in a game folder it cannot write to changes nothing there
    // (its results go elsewhere) and has nowhere to put the lock file.
    if (writes_game_files(r) && (installs || ::access(".", W_OK) == 0)) {
        lock.emplace(".");
    }
    if (installs) {
        Util::catch_stop_signals();
    }
    r.tables.tlkout = r.c.tlkout;
    r.tables.ftlkout = r.c.ftlkout;

    load_game(r);
    // Nothing is written before the game is loaded: the "--backup" writer
    // finds its files with the game's resolver, as every write of the run does.
    if (r.c.backup_dir) {
        r.backup = Util::backup_writer::copies_only(*r.c.backup_dir, *r.paths);
    }

    try {
        for (const operation& op : operations()) {
            if (op.when(r)) {
                op.perform(r);
            }
        }
    } catch (...) {
        // Components installed before the failure use the new strings queued
        // for the string tables, and an uninstall has put old strings back
        // and deleted its record of them: saving keeps the game's files from
        // pointing past the end of its tables and the restored strings from
        // being lost.
        const Load::game& g = *r.game;
        if (!r.session.installer.installed_this_run.empty() || g.dialog_mod || g.dialogf_mod) {
            try {
                end_phase(r);
            } catch (...) {
                Util::log_and_print("ERROR: saving after the failure: %s\n",
                                    Util::printable_current().c_str());
            }
        }
        throw;
    }
    end_phase(r);
}

namespace {

void fatal_error() {
    std::string text = Util::printable_current();
    Util::log_and_print("\nFATAL ERROR: %s\n", text.c_str());
    // A fatal error never reports success; a status already set stays.
    if (Util::exit_status() == 0) {
        Util::set_exit_status(1);
    }
}

// The whole program around body, the run itself, in the process p.
int finish_entry(process& p, const std::function<void()>& body) {
    bool failed = false;
    try {
        Stats::time("stuff not covered elsewhere", body);
    } catch (const Util::Exit& e) {
        // Immediate exits skip the report, the exit commands and the pause.
        std::fflush(nullptr);
        Util::close_log();
        return e.status;
    } catch (...) {
        fatal_error();
        failed = true;
    }
    if (std::FILE* log = Util::log_channel()) {
        Stats::print(log, "\n\t\tQuenk Timings\n");
    }
    // The run's resolver, kept past it (main makes one with every run).
    if (!p.ended_paths) {
        p.ended_paths = std::make_unique<Case_ins::resolver>();
    }
    try {
        run_at_exit_commands(*p.ended_paths);
    } catch (const Util::Stopped&) {
        // A stop skips the commands still queued. A run stopped before them
        // has said so already.
        if (!failed) {
            fatal_error();
        }
    }
    Util::close_log();
    exit_pause(p, Util::exit_status());
    std::fflush(nullptr);
    return Util::exit_status();
}

}  // namespace

int entry(process& p, Myarg::command_line command_line) {
    return finish_entry(p, [&] {
        run r;
        r.command_line = std::move(command_line);
        main(p, r);
    });
}

int entry(process& p, run& r) {
    return finish_entry(p, [&] { main(p, r); });
}

}  // namespace Main
