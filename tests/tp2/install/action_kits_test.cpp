// Kits, music, projectiles, spells and archives, on a game folder the Python
// fixture writer made from the tables' and archives' layouts. The actions the
// ADD_ actions build are compared with the same actions parsed from TP2 text,
// and whole runs check what lands in the game.
#include "tp2/install/action_kits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/key.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"
#include "support/temp_cwd.h"
#include "tp2/install/component_run.h"
#include "tp2/install/session_fixture.h"
#include "tp2/install/tp_options.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tparser.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/printers.h"

namespace fs = std::filesystem;

namespace {

using namespace Tp;

// Gives the expected side of the comparisons: an ADD_ action's generated list has to equal what
// the parser makes of the same steps written as TP2 text.
tp_actions parse_actions(const std::string& text) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tph", text);
    Util::context_guard adopted;
    return Tparser::tph_file(*lb);
}

std::string names(const tp_actions& list) {
    std::string out;
    for (const tp_action& a : list) {
        out += action_to_str(a) + " ";
    }
    return out;
}

// Equal lists, naming the first action that differs.
void expect_same(const tp_actions& built, const tp_actions& expected) {
    // The sizes have to agree before the loop may index both lists, and ASSERT_EQ leaves this
    // helper when they do not. It leaves the helper alone, so the calling test goes on to its next
    // line. Both lists are printed by name to show which action is extra or absent.
    ASSERT_EQ(built.size(), expected.size()) << names(built) << "/ " << names(expected);
    for (std::size_t i = 0; i < built.size(); ++i) {
        EXPECT_TRUE(built[i] == expected[i]) << "action " << i << ": " << action_to_str(built[i]);
    }
}

// Every regular file under root, by path, with its bytes.
std::map<std::string, std::string> tree(const std::string& root) {
    // A map sorted by path makes two snapshots comparable, whatever order the folder walk takes. A
    // changed, added or removed file makes them unequal.
    std::map<std::string, std::string> files;
    Case_ins::resolver paths;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            files[e.path().string()] = Util::read_whole_file(paths, e.path().string());
        }
    }
    return files;
}

std::string file(const std::string& path) {
    // A new resolver for each call has nothing remembered from before, so files the actions have
    // just written are found.
    Case_ins::resolver paths;
    return Util::read_whole_file(paths, path);
}

void write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode keeps the line ends exactly as given, which matters for tables written with
    // \r\n. The temporary stream closes at the end of the statement, so the bytes are on disk for
    // the next reader.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs of blanks as one blank, line ends as line feeds.
std::string squeezed(const std::string& text) {
    // Lets a test look for a table line without knowing how its cells are aligned: "31  MYKIT   1
    // \r\n" becomes "31 MYKIT 1 \n". Tabs are kept, and a single blank at the end of a line
    // remains.
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            continue;
        }
        if (c == ' ' && !out.empty() && out.back() == ' ') {
            continue;
        }
        out += c;
    }
    return out;
}

// A copy of the fixture game as the current folder, loaded.
class Kits : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        // The target "." is the temporary folder, because cwd_ was constructed together with the
        // fixture, before SetUp runs. Each test therefore changes a copy of its own.
        fs::copy(fs::path(Pyfix::of("tp2/install/kits_fixtures.py").path()) / "game", ".",
                 fs::copy_options::recursive);
        // The resolver existed before the files were copied, so whatever it remembers of the empty
        // folder is dropped before the game is loaded through it.
        paths_.forget();
        Capture::screen quiet;
        game_ = Load::load_game(paths_, {.game_paths = {"."}});
        // New texts are numbered from the end of the game's own strings. Without this, added
        // strings would get numbers that the game already uses.
        the_run_.strings.next_strref = static_cast<long long>(game_.dialog.size());
    }
    // Runs the action under the frame.
    void run(const tp_action& a) {
        // Every call builds a new run, but the session, the game and the component are the
        // fixture's, so tables, variables and an open backup carry over from one action to the
        // next.
        tp_handlers handlers;
        handlers.run_session = &the_run_.session;
        tp_run r(game_, tp_, "SETUP-T.TP2", handlers);
        r.component = &component_;
        process_action(r, a);
    }
    // The component the actions run in; its backups open when a test opens them.
    component_run component_;
    Support::session_fixture the_run_;
    // The failure's printed form, "" when the action succeeds.
    std::string failure(const tp_action& a) {
        try {
            run(a);
        } catch (const Util::Error& e) {
            return e.printable();
        }
        return "";
    }
    std::string value(const std::string& name) {
        return the_run_.vars.is_set("%" + name + "%")
                   ? the_run_.vars.get_string_exact("%" + name + "%")
                   : "(unset)";
    }

    // Declared before paths_ and game_, so both are constructed with the temporary folder as the
    // current one and are destroyed before it is left.
    Support::temp_cwd cwd_;
    // The game's files are found with the test's own resolver.
    Case_ins::resolver paths_;
    // A game without files at first; SetUp replaces it with the one loaded from the copied folder.
    Load::game game_ = Support::game_with(paths_);
    tp_file tp_;
};

}  // namespace

