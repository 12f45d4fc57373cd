#include "driver/main.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "dialogues/d_files.h"
#include "dialogues/tra_load.h"
#include "driver/file_args.h"
#include "driver/out.h"
#include "foundation/case_ins.h"
#include "foundation/context.h"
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
#include "resources/tlk.h"
#include "strings/dc.h"
#include "tools/automate.h"
#include "tools/biff_tools.h"
#include "tools/compare.h"
#include "tools/convert.h"
#include "tools/kit.h"
#include "tools/reprint.h"
#include "tools/setup.h"
#include "tools/string_tables.h"
#include "tools/string_tools.h"
#include "tools/tp2_queue.h"
#include "tools/tra_tools.h"
#include "tp2/install/tp_install.h"

namespace Main {

namespace {

state the_state;

std::string base_name(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The tlkout writability check.
void check_tlkout(const std::string& f) {
    if (Util::file_size(f) < 0) {
        return;
    }
    try {
        // The file the save will replace, in whatever letter case it has.
        std::string p = Case_ins::resolve(f);
        if (::access(p.c_str(), W_OK) != 0) {
            Util::raise_sys_error(p);
        }
        Util::log_or_print("[%s] claims to be writeable.\n", f.c_str());
        struct stat sb;
        if (::stat(p.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
            throw Util::Failure(f + " is a not a regular file");
        }
        Util::log_or_print("[%s] claims to be a regular file.\n", f.c_str());
    } catch (...) {
        Util::log_and_print(
            "\nERROR: The file [%s] cannot be written to.\r\nPerhaps it is in use by another "
            "process (close ShadowKeeper, all Infinity\r\nEngine games and editors, etc.). It may "
            "also be naturally read-only: use\r\nWindows Explorer and right-click on the file to "
            "pull up its properties.\r\nMake sure that the \"read-only\" box is NOT checked. "
            "Please fix this\r\nproblem and try again.\n",
            f.c_str());
        the_state.pause_at_exit = true;
        throw;
    }
}

// The game parses TRA text from here on; the TRA list is loaded into the
// current translation table in command-line order.
void load_tra_list(run& r) {
    Dc::st().loading_game = r.game.get();
    for (const std::string& f : r.c.tra_files) {
        Dc::handle_tra_filename(f);
    }
}

// The D files, the newest named first, compiled together into the output
// folder once the TRA list is loaded.
void compile_d_files(run& r) {
    Load::game& g = *r.game;
    for (const std::string& f : r.c.d_files) {
        Dc::handle_d_filename(f);
    }
    Dc::st().loading_game = nullptr;
    Dc::emit_dlg_files(g, theout().dir);
}

std::vector<operation> make_operations() {
    std::vector<operation> ops;
    ops.push_back({1, [](const run& r) { return !r.c.automate.empty(); },
                   [](run& r) {
                       Automate::automate(*r.game, r.c.automate, r.c.automate_min,
                                          [](const std::string& s) { output_theout(s); });
                   }});
    ops.push_back({2, [](const run& r) { return r.c.forceify.has_value(); },
                   [](run& r) { forceify(*r.game, *r.c.forceify); }});
    // The list holds the newest file first; the tables read in command-line order.
    ops.push_back({3, [](const run& r) { return !r.c.make_tlk.empty(); },
                   [](run& r) {
                       std::vector<std::string> files(r.c.make_tlk.rbegin(), r.c.make_tlk.rend());
                       make_tlk(*r.game, files);
                   }});
    ops.push_back({4, [](const run& r) { return r.c.traify_tlk; },
                   [](run& r) {
                       traify_tlk(*r.game, r.c.strfind, r.c.min, r.c.max, r.c.traify_num,
                                  tool_output());
                   }});
    ops.push_back({5, [](const run& r) { return r.c.extract_kits > 0; },
                   [](run& r) {
                       Kit::extract(
                           *r.game, [](const std::string& s) { output_theout(s); },
                           theout().dir, r.c.extract_kits);
                   }});
    ops.push_back({6, [](const run& r) { return r.c.cmp_from && r.c.cmp_to; },
                   [](run& r) { compare_bytes(*r.c.cmp_from, *r.c.cmp_to, tool_output()); }});
    ops.push_back({7, [](const run& r) { return r.c.dcmp_from && r.c.dcmp_to; },
                   [](run& r) {
                       compare_dlgs(*r.game, *r.c.dcmp_from, *r.c.dcmp_to,
                                    reprint_d_action_for(*r.game));
                   }});
    ops.push_back(
        {8, [](const run& r) { return r.c.bcmp_from && r.c.bcmp_to; },
         [](run& r) { compare_bcs(*r.game, *r.c.bcmp_from, *r.c.bcmp_to, tool_output()); }});
    ops.push_back({9, [](const run& r) { return r.c.bcmp_orig && r.c.bcmp_patch; },
                   [](run& r) { apply_bcs_patch(*r.game, *r.c.bcmp_orig, *r.c.bcmp_patch); }});
    ops.push_back(
        {11, [](const run& r) { return r.c.tcmp_from && r.c.tcmp_to; },
         [](run& r) { compare_tras(*r.game, *r.c.tcmp_from, *r.c.tcmp_to, tool_output()); }});
    ops.push_back({10, [](const run& r) { return r.c.tlkcmp_from && r.c.tlkcmp_to; },
                   [](run& r) {
                       compare_tlks(*r.c.tlkcmp_from, *r.c.tlkcmp_to, r.c.min, r.c.max,
                                    r.c.tlkcmp_use_strings, tool_output());
                   }});
    ops.push_back({12, [](const run& r) { return !r.c.strings.empty(); },
                   [](run& r) { show_strings(*r.game, r.c.strings, r.c.min, r.c.max); }});
    ops.push_back({13, [](const run& r) { return !r.c.strfind.empty(); },
                   [](run& r) { find_strings(*r.game, r.c.strfind); }});
    ops.push_back({14, [](const run& r) { return r.c.list_biffs; },
                   [](run& r) { list_biffs(*r.game); }});
    ops.push_back({15, [](const run& r) { return r.c.list_files; },
                   [](run& r) { list_files(*r.game); }});
    ops.push_back({16, [](const run& r) { return !r.c.biffs.empty(); },
                   [](run& r) { list_biff_contents(*r.game, r.c.biffs); }});
    ops.push_back({17, [](const run& r) { return !r.c.biff_type.empty() || !r.c.biff_str.empty(); },
                   [](run& r) {
                       search_contents(*r.game, r.c.biff_type, r.c.biff_str, r.c.biff_value,
                                       r.c.biff_value_at);
                   }});
    ops.push_back({18, [](const run& r) { return !r.c.biff_get.empty(); },
                   [](run& r) { biff_get(*r.game, r.c.biff_get, theout().dir); }});
    ops.push_back({19, [](const run& r) { return r.c.make_biff.has_value(); },
                   [](run& r) { make_biff(*r.game, *r.c.make_biff); }});
    ops.push_back({20, [](const run& r) { return r.c.remove_biff.has_value(); },
                   [](run& r) { remove_biff(*r.game, *r.c.remove_biff); }});
    ops.push_back({21, [](const run& r) { return !r.c.strapp.empty(); },
                   [](run& r) { append_strings(*r.game, r.c.strapp); }});
    ops.push_back({22, [](const run& r) { return !r.c.dlg_files.empty(); },
                   [](run& r) {
                       const d_output_options o{.trans = r.c.trans,
                                                .header = r.c.header,
                                                .transitive = r.c.transitive,
                                                .toplevel = r.c.toplevel,
                                                .full_from = r.c.full_from,
                                                .creator = r.program_path};
                       dlg_to_d(*r.game, r.c.dlg_files, o, tool_output(),
                                reprint_d_action_for(*r.game));
                   }});
    ops.push_back({23, [](const run&) { return true; }, [](run& r) { load_tra_list(r); }});
    ops.push_back({24, [](const run& r) { return r.c.testtrans; },
                   [](run& r) { Dc::test_trans(print_stdout, *r.game); }});
    ops.push_back({25, [](const run& r) { return r.c.trbify.has_value(); },
                   [](run& r) { trbify(*r.c.trbify, tool_output()); }});
    ops.push_back({26, [](const run& r) { return r.c.untraify_d && r.c.untraify_tra; },
                   [](run& r) { untraify(*r.c.untraify_d, *r.c.untraify_tra, tool_output()); }});
    ops.push_back(
        {27, [](const run& r) { return r.c.traify.has_value(); },
         [](run& r) { traify(*r.c.traify, r.c.traify_num, r.c.traify_comment, tool_output()); }});
    ops.push_back({28, [](const run& r) { return !r.c.baf_files.empty(); },
                   [](run& r) { compile_baf_files(*r.game, r.c.baf_files, theout().dir); }});
    ops.push_back({29, [](const run&) { return true; }, [](run& r) { compile_d_files(r); }});
    ops.push_back({30, [](const run& r) { return r.c.tlkout.has_value(); },
                   [](run& r) { check_tlkout(*r.c.tlkout); }});
    ops.push_back({31, [](const run& r) { return !r.c.tp2_files.empty(); },
                   [](run& r) {
                       install_tp2_files(*r.game, r.c.tp2_files, r.c.force_install,
                                         r.c.force_uninstall, the_state.pause_at_exit,
                                         Tp::handle_tp);
                   }});
    ops.push_back({32, [](const run& r) { return !r.c.process_script.empty(); },
                   [](run& r) {
                       process_script(*r.game, r.c.process_script, the_state.pause_at_exit,
                                      Tp::handle_tp);
                   }});
    ops.push_back({33, [](const run& r) { return !r.c.effect_files.empty(); },
                   [](run& r) { list_effects(*r.game, r.c.effect_files, tool_output()); }});
    ops.push_back({34, [](const run& r) { return !r.c.bcs_files.empty(); },
                   [](run& r) { decompile_bcs_files(*r.game, r.c.bcs_files, theout().dir); }});
    return ops;
}

// Self-copy mode. Returns normally when it is abandoned.
void self_copy(const run& r, const std::string& target) {
    const char* silent = std::getenv("quenkautoupdatesilent");
    const bool quiet = silent != nullptr && std::string(silent) != "0";
    std::string bytes;
    try {
        Util::log_and_print("Auto-Updating on behalf of [%s]\n", target.c_str());
        bytes = Util::read_whole_file(r.program_path);
    } catch (const Util::Error&) {
        return;
    }
    Util::log_and_print("\tCopying [%s] -> [%s]: ", r.program_path.c_str(), target.c_str());
    // Written beside the target and renamed over it, so a failed copy never
    // leaves the target missing or unrunnable; the old file goes only then.
    bool ok = false;
    try {
        Util::backup_if_extant(target);
        Util::write_file_atomically(target, bytes, /*executable=*/true);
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
        if (Myarg::st().term != "xterm") {
            Myarg::read_line();
        }
    }
    throw Util::Exit{3};
}

void prompt_mode(const run& r) {
    Myarg::usage(r.table, r.usage_text);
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

const char* style_name(Load::script_style s) {
    switch (s) {
        case Load::script_style::BG:
            return "BG";
        case Load::script_style::IWD1:
            return "IWD1";
        case Load::script_style::IWD2:
            return "IWD2";
        case Load::script_style::PST:
            return "PST";
        case Load::script_style::NONE:
            break;
    }
    return "NONE (ERROR!!!)";
}

// The options' values for the game's lookup, handed over once parsed: the
// game folders named last come first, before the default ones.
void hand_over_options(const run& r) {
    const cells& c = r.c;
    for (auto it = c.game_paths.rbegin(); it != c.game_paths.rend(); ++it) {
        Load::add_game_path(*it);
    }
    for (const std::string& o : c.override_paths) {
        Load::add_override_path(o);
    }
    if (c.dialog_tlk_path) {
        Load::set_dialog_tlk_path(*c.dialog_tlk_path);
    }
    if (c.dialogf_tlk_path) {
        Load::set_dialogf_tlk_path(*c.dialogf_tlk_path);
    }
    Load::st().content_name_offset = c.content_name_offset;
}

// Loads the game once and keeps it in the run for the operations.
void load_game(run& r) {
    hand_over_options(r);
    auto g = std::make_shared<Load::game>(r.c.nogame ? Load::load_null_game() : Load::load_game());
    if (r.c.script_style != Load::script_style::NONE) {
        g->script_style = r.c.script_style;
    }
    Util::log_and_print("[%s] Using scripting style \"%s\"\n", r.program_path.c_str(),
                        style_name(g->script_style));
    Dc::st().next_strref = static_cast<long long>(g->dialog.size());
    // The lower layers that still look the game up find the same one.
    Load::st().game_ref = g;
    r.game = std::move(g);
}

void end_phase(run& r) {
    Util::end_backup();
    // --backup promises a copy of every file it overwrites: the string tables
    // saved below keep that folder (without an uninstall list).
    if (r.c.backup_dir) {
        Util::use_backup_dir(*r.c.backup_dir);
    }
    Load::game& g = *r.game;
    finish_string_tables(g, [&] {
        if (!g.str_sets.empty()) {
            Util::log_or_print(
                "WARNING: %d SET_STRINGs were executed but no uninstall information was "
                "created.\n",
                static_cast<int>(g.str_sets.size()));
        }
        merge_tlk_files(g, r.c.tlkmerge);
    });
    Util::end_backup();
    Load::close_biffs(g);
    Load::delete_cbf_cache_files();
    Tp::print_installed_this_run();
}

// Setup-program mode, with what it sets in the option cells.
void enter_setup_mode(run& r) {
    setup_settings s = setup_mode(r.program_name, Myarg::st().words, the_state.pause_at_exit);
    r.c.tlkout = std::move(s.tlkout);
    r.c.ftlkout = std::move(s.ftlkout);
    r.c.dialog_tlk_path = std::move(s.dialog_tlk_path);
    r.c.dialogf_tlk_path = std::move(s.dialogf_tlk_path);
    if (s.tp2_file) {
        r.c.tp2_files.push_back(std::move(*s.tp2_file));
    }
}

// The platform variable QUENK_OS.
std::string quenk_os() {
    return Var::is_set("%QUENK_OS%") ? Var::get_string_exact("%QUENK_OS%") : "";
}

// Waits for Enter when asked to, or after a failure where a console window
// would close at once; the end of input counts as Enter.
void exit_pause(int status) {
    if (the_state.pause_at_exit || (status != 0 && quenk_os() == "x86_WIN32")) {
        std::FILE* out = Util::screen();
        std::fputs("\nPress ENTER to exit.\n", out);
        std::fflush(out);
        Myarg::read_line();
    }
}

}  // namespace

state& st() { return the_state; }

const std::vector<operation>& operations() {
    // Sorted by number, so the fixed order holds whatever order the
    // operations were added to the table in.
    static const std::vector<operation> ops = [] {
        std::vector<operation> v = make_operations();
        std::stable_sort(v.begin(), v.end(),
                         [](const operation& a, const operation& b) { return a.number < b.number; });
        return v;
    }();
    return ops;
}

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

void main() {
    reset_theout();
    run r;
    const auto& words = Myarg::st().words;
    r.program_path = words.empty() ? std::string() : words[0];
    r.program_name = Util::uppercase(Util::split(base_name(r.program_path)).first);
    r.usage_text = Util::sprintf(
        "\t\tQuenk (version %s: \"%s\")\n\nusage: Quenk [options] "
        "BAF,BCS,D,DLG,TRA,TP,TP2-files\n\nGeneral Input Options:\n",
        Version::version, Version::codename);
    r.table = option_table(r.c);

    Util::log_and_print("[%s] Quenk version %s\n", r.program_path.c_str(), Version::version);

    if (const char* target = std::getenv("quenkautoupdate")) {
        self_copy(r, target);
    }
    Load::reset();
    Load::st().game_paths = Load::registry_game_paths();

    Myarg::parse(
        r.table, [&r](const std::string& w) { handle_arg(r, w); }, r.usage_text);

    if (r.c.update_all) {
        throw Util::Exit{0};
    }
    if (Util::lowercase(r.program_name).find("setup") != std::string::npos) {
        enter_setup_mode(r);
    } else if (words.size() <= 1) {
        prompt_mode(r);
    }

    // A run that installs or uninstalls has the game folder to itself, and
    // stops cleanly on Ctrl-C, SIGTERM or a closed terminal.
    std::optional<Util::folder_lock> lock;
    if (!r.c.tp2_files.empty() || !r.c.process_script.empty()) {
        lock.emplace(".");
        Util::catch_stop_signals();
    }
    set_string_outputs(r.c.tlkout, r.c.ftlkout);

    load_game(r);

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
        if (!Tp::installed_this_run().empty() || g.dialog_mod || g.dialogf_mod) {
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

int entry() {
    try {
        Stats::time("stuff not covered elsewhere", [] { main(); });
    } catch (const Util::Exit& e) {
        // Immediate exits skip the report, the exit commands and the pause.
        std::fflush(nullptr);
        Util::close_log();
        return e.status;
    } catch (...) {
        std::string text = Util::printable_current();
        Util::log_and_print("\nFATAL ERROR: %s\n", text.c_str());
        // A fatal error never reports success; a status already set stays.
        if (Util::st().exit_status == 0) {
            Util::st().exit_status = 1;
        }
    }
    Util::state& us = Util::st();
    if (us.log_channel != nullptr) {
        Stats::print(us.log_channel, "\n\t\tQuenk Timings\n");
    }
    run_at_exit_commands();
    Util::close_log();
    exit_pause(us.exit_status);
    std::fflush(nullptr);
    return us.exit_status;
}

}  // namespace Main
