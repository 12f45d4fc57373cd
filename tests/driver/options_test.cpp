/*
 * Turns words into a command line, parses it against the option table and reads back what landed
 * in the run. The table is built over the run's cells, layer options, output destination and
 * variable store, so parsing an option writes straight into those objects, and the same objects
 * must stay alive until the parse is over. Words that are no option go to Main::handle_arg, which
 * sorts them by extension or takes them as dialogue state numbers and can fill the same lists as
 * the options do. What an option prints is caught by the fixture's captured screen.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "dialogues/emit_options.h"
#include "driver/file_args.h"
#include "driver/main.h"
#include "driver/out.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "scripts/bcs_options.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "tp2/install/tp_options.h"
#include "tp2/patch/eval_options.h"

namespace {

using Strings = std::vector<std::string>;
using Ints = std::vector<long long>;

// The test framework makes a new fixture object for each test, so r_ starts with its defaults
// every time and no test sees the cells of another.
class Options : public Support::fresh_run {
protected:
    // The base class sets up first and the capture starts after it; TearDown undoes the two in the
    // opposite order, so the capture has ended before the base class cleans up.
    void SetUp() override {
        Support::fresh_run::SetUp();
        screen_.emplace();
    }
    void TearDown() override {
        screen_.reset();
        Support::fresh_run::TearDown();
    }

    // Parses the words as a command line after the program name.
    Main::cells& parse(const Strings& words) {
        // The first word stands for the program name, so the words under test start at the second
        // place, as in a real argument list.
        Strings all{"quenk"};
        all.insert(all.end(), words.begin(), words.end());
        r_.command_line = Myarg::command_line_of(all, "xterm");
        // The table works on r_'s own members, and r_ is not reset here. A second call within one
        // test therefore goes on with cells the first call may have changed.
        r_.table = Main::option_table(r_.c, r_.opts, r_.out, r_.vars);
        Myarg::parse(
            r_.command_line, r_.table, [this](const std::string& w) { Main::handle_arg(r_, w); },
            "usage");
        return r_.c;
    }

    // Usable only between SetUp and TearDown, since screen_ is empty outside them.
    std::string screen_text() const { return screen_->text(); }

    Main::run r_;
    // Optional so that the capture can begin and end inside SetUp and TearDown instead of living
    // as long as the fixture object.
    std::optional<Capture::screen> screen_;
};

// Headings are the entries with an empty key. With 101 entries and 4 headings, 97 distinct option
// keys remain, so adding or removing an option means changing the total here.
TEST_F(Options, table_has_each_key_once_and_four_headings) {
    Main::cells c;
    Main::options o;
    Main::out_destination out;
    Var::store vars;
    Myarg::table t = Main::option_table(c, o, out, vars);
    ASSERT_EQ(t.size(), 101u);
    std::set<std::string> keys;
    int headings = 0;
    for (const Myarg::entry& e : t) {
        if (e.key.empty()) {
            ++headings;
        } else {
            // The insertion reports false for a key already in the set, so a repeated option fails
            // here and is printed by name.
            EXPECT_TRUE(keys.insert(e.key).second) << e.key;
        }
    }
    EXPECT_EQ(headings, 4);
}

// Giving each option twice shows which end of its list it adds to. Strings 5 then 7 end as 7, 5,
// so the newest comes first; only --tlkmerge and --search keep command-line order here. Code that
// reads these lists depends on the direction, so it can't be changed in the table alone.
TEST_F(Options, lists_take_occurrences_at_the_front_or_the_end) {
    Main::cells& c = parse(
        {"--string",    "5",   "--string",    "7",   "--tlkmerge", "a.tlk", "--tlkmerge", "b.tlk",
         "--game",      "g1",  "--game",      "g2",  "--search",   "s1",    "--search",   "s2",
         "--biff",      "ab",  "--biff",      "Cd",  "--make-tlk", "m1",    "--make-tlk", "m2",
         "--strfind",   "f1",  "--strfind",   "f2",  "--strapp",   "p1",    "--strapp",   "p2",
         "--biff-type", "itm", "--biff-type", "spl", "--biff-str", "x",     "--biff-str", "y",
         "--automate",  "d1",  "--automate",  "d2"});
    EXPECT_EQ(c.strings, (Ints{7, 5}));
    EXPECT_EQ(c.tlkmerge, (Strings{"a.tlk", "b.tlk"}));
    EXPECT_EQ(c.game_paths, (Strings{"g2", "g1"}));
    EXPECT_EQ(c.override_paths, (Strings{"s1", "s2"}));
    // Names given to --biff are also put in upper case: ab then Cd gives CD, AB.
    EXPECT_EQ(c.biffs, (Strings{"CD", "AB"}));
    EXPECT_EQ(c.make_tlk, (Strings{"m2", "m1"}));
    EXPECT_EQ(c.strfind, (Strings{"f2", "f1"}));
    EXPECT_EQ(c.strapp, (Strings{"p2", "p1"}));
    EXPECT_EQ(c.biff_type, (Strings{"spl", "itm"}));
    EXPECT_EQ(c.biff_str, (Strings{"y", "x"}));
    EXPECT_EQ(c.automate, (Strings{"d2", "d1"}));
}

// All three forms add to the front of biff_get, so the five words come out reversed. The list form
// stops at the next option, which is why --nogame still takes effect, while the rest form takes
// everything after it, even -e.
TEST_F(Options, the_biff_get_family_shares_one_list) {
    Main::cells& c = parse(
        {"--biff-get", "a", "--biff-get-list", "b", "c", "--nogame", "--biff-get-rest", "d", "-e"});
    EXPECT_EQ(c.biff_get, (Strings{"-e", "d", "c", "b", "a"}));
    EXPECT_TRUE(c.nogame);
}

// File arguments go to the end of both lists, but --list-eff adds to the front. Step by step the
// effect list is A; then A, x.itm; then B, A, x.itm; and the last two files follow.
TEST_F(Options, file_arguments_share_lists_with_their_options) {
    Main::cells& c = parse({"--transin", "a.tra", "b.TRB", "--transin", "c.tra", "--list-eff", "A",
                            "x.itm", "--list-eff", "B", "y.SPL", "z.eff"});
    EXPECT_EQ(c.tra_files, (Strings{"a.tra", "b.TRB", "c.tra"}));
    EXPECT_EQ(c.effect_files, (Strings{"B", "A", "x.itm", "y.SPL", "z.eff"}));
}

// Values keep their order across the three forms, so each new one takes the next free place. The
// --yes at the end belongs to --args-rest and is stored as a plain word, which is why always_yes
// stays false.
TEST_F(Options, args_options_share_one_counter) {
    Main::cells& c =
        parse({"--args", "x", "--args-list", "y", "z", "--args", "w", "--args-rest", "v", "--yes"});
    EXPECT_EQ(c.args, (Strings{"x", "y", "z", "w", "v", "--yes"}));
    EXPECT_FALSE(r_.opts.install.always_yes);
}

// Numbers are added at the front and may be hexadecimal, so 1, 2, 0x3, 4, -5 ends as -5, 4, 3, 2,
// 1. After the rest form, -5 is read as a number and not as an option.
TEST_F(Options, forced_components_of_all_three_forms) {
    Main::cells& c =
        parse({"--force-install", "1", "--force-install-list", "2", "0x3", "--force-uninstall", "7",
               "--force-uninstall-list", "8", "--force-install-rest", "4", "-5"});
    EXPECT_EQ(c.force_install, (Ints{-5, 4, 3, 2, 1}));
    EXPECT_EQ(c.force_uninstall, (Ints{8, 7}));
    EXPECT_TRUE(r_.opts.install.specified_components);
    // The run copies these into the installer's lists when it installs.
    EXPECT_TRUE(r_.opts.install.force_install_list.empty());
}

// A word that is no number is not answered with the usage text: the failure passes through
// Myarg::parse to the caller, which has to be ready for it.
TEST_F(Options, a_bad_word_of_a_list_form_escapes_the_parser_as_a_failure) {
    try {
        parse({"--force-install-list", "3", "oops"});
        FAIL() << "no failure";
    } catch (const Util::Failure& f) {
        EXPECT_EQ(f.printable(), "Failure(\"int_of_string\")");
    }
    // The rest form takes --yes as one more component number, and converting it fails.
    EXPECT_THROW(parse({"--force-uninstall-rest", "1", "--yes"}), Util::Failure);
}

TEST_F(Options, module_cells_are_set_at_once) {
    parse({"--yes", "--uninstall", "--reinstall", "--ask-every", "--language", "3",
           "--skip-at-view", "--quick-log", "--debug-boiic", "--debug-change", "--continue",
           "--debug-value", "--debug-presence", "--nofrom", "--nocom", "--text", "--transref",
           "--debug-vexil", "--logapp"});
    const Tp::install_options& tp = r_.opts.install;
    EXPECT_TRUE(tp.always_yes && tp.always_uninstall && tp.always_reinstall && tp.ask_every);
    EXPECT_EQ(tp.forced_language, 3);
    EXPECT_TRUE(tp.skip_at_view && tp.quick_log && tp.debug_boiic && tp.debug_change);
    EXPECT_TRUE(tp.continue_on_error);
    // Only the forced component options turn this on, and none of them is among the words above.
    EXPECT_FALSE(tp.specified_components);
    EXPECT_TRUE(r_.opts.eval.debug_value);
    EXPECT_TRUE(r_.opts.presence.debug_presence);
    const Dlg::emit_options& dlg = r_.opts.emit;
    // These two options clear a value that is otherwise true; the other switches here set one.
    EXPECT_FALSE(dlg.emit_from);
    EXPECT_FALSE(dlg.comments);
    EXPECT_TRUE(dlg.emit_text && dlg.emit_transref);
    EXPECT_TRUE(r_.opts.flags.debug_vexil && r_.opts.flags.log_append);
}

// A cell with room for one value keeps the last one given, so the second --tlkout wins. Numbers
// may be hexadecimal: 0x10 is stored as 16.
TEST_F(Options, run_cells_record_the_last_value) {
    Main::cells& c = parse({"--tlkout",
                            "a.tlk",
                            "--tlkout",
                            "b.tlk",
                            "--min",
                            "3",
                            "--max",
                            "0x10",
                            "--noheader",
                            "--noselfupdatemsg",
                            "--biff-name",
                            "8",
                            "--backup",
                            "bk",
                            "--tlkin",
                            "d.tlk",
                            "--ftlkin",
                            "f.tlk",
                            "--debug-assign",
                            "--process-script",
                            "s.txt",
                            "--traify#",
                            "9",
                            "--cmp-from",
                            "x",
                            "--tlkcmp-to",
                            "y"});
    EXPECT_EQ(c.tlkout, "b.tlk");
    // Options that were not given leave their cells alone: ftlkout stays unset, and automate_min
    // below keeps its default.
    EXPECT_FALSE(c.ftlkout);
    EXPECT_EQ(c.min, 3);
    EXPECT_EQ(c.max, 16);
    EXPECT_FALSE(c.header);
    EXPECT_FALSE(c.selfupdate_msg);
    EXPECT_EQ(c.content_name_offset, 8);
    EXPECT_EQ(c.backup_dir, "bk");
    EXPECT_EQ(c.dialog_tlk_path, "d.tlk");
    EXPECT_EQ(c.dialogf_tlk_path, "f.tlk");
    EXPECT_TRUE(c.debug_assign);
    EXPECT_EQ(c.process_script, "s.txt");
    EXPECT_EQ(c.traify_num, 9);
    EXPECT_EQ(c.cmp_from, "x");
    EXPECT_EQ(c.tlkcmp_to, "y");
    EXPECT_EQ(c.automate_min, 62169);
}

// Letter case does not matter, and several names can share a style: BG, bg1 and Bg2 all give BG,
// while iwd and IWD1 both give IWD1.
TEST_F(Options, script_style_names) {
    using S = Load::script_style;
    const std::pair<const char*, S> cases[] = {
        {"BG", S::BG},     {"bg1", S::BG},    {"Bg2", S::BG},  {"iwd", S::IWD1},
        {"IWD1", S::IWD1}, {"iwd2", S::IWD2}, {"pst", S::PST},
    };
    for (const auto& [name, style] : cases) {
        EXPECT_EQ(Main::script_style_of_name(name), style) << name;
    }
    EXPECT_EQ(parse({"--script-style", "iwd2"}).script_style, S::IWD2);
}

TEST_F(Options, unknown_script_style_is_a_located_parse_error) {
    for (const char* bad : {"bogus", "", "BG3", "NONE"}) {
        EXPECT_THROW(Main::script_style_of_name(bad), Parsing::Parse_error) << bad;
        // The error leaves through the context that named the option, which must be gone again
        // afterwards, or later messages would carry it too.
        EXPECT_EQ(Util::context_depth(), 0u);
    }
    // Columns 0-4 cover the five letters of bogus, so the position is counted within the option's
    // value and not within the command line.
    EXPECT_NE(screen_text().find("[--script-style] PARSE ERROR at line 1 column 0-4\n"
                                 "Near Text: bogus\n\tunknown SCRIPT_STYLE\n"),
              std::string::npos);
}

// Extensions match in any letter case. D files are added at the front, the other lists at the end,
// and a .tlk file sets a single path. A DLG name is split into base and extension and put in upper
// case with its folder kept, so Sub/Two.DLG becomes SUB/TWO and DLG.
TEST_F(Options, file_arguments_by_extension) {
    Main::cells& c = parse({"foo.baf", "b.BCS", "c.bs", "x.d", "y.D", "mydlg.dlg", "Sub/Two.DLG",
                            "a.tp2", "b.TP", "k.tlk"});
    EXPECT_EQ(c.baf_files, (Strings{"foo.baf"}));
    EXPECT_EQ(c.bcs_files, (Strings{"b.BCS", "c.bs"}));
    EXPECT_EQ(c.d_files, (Strings{"y.D", "x.d"}));
    using P = std::pair<std::string, std::string>;
    // In command-line order; the decompiler takes them newest first.
    EXPECT_EQ(c.dlg_files, (std::vector<P>{{"MYDLG", "DLG"}, {"SUB/TWO", "DLG"}}));
    EXPECT_EQ(c.tp2_files, (Strings{"a.tp2", "b.TP"}));
    EXPECT_EQ(c.dialog_tlk_path, "k.tlk");
}

// Text after a number is ignored, so 7x selects 7 and 20-21junk selects 20 and 21. Both ends of a
// range count, and 5-3 adds nothing because its start lies past its end.
TEST_F(Options, numbers_select_dialogue_states) {
    parse({"12", "3-5", "5-3", "7x", "20-21junk"});
    const Dlg::emit_options& dlg = r_.opts.emit;
    EXPECT_TRUE(dlg.only_selected_states);
    std::vector<long long> chosen;
    for (long long n = 0; n < 30; ++n) {
        if (dlg.is_selected(n)) {
            chosen.push_back(n);
        }
    }
    EXPECT_EQ(chosen, (Ints{3, 4, 5, 7, 12, 20, 21}));
}

TEST_F(Options, state_numbers_may_follow_white_space_as_in_scanf) {
    // White space is skipped before either number, so 14- 15 is still a range.
    parse({" 9", "14- 15", "\t17 -18"});
    std::vector<long long> chosen;
    for (long long n = 0; n < 30; ++n) {
        if (r_.opts.emit.is_selected(n)) {
            chosen.push_back(n);
        }
    }
    // "17 -18" is no range: the dash must follow the first number at once.
    EXPECT_EQ(chosen, (Ints{9, 14, 15, 17}));
}

// The flag, not the selection's size, says that output is limited. Without it an empty selection
// would look the same as no selection at all.
TEST_F(Options, a_range_that_selects_nothing_still_limits_the_output) {
    parse({"5-3"});
    EXPECT_TRUE(r_.opts.emit.only_selected_states);
    EXPECT_FALSE(r_.opts.emit.is_selected(4));
}

// A range is kept as its bounds and not as one entry per state, so its length costs neither memory
// nor time.
TEST_F(Options, a_huge_range_costs_one_entry) {
    parse({"0-2000000000"});
    EXPECT_EQ(r_.opts.emit.selected_states.size(), 1u);
    EXPECT_TRUE(r_.opts.emit.is_selected(1999999999));
}

// The runs that write files of the game folder hold its lock; those that only
// read or print do not.
TEST_F(Options, only_runs_that_write_files_take_the_lock) {
    // A row that expects false can combine many options, because a single writing one among them
    // would turn the answer to true. Rows that expect true stay small so that a failure points at
    // its cause.
    const struct row {
        Strings words;
        bool writes;
    } rows[] = {
        {{"--list-biffs", "--list-files", "--string", "1", "--strfind", "x"}, false},
        {{"--biff", "data/a.bif", "--biff-type", "itm", "--biff-str", "x"}, false},
        {{"--automate", "x", "--traify-tlk", "--testtrans", "a.tra", "--list-eff", "x"}, false},
        {{"--cmp-from", "a", "--cmp-to", "b", "--tlkcmp-from", "a", "--tlkcmp-to", "b"}, false},
        {{"--forceify", "a.d"}, false},  // prints the file
        {{"--strapp", "x"}, false},      // nothing saved without --tlkout
        {{"--strapp", "x", "--tlkout", "dialog.tlk"}, true},
        {{"--make-tlk", "a.tra", "--ftlkout", "dialogf.tlk"}, true},
        {{"--biff-get", "sw1h01.itm"}, true},
        {{"--make-biff", "x"}, true},
        {{"--remove-biff", "x"}, true},
        {{"--extract-kits", "1"}, true},
        {{"--bcmp-orig", "a.bcs", "--bcmp-patch", "a.patch"}, true},
        {{"a.baf"}, true},
        {{"a.bcs"}, true},
        {{"a.d"}, true},
        {{"a.dlg"}, true},
        {{"--traify", "a.d"}, true},
        {{"--trbify", "a.tra"}, true},
        {{"--untraify-d", "a.d", "--untraify-tra", "a.tra"}, true},
        {{"a.tp2"}, true},
        {{"--process-script", "s.txt"}, true},
    };
    for (const row& r : rows) {
        // Each row needs a run of its own: with the fixture's r_, a writing option from one row
        // would still count in the next.
        Main::run run;
        Strings all{"quenk"};
        all.insert(all.end(), r.words.begin(), r.words.end());
        run.command_line = Myarg::command_line_of(all, "xterm");
        run.table = Main::option_table(run.c, run.opts, run.out, run.vars);
        Myarg::parse(
            run.command_line, run.table, [&run](const std::string& w) { Main::handle_arg(run, w); },
            "usage");
        EXPECT_EQ(Main::writes_game_files(run), r.writes) << r.words.front();
    }
}

// Both options set the one destination, so the later --append replaces the file and the mode of
// --out. Neither word names an existing folder, so dir keeps its default.
TEST_F(Options, out_and_append_act_at_once) {
    parse({"--out", "a.txt", "--append", "b.txt"});
    EXPECT_EQ(r_.out.file, "b.txt");
    EXPECT_TRUE(r_.out.append);
    EXPECT_EQ(r_.out.dir, ".");
}

}  // namespace