TEST(KitTables, next_line_number_is_one_above_the_last_numbered_line) {
    struct row {
        const char* text;
        long long next;
    };
    // The last line that starts with a digit right after a line break decides. In the third table
    // " 300 BAR" and "BAZ 400" do not qualify, so 210 gives 211. Prefixed numbers are read in
    // their base: 0x1f is 31 and gives 32, 0b101 is 5 and gives 6.
    const row rows[] = {
        {"2DA V1.0\n*\n  A B\n0 X 1\n30 Y 2\n", 31},
        {"2DA V1.0\r\n*\r\n  A B\r\n30\tY 2\r\n", 31},
        // A line led by a blank, or by a letter, is no numbered line.
        {"IDS V1.0\n210 FOO\n 300 BAR\nBAZ 400\n", 211},
        {"IDS\n0x1f A\n", 32},
        {"IDS\n0b101 A", 6},
        // A line of its number alone.
        {"IDS\r\n7\r\n", 8},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(next_line_number_of(r.text), r.next);
    }
    // The first line has no line break before it.
    EXPECT_THROW(next_line_number_of("30 X\n"), Util::Not_found);
    EXPECT_THROW(next_line_number_of(""), Util::Not_found);
    // The line starts with a digit, so it is taken as the numbered one, but 12abc is no number.
    // That is a Failure, unlike the Not_found for a text without any such line.
    EXPECT_THROW(next_line_number_of("IDS\n12abc X\n"), Util::Failure);
}

TEST(KitTables, column_count_comes_from_the_sixth_line) {
    // Blank lines count, so the sixth line is "R1 1 2": three words less the row's label make 2
    // columns. The header line with its three names plays no part.
    EXPECT_EQ(col_number_of("2DA\n*\n A B C\n\n\nR1 1 2\nR2 1 2\nR3 1 2\n"), 2);
    // Tabs, doubled blanks and the blanks at the end separate words without adding any, so R and
    // four values give 4.
    EXPECT_EQ(col_number_of("a\r\nb\r\nc\r\nd\r\ne\r\n  R\t1  2 3 4  \r\n"), 4);
    // This table has five lines, so there is no sixth one to count, and that is a failure instead
    // of a count of 0.
    EXPECT_THROW(col_number_of("2DA\n*\n A\nR 1\nS 2\n"), Util::Failure);
}

TEST_F(Kits, table_readers_use_the_game_tables_and_report_failures) {
    // The last kit row is 30, the last projectile 210 and the last song 12; each reader returns
    // one above that.
    EXPECT_EQ(get_next_line_number(game_, "KITLIST.2DA"), 31);
    EXPECT_EQ(get_next_line_number(game_, "PROJECTL.IDS"), 211);
    EXPECT_EQ(get_next_line_number(game_, "SONGLIST.2DA"), 13);
    EXPECT_EQ(get_next_col_number(game_, "WEAPPROF.2DA"), 5);
    {
        Capture::screen screen;
        // The reader prints the table's name and then passes the failure on, so both are checked.
        // The inner blocks give each reader a captured screen of its own.
        EXPECT_THROW(get_next_col_number(game_, "WEIRD.2DA"), Util::Failure);
        EXPECT_NE(screen.text().find("ERROR: cannot find col numbers in WEIRD.2DA\n"),
                  std::string::npos);
    }
    {
        Capture::screen screen;
        EXPECT_THROW(get_next_line_number(game_, "NOPE.2DA"), Util::Error);
        EXPECT_NE(screen.text().find("ERROR: cannot find line numbers in NOPE.2DA\n"),
                  std::string::npos);
    }
}

TEST_F(Kits, table_symbols_are_found_by_their_row_word) {
    // The opposite lookup to get_next_line_number: it returns the number of the row that holds the
    // word, so STALKER gives 30 where the next free row is 31. A word without a row is an error.
    EXPECT_EQ(table_symbol_number(game_, "KITLIST.2DA", "STALKER"), 30);
    EXPECT_EQ(table_symbol_number(game_, "PROJECTL.IDS", "fireball"), 210);
    EXPECT_THROW(table_symbol_number(game_, "KITLIST.2DA", "NOSUCHKIT"), Util::Error);
}

TEST_F(Kits, spell_slots_skip_names_taken_in_archives_and_override) {
    // The name is SP, the two type letters, the level and the slot with two digits, so slot 7 is
    // written 07.
    EXPECT_EQ(spell_file_name("WI", 3, 7), "SPWI307.SPL");
    EXPECT_EQ(spell_file_name("PR", 0, 12), "SPPR012.SPL");
    // SPWI101 is archived, SPWI102 in override; the empty SPWI103 is free.
    EXPECT_EQ(try_it(game_, "WI", 1, 1), 3);
    EXPECT_EQ(try_it(game_, "WI", 2, 1), 1);
    // Fills all 99 two-digit slots of one type and level, so that the search has nowhere left to
    // go.
    for (int n = 1; n < 100; ++n) {
        write("override/" + spell_file_name("CL", 9, n), "SPL V1  ");
    }
    // The files were written past the resolver, so it has to look at the folder again before the
    // search can see them.
    paths_.forget();
    try {
        try_it(game_, "CL", 9, 1);
        // Without this line the test would pass when no exception comes, as the check of the
        // message sits in the handler.
        ADD_FAILURE() << "no failure";
    } catch (const Util::Failure& e) {
        EXPECT_EQ(e.printable(), "Failure(\"Couldn't find space for the spell.\")");
    }
}

TEST_F(Kits, add_spell_checks_type_before_level) {
    Capture::screen quiet;
    // Builds the action with literal type and level and without patches, so that each line below
    // varies those two values alone.
    auto spell = [](const char* type, const char* level) {
        return Act::ADD_SPELL{
            "mymod/spell.spl", pe_literal(type), pe_literal(level), "WIZ_NEW", {}, {}};
    };
    // Type and level are both out of range here, and the message names the type, so the type is
    // checked first. The later cases break one limit at a time.
    EXPECT_EQ(failure(spell("0", "10")),
              "Failure(\"ADD_SPELL with spell type not in 1-4 range.\")");
    EXPECT_EQ(failure(spell("5", "1")), "Failure(\"ADD_SPELL with spell type not in 1-4 range.\")");
    EXPECT_EQ(failure(spell("2", "10")),
              "Failure(\"ADD_SPELL with level outside the 0-9 range.\")");
    EXPECT_EQ(failure(spell("4", "-1")),
              "Failure(\"ADD_SPELL with level outside the 0-9 range.\")");
    EXPECT_EQ(Util::exit_status(), 1);
    // The name is bound to a number on success; after these refusals it must not exist.
    EXPECT_EQ(value("WIZ_NEW"), "(unset)");
}

TEST_F(Kits, add_spell_builds_the_table_line_and_the_copy_with_its_patches) {
    const tp_actions parsed = parse_actions(
        "ADD_SPELL ~mymod/%s%.spl~ 2 1 ~%n%~ WRITE_LONG 0x34 1 BUT_ONLY_IF_IT_CHANGES");
    // The parsed action supplies the patches and BUT_ONLY_IF_IT_CHANGES. The source path and the
    // name are passed separately, already substituted, so %s% and %n% must not show up in the
    // result.
    const auto& a = std::get<Act::ADD_SPELL>(*parsed.at(0));
    // The number joins type, level and slot: type 2, level 1 and slot 03 give 2103, for the file
    // SPWI103. The patches of ADD_SPELL move to the COPY it builds.
    expect_same(add_spell_actions(a, "mymod/spell.spl", "WIZ_NEW", 2103, "SPWI103.SPL"),
                parse_actions("APPEND ~SPELL.IDS~ ~2103 WIZ_NEW~ "
                              "COPY ~mymod/spell.spl~ ~override/SPWI103.SPL~ WRITE_LONG 0x34 1 "
                              "BUT_ONLY_IF_IT_CHANGES"));
}

TEST_F(Kits, add_spell_takes_the_first_free_slot_and_binds_its_number) {
    Capture::screen screen;
    the_run_.vars.set_string("s", "spell");
    const tp_action a =
        Act::ADD_SPELL{"mymod/%s%.spl", pe_literal("2"), pe_literal("1"), "WIZ_NEW", {}, {}};
    // Slots 01 and 02 are taken, by an archive and by override, so the spell becomes SPWI103. The
    // variable gets the same number as the line in SPELL.IDS, 2103.
    run(a);
    EXPECT_NE(file("override/SPELL.IDS").find("2103 WIZ_NEW"), std::string::npos);
    EXPECT_EQ(file("override/SPWI103.SPL"), file("mymod/spell.spl"));
    EXPECT_EQ(value("WIZ_NEW"), "2103");
    EXPECT_NE(screen.text().find("Adding spell WIZ_NEW\n"), std::string::npos);
    EXPECT_NE(screen.text().find("Added spell WIZ_NEW\n"), std::string::npos);
}

TEST_F(Kits, projectiles_and_music_build_a_table_line_and_a_copy) {
    // The table line holds the number and the file's name without its extension, while the copy
    // keeps the full name.
    expect_same(add_projectile_actions("mymod/foo.pro", "foo", 211),
                parse_actions("APPEND ~PROJECTL.IDS~ ~211 foo~ "
                              "COPY ~mymod/foo.pro~ ~override/foo.pro~"));
    // The music goes to the game's music folder, not override.
    expect_same(add_music_actions("MyTheme", "mymod\\music\\MyTheme.mus", 13),
                parse_actions("APPEND ~SONGLIST.2DA~ ~13 MyTheme MyTheme.mus~ "
                              "COPY ~mymod\\music\\MyTheme.mus~ ~music/MyTheme.mus~"));
}

TEST_F(Kits, add_projectile_binds_one_above_its_table_number) {
    Capture::screen screen;
    run(Act::ADD_PROJECTILE{"mymod/foo.pro"});
    EXPECT_NE(file("override/PROJECTL.IDS").find("211 foo"), std::string::npos);
    EXPECT_EQ(file("override/foo.pro"), file("mymod/foo.pro"));
    // The table line has 211, but the variable is bound to 212. ADD_MUSIC differs here: its
    // variable equals the row number.
    EXPECT_EQ(value("foo"), "212");
    EXPECT_NE(screen.text().find("Added projectile file mymod/foo.pro\n"), std::string::npos);
}

TEST_F(Kits, a_projectile_file_without_extension_fails_before_anything_is_written) {
    Capture::screen quiet;
    // Compared again after the failure: the missing extension has to be noticed before the line is
    // appended, or the table would list a projectile whose file was not copied.
    const std::string before = file("override/PROJECTL.IDS");
    EXPECT_EQ(failure(Act::ADD_PROJECTILE{"mymod/foo"}), "Not_found");
    EXPECT_EQ(file("override/PROJECTL.IDS"), before);
}

TEST_F(Kits, the_present_test_looks_for_a_line_starting_with_the_word) {
    // The word has to be the whole first word of a line. STALK is just part of one and "line"
    // stands second, so neither counts, while the first line of the file does. A missing file
    // gives false and not a failure.
    write("override/marks.txt", "first line\nSTALKER 30\nSTALKERS 2\n");
    paths_.forget();
    const eval_env env{the_run_.session.engine.eval, the_run_.ids, the_run_.vars};
    EXPECT_TRUE(already_present(the_run_.strings, game_, env, "override/marks.txt", "STALKER"));
    EXPECT_TRUE(already_present(the_run_.strings, game_, env, "override/marks.txt", "first"));
    EXPECT_FALSE(already_present(the_run_.strings, game_, env, "override/marks.txt", "STALK"));
    EXPECT_FALSE(already_present(the_run_.strings, game_, env, "override/marks.txt", "line"));
    EXPECT_FALSE(already_present(the_run_.strings, game_, env, "override/missing.txt", "STALKER"));
}

TEST_F(Kits, a_kit_already_listed_is_skipped_and_bound_to_its_row) {
    // The kit's real row starts with its number, 30, which the test for a present kit does not
    // match. The added line starts with the name itself, and that is what makes ADD_KIT skip.
    std::string kitlist = file("override/KITLIST.2DA") + "STALKER marks the kit as present\r\n";
    write("override/KITLIST.2DA", kitlist);
    paths_.forget();
    Capture::screen screen;
    tp_add_kit k;
    k.kit_name = "STALKER";
    k.kit_clab = "mymod/clabst.2da";
    // Skipping is a success, so a mod that repeats the kit goes on with its other actions. The
    // name is still bound, to the existing row 30.
    EXPECT_EQ(failure(Act::ADD_KIT{k}), "");
    EXPECT_EQ(value("STALKER"), "30");
    EXPECT_EQ(screen.text(),
              "Adding STALKER Kit ...\n\n\nERROR: Kit [STALKER] already present! Skipping!\n\n");
    // Equal bytes show that the skip came before any table was written.
    EXPECT_EQ(file("override/KITLIST.2DA"), kitlist);
}

TEST_F(Kits, a_kit_whose_clab_file_has_no_extension_fails_before_its_texts_are_numbered) {
    Capture::screen quiet;
    tp_add_kit k;
    k.kit_name = "MYKIT";
    k.kit_clab = "mymod/kits/clab";
    k.kit_lower = Dlg::Local_string{Tlk::lse{"my kit", "", "my kit", ""}};
    k.kit_mixed = k.kit_lower;
    k.kit_help = k.kit_lower;
    EXPECT_EQ(failure(Act::ADD_KIT{k}), "Not_found");
    // The failure came before the kit's texts were queued, so a kit that cannot be installed adds
    // no strings to the game.
    EXPECT_TRUE(the_run_.strings.strings_to_add.empty());
}

TEST(KitActions, first_pass_fills_every_table_from_the_plan) {
    tp_add_kit k;
    k.kit_name = "MYKIT";
    k.kit_clasweap = "MYKIT 1 1 1";
    k.kit_weapprof = "0 1 2 3";
    k.kit_abclasrq = "MYKIT 9 0 0 0 0 0";
    k.kit_abclsmod = "MYKIT 0 0 0 0 0 0";
    k.kit_abdcdsrq = "MYKIT 0 0";
    k.kit_abdcscrq = "MYKIT 1 1";
    k.kit_dualclas = "MYKIT 0 1 0";
    k.kit_alignmnt = "MYKIT 1 1 1";
    k.kit_clab = "mymod/kits/abc.2da";
    // The list is split at blanks and tabs, and those at either end add no empty names. The same
    // table may be named twice.
    k.kit_tables = " T1\tT1 ";
    k.kit_kitlist_tail = "0x4000 4";
    k.kit_25stweap = {"", "1", "2"};
    k.kit_luabbr = "Ftr";
    // The plan is worked out from numbers passed in: row 31 for the kit, 4 for the columns of
    // WEAPPROF.2DA, 10 to 12 for its three texts, and one row number for each name in kit_tables.
    // No game is needed, so the actions can be checked by themselves.
    const kit_plan plan = make_kit_plan(k, 31, 4, 10, 11, 12, {5, 5});
    EXPECT_EQ(plan.clab_file, "ABC.2DA");
    // The line is the row number, the kit name, the three text numbers, the clab name without its
    // extension, the column number 4 and then kit_kitlist_tail.
    EXPECT_EQ(plan.kitlist_line, "31  MYKIT 10 11 12 ABC 4 0x4000 4");

    // Reads the first word of the header line and writes it back twice, separated by a blank. The
    // blanking pass can then remove the first copy, so that the column names start with blanks
    // again.
    const std::string header_patch =
        "PATCH_IF %SOURCE_SIZE% > 0 THEN BEGIN READ_2DA_ENTRY 2 0 0 VAR "
        "SET_2DA_ENTRY 2 0 0 ~%VAR% %VAR%~ SET qj#kit_this_is_a_temp_var = 0 "
        "SET_2DA_ENTRIES_NOW qj#kit_this_is_a_temp_var 0 END ";
    auto with = [](std::string text, const std::string& var) {
        // Replaces VAR until none is left. This ends because the names put in do not contain VAR
        // in capitals; the lower-case _var in the patch text is not touched.
        for (std::size_t at; (at = text.find("VAR")) != std::string::npos;) {
            text.replace(at, 3, var);
        }
        return text;
    };
    // The KIT.IDS number is 0x4000 from the tail plus the row number: 31 is 0x1f, which gives
    // 0x401f. Both names in kit_tables lead to an APPEND of the row number 5 and the kit number
    // 31.
    tp_actions expected = parse_actions(
        "APPEND ~CLASWEAP.2DA~ ~MYKIT 1 1 1~ "
        "APPEND_COL ~WEAPPROF.2DA~ ~0 1 2 3~ 2 "
        "APPEND ~ABCLASRQ.2DA~ ~MYKIT 9 0 0 0 0 0~ "
        "APPEND ~ABDCDSRQ.2DA~ ~MYKIT 0 0~ "
        "APPEND ~ABDCSCRQ.2DA~ ~MYKIT 1 1~ "
        "APPEND ~ALIGNMNT.2DA~ ~MYKIT 1 1 1~ "
        "COPY ~mymod/kits/abc.2da~ ~override/ABC.2DA~ "
        "APPEND ~KITLIST.2DA~ ~31  MYKIT 10 11 12 ABC 4 0x4000 4~ "
        "APPEND ~LUABBR.2DA~ ~MYKIT     Ftr~ "
        "APPEND ~KIT.IDS~ ~0x401f MYKIT~ "
        "APPEND ~ABCLSMOD.2DA~ ~MYKIT 0 0 0 0 0 0~ "
        "APPEND ~DUALCLAS.2DA~ ~MYKIT 0 1 0~ "
        "COPY_EXISTING ~weapprof.2da~ ~override~ " +
        with(header_patch, "qj#kit_temp2") + "COPY_EXISTING ~25stweap.2da~ ~override~ " +
        with(header_patch, "qj#kit_temp2") + "COPY_EXISTING ~kitlist.2da~ ~override~ " +
        with(header_patch, "qj#kit_temp2a") + "APPEND ~T1.2DA~ ~5  31~ APPEND ~T1.2DA~ ~5  31~");
    // SET_COL has no TP2 syntax: the empty items fill the two lines above the
    // column headers, the kit name the header line.
    expected.insert(expected.begin() + 9,
                    Act::SET_COL{"25STWEAP.2DA", {"", "", "MYKIT", "", "1", "2"}, 5});
    expect_same(add_kit_actions(k, plan), expected);
}

TEST(KitActions, second_pass_blanks_the_doubled_header_words) {
    // The three arguments are the widths of the blanks for WEAPPROF, 25STWEAP and KITLIST in turn,
    // here 3, 1 and 7. The pattern is tied to the start of a line and takes the word from the
    // variable that the first pass filled.
    expect_same(add_kit_blank_headers(3, 1, 7),
                parse_actions("COPY_EXISTING ~weapprof.2da~ ~override~ "
                              "PATCH_IF %SOURCE_SIZE% > 0 THEN BEGIN "
                              "REPLACE_TEXTUALLY ~^%qj#kit_temp2%~ ~   ~ END "
                              "COPY_EXISTING ~25stweap.2da~ ~override~ "
                              "PATCH_IF %SOURCE_SIZE% > 0 THEN BEGIN "
                              "REPLACE_TEXTUALLY ~^%qj#kit_temp2%~ ~ ~ END "
                              "COPY_EXISTING ~kitlist.2da~ ~override~ "
                              "PATCH_IF %SOURCE_SIZE% > 0 THEN BEGIN "
                              "REPLACE_TEXTUALLY ~^%qj#kit_temp2a%~ ~       ~ END"));
}

TEST_F(Kits, archive_file_list_takes_matching_regular_files_newest_first) {
    const std::vector<std::string> files =
        biff_file_list(paths_, {{"mymod/biff", std::nullopt, "s.*\\.itm"},
                                {"mymod/biff", true, "FIRE.SPL"},
                                {"mymod/biff", false, "hield"}});
    ASSERT_EQ(files.size(), 3u);
    // The exact name of the second set was found last.
    EXPECT_EQ(files[0], "MYMOD/BIFF/FIRE.SPL");
    // The order within one set depends on the folder listing, so the two items are sorted first.
    // Names come back in upper case, with their folder.
    std::vector<std::string> items(files.begin() + 1, files.end());
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"MYMOD/BIFF/SHIELD.ITM", "MYMOD/BIFF/SWORD.ITM"}));
    // The folder is found whatever the letter case it is written in.
    EXPECT_EQ(biff_file_list(paths_, {{"MyMod/Biff", true, "FIRE.SPL"}}),
              (std::vector<std::string>{"MYMOD/BIFF/FIRE.SPL"}));
    EXPECT_THROW(biff_file_list(paths_, {{"mymod/none", std::nullopt, ".*"}}), Util::Error);
}

TEST_F(Kits, make_biff_writes_the_archive_and_replaces_the_key_with_a_backup) {
    // Read before the action, because the KEY file is replaced in place; both the backup and the
    // restored file are compared with it.
    const std::string old_key = file("chitin.key");
    component_.open_backup("bak", 4, paths_);
    {
        Capture::screen quiet;
        EXPECT_EQ(failure(Act::MAKE_BIFF{"mybif",
                                         {{"mymod/biff", std::nullopt, ".*\\.itm"},
                                          {"mymod/biff", std::nullopt, "readme"}}}),
                  "");
    }
    // Closed before UNINSTALL.4 is read and before the backup is restored, so that the record is
    // complete on disk.
    component_.close_backup();
    EXPECT_TRUE(game_.key_mod);
    EXPECT_TRUE(fs::is_regular_file("data/mybif.bif"));
    EXPECT_EQ(file("bak/4/chitin.key"), old_key);
    // The archive is a new file with no earlier content to back up, so the record has to name it
    // for the uninstall to remove it.
    EXPECT_NE(file("bak/4/UNINSTALL.4").find("data/mybif.bif"), std::string::npos);
    // The game goes on with the KEY on disk: old and new resources are found.
    {
        Capture::screen quiet;
        const Key::key on_disk = Key::load_key("chitin.key", file("chitin.key"));
        EXPECT_EQ(on_disk.biffs.size(), game_.key.biffs.size());
        EXPECT_EQ(on_disk.resources.size(), game_.key.resources.size());
    }
    // The game started with one archive, and the new one makes two. Archives loaded earlier are
    // forgotten, as the next line checks, so lookups start again from the new KEY.
    ASSERT_EQ(game_.key.biffs.size(), 2u);
    EXPECT_TRUE(game_.loaded_biffs.empty());
    Capture::screen quiet;
    EXPECT_EQ(Load::load_resource("test", game_, false, "SWORD", "ITM").contents,
              file("mymod/biff/SWORD.ITM"));
    EXPECT_EQ(Load::load_resource("test", game_, false, "shield", "itm").contents,
              file("mymod/biff/shield.itm"));
    // A resource of the first archive is still found, so the new KEY extends the old one and does
    // not replace its entries.
    EXPECT_EQ(Load::load_resource("test", game_, false, "SPWI101", "SPL").contents.substr(0, 8),
              "SPL V1  ");
    EXPECT_FALSE(Key::has_resource(game_.key, "INNER", "ITM"));

    // Uninstalling puts the old KEY back and removes the archive.
    Tp::restore_backup_folder(paths_, "bak/4", "SETUP-T.TP2", 4);
    EXPECT_EQ(file("chitin.key"), old_key);
    EXPECT_FALSE(fs::exists("data/mybif.bif"));
}

TEST_F(Kits, make_biff_of_no_matching_file_writes_nothing) {
    const std::string old_key = file("chitin.key");
    Capture::screen quiet;
    // An empty selection is no failure: the action ends without an archive and leaves the KEY as
    // it was. A folder that does not exist is a failure, as the last check shows.
    EXPECT_EQ(failure(Act::MAKE_BIFF{"empty", {{"mymod/biff", std::nullopt, "nothing"}}}), "");
    EXPECT_FALSE(fs::exists("data/empty.bif"));
    EXPECT_EQ(file("chitin.key"), old_key);
    EXPECT_EQ(game_.key.biffs.size(), 1u);
    EXPECT_NE(failure(Act::MAKE_BIFF{"gone", {{"no/such/folder", std::nullopt, ".*"}}}), "");
}

TEST_F(Kits, add_music_copies_into_the_music_folder_and_binds_its_row) {
    Capture::screen screen;
    // The last song row is 12, so this one gets 13, in the table line and in the variable alike.
    // The file goes to the music folder, where the table line names it without a path.
    run(Act::ADD_MUSIC{"MyTheme", "mymod/music/MyTheme.mus"});
    EXPECT_NE(file("override/SONGLIST.2DA").find("13 MyTheme MyTheme.mus"), std::string::npos);
    EXPECT_EQ(file("music/MyTheme.mus"), file("mymod/music/MyTheme.mus"));
    EXPECT_FALSE(fs::exists("override/MyTheme.mus"));
    EXPECT_EQ(value("MyTheme"), "13");
    EXPECT_NE(screen.text().find("Added MyTheme Music\n"), std::string::npos);
}

TEST_F(Kits, add_kit_numbers_its_rows_before_the_tables_change) {
    tp_add_kit k;
    k.kit_name = "MYKIT";
    k.kit_clasweap = "MYKIT 1 1";
    k.kit_weapprof = "1 2 3 4";
    k.kit_abclasrq = "MYKIT 9";
    k.kit_abclsmod = "MYKIT 0";
    k.kit_abdcdsrq = "MYKIT 0";
    k.kit_abdcscrq = "MYKIT 0";
    k.kit_dualclas = "MYKIT 1";
    k.kit_alignmnt = "MYKIT 1";
    k.kit_clab = "mymod/kits/abc.2da";
    // Named twice on purpose. Both rows are numbered before the first append, so each gets 5;
    // numbering them one after the other would give 5 and 6.
    k.kit_tables = "T1 T1";
    k.kit_lower = Dlg::Local_string{Tlk::lse{"Stalker", "", "Stalker", ""}};
    k.kit_mixed = Dlg::Local_string{Tlk::lse{"My kit", "", "My kit", ""}};
    k.kit_help = Dlg::Local_string{Tlk::lse{"My kit's help", "", "My kit's help", ""}};
    k.kit_kitlist_tail = "0x4000 4";
    k.kit_25stweap = {};
    k.kit_luabbr = "Ftr";
    Capture::screen screen;
    // A copy of the whole override folder in memory, taken before the backup is opened, so that
    // the end of the test can show that the uninstall undoes everything.
    const std::map<std::string, std::string> before = tree("override");
    component_.open_backup("bak", 3, paths_);
    run(Act::ADD_KIT{k});
    component_.close_backup();
    // "Stalker" is string 1 of the game; the two new texts come after it.
    // The header passes rewrite the table with aligned cells.
    EXPECT_NE(squeezed(file("override/KITLIST.2DA")).find("\n31 MYKIT 1 2 3 ABC 5 0x4000 4 \n"),
              std::string::npos);
    // The tail's 0x4000 plus row 31, which is 0x1f. The row number itself is the one above
    // STALKER's 30.
    EXPECT_NE(file("override/KIT.IDS").find("0x401f MYKIT"), std::string::npos);
    EXPECT_EQ(file("override/ABC.2DA"), file("mymod/kits/abc.2da"));
    const std::string t1 = file("override/T1.2DA");
    // The second search starts one character behind the first hit, so it needs another line and
    // cannot find the same one again.
    const std::size_t first = t1.find("5  31");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(t1.find("5  31", first + 1), std::string::npos);
    // The header lines were found by their doubled first word and now begin
    // with blanks of its width.
    EXPECT_EQ(value("qj#kit_temp2"), "ID");
    EXPECT_EQ(value("qj#kit_temp2a"), "ROWNAME");
    // The doubled ID has lost its first copy, and one ID remains behind the blanks. The 1 at the
    // end of the header line is the first item of kit_weapprof, which lands there as the new
    // column's heading.
    EXPECT_NE(squeezed(file("override/WEAPPROF.2DA")).find("* \n ID A B C D 1 \nLS 89 "),
              std::string::npos);
    EXPECT_NE(squeezed(file("override/KITLIST.2DA")).find("* \n ROWNAME LOWER "),
              std::string::npos);
    EXPECT_EQ(file("override/LUABBR.2DA"), "\r\nMYKIT     Ftr\r\n");
    EXPECT_EQ(value("MYKIT"), "31");
    EXPECT_TRUE(game_.ok_missing_list.empty());
    EXPECT_NE(screen.text().find("Added MYKIT Kit\n"), std::string::npos);

    // Every table the kit touched, and every file it created, was backed up.
    Tp::restore_backup_folder(paths_, "bak/3", "SETUP-T.TP2", 3);
    // Compares names and bytes, so a table left changed and a new file left behind would both
    // show.
    EXPECT_EQ(tree("override"), before);
}

namespace {

// A kit with the shortest rows that still touch each table. Its three texts are the same string,
// as the test using it looks at the header lines and not at the texts.
tp_add_kit small_kit() {
    tp_add_kit k;
    k.kit_name = "MYKIT";
    // Goes through the addresses of the fields so that one loop can assign to all seven; a list of
    // the strings themselves would hold copies.
    for (std::string* s : {&k.kit_clasweap, &k.kit_abclasrq, &k.kit_abclsmod, &k.kit_abdcdsrq,
                           &k.kit_abdcscrq, &k.kit_dualclas, &k.kit_alignmnt}) {
        *s = "MYKIT 1";
    }
    k.kit_weapprof = "1 2 3 4";
    k.kit_clab = "mymod/kits/abc.2da";
    k.kit_lower = Dlg::Local_string{Tlk::lse{"My kit", "", "My kit", ""}};
    k.kit_mixed = k.kit_lower;
    k.kit_help = k.kit_lower;
    k.kit_kitlist_tail = "0x4000 4";
    // One value for each data row of the three-row table that the next test writes.
    k.kit_25stweap = {"1", "2", "3"};
    k.kit_luabbr = "Ftr";
    return k;
}

}  // namespace

TEST_F(Kits, each_weapon_table_loses_its_own_doubled_header_word) {
    // A first header word other than WEAPPROF.2DA's.
    write("override/25STWEAP.2DA", "2DA V1.0\r\n*\r\n  BOW SLING\r\nA 1 2\r\nB 3 4\r\nC 5 6\r\n");
    Capture::screen screen;
    // The two weapon tables share one variable for their header word. Here they start with ID and
    // BOW, so each table has to be read and blanked before the next one is read; otherwise the
    // word of one would be looked for in the other.
    run(Act::ADD_KIT{small_kit()});
    EXPECT_NE(squeezed(file("override/WEAPPROF.2DA")).find("* \n ID A B C D 1 \nLS 89 "),
              std::string::npos)
        << file("override/WEAPPROF.2DA");
    // The kit's name ends the header line and its values follow in row order: row A had 1 2 and
    // receives the first item, 1. BOW stands once, as its doubled copy was blanked.
    EXPECT_NE(squeezed(file("override/25STWEAP.2DA")).find("* \n BOW SLING MYKIT \nA 1 2 1 \n"),
              std::string::npos)
        << file("override/25STWEAP.2DA");
    // The variable is left with the word read last, as a single pass leaves it.
    EXPECT_EQ(value("qj#kit_temp2"), "BOW");
}
