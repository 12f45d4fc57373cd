// COMPILE, EXTEND, APPEND, APPEND_COL and SET_COL run from TP2 text on a copy
// of a small game the Python fixture writer made from the file layouts, with
// the real readers and compilers of TRA, D, BAF and BCS files.
#include "tp2/install/action_compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogues/dc_compile.h"
#include "dialogues/dlexer.h"
#include "dialogues/dparser.h"
#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs_ids.h"
#include "scripts/bcs_options.h"
#include "scripts/bcsparser.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"
#include "support/temp_cwd.h"
#include "tp2/install/component_run.h"
#include "tp2/install/session_fixture.h"
#include "tp2/install/tp_options.h"
#include "tp2/language/tparser.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace fs = std::filesystem;

namespace {

using namespace Tp;

// Runs TP2 actions that compile dialogues and scripts or edit tables, then checks what they left
// in override, in the log and on the screen. A test writes its input files, passes TP2 text to
// run, which parses and executes it on a copied game, and gets back the failure as text or an
// empty string. The files go through one resolver, whose index of names must keep up with the
// disk. Strings, variables and script symbols belong to the fixture's session, so a second action
// in a test sees what the first one left there.
void write(Case_ins::resolver& paths, const std::string& path, const std::string& bytes) {
    // Folders made through the program, so its index of names sees them.
    const fs::path p(path);
    if (p.has_parent_path()) {
        Util::recursive_mkdir(paths, p.parent_path().string(), 0777);
    }
    Util::write_file_atomically(paths, path, bytes);
}

std::string read(Case_ins::resolver& paths, const std::string& path) {
    return Util::read_whole_file(paths, path);
}

// The extension, in any case, picks the parser. BAF source needs the game and the symbol tables to
// turn names into numbers; compiled scripts are read without them.
Bcs::script parse_script(Load::game& game, Bcs::ids_cache& ids, const std::string& name,
                         const std::string& text) {
    auto lb = Util::lex_init_from_string(name, text);
    Util::context_guard adopted;
    if (Util::uppercase(Util::split(name).second) == "BAF") {
        return Bafparser::baf_file(game, ids, *lb, {});
    }
    return Bcsparser::bcs_file(*lb);
}

// The text @n stands for now, or "-" when it stands for nothing.
std::string trans(const Dc::strings& strings, long long n) {
    try {
        const Dlg::tlk_string& t = strings.translation_of(n, false);
        // Expects a text already resolved: std::get throws if the table holds another kind of
        // string.
        return std::string(std::get<Dlg::Local_string>(t).lse.male());
    } catch (const Util::Not_found&) {
        return "-";
    }
}

// A text read after an action, as the installer reads the next TP2 file:
// COMPILE resolves texts only while it reads its own files.
bool stays_a_translation_number() {
    auto lb = Util::lex_init_from_string("later.tpp", "SAY 0 @1");
    Util::context_guard adopted;
    const tp_patches p = Tparser::tpp_file(*lb);
    // An @1 that was looked up would no longer be held as a Trans_string.
    return std::holds_alternative<Dlg::Trans_string>(p.at(0).get_if<Pat::SAY>()->text);
}

// Gives each test its own copy of the fixture game in a temporary folder, loaded with the real
// readers. Changes made by an action therefore touch neither the next test nor the writer's
// folder, which the whole process shares.
class Compile_actions : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        fs::copy(fs::path(Pyfix::of("tp2/install/compile_fixtures.py").path()) / "game", ".",
                 fs::copy_options::recursive);
        // The copy was made behind the resolver's back, so whatever it knows of the folder has to
        // be dropped before the game is loaded through it.
        paths_.forget();
        Capture::screen quiet;
        game_ = Load::load_game(paths_, {.game_paths = {"."}});
        // Opened after the load, so that the log checked by the tests begins with their own
        // actions.
        Util::init_log("test.log", false);
    }
    void TearDown() override {
        // Done here because cwd_ is declared after game_ and so is destroyed first: the archives
        // are closed while their folder still exists.
        Load::close_biffs(game_);
        Support::fresh_run::TearDown();
    }

    Load::game& game() { return game_; }
    // The game's files are found with the test's own resolver.
    Case_ins::resolver paths_;
    // A stand-by value that SetUp replaces with the loaded game. It is built from paths_, which
    // must stay above it.
    Load::game game_ = Support::game_with(paths_);

    // Runs the actions of the TP2 text; the failure's printable form, or "".
    std::string run(const std::string& text) {
        auto lb = Util::lex_init_from_string("test.tph", text);
        tp_actions actions;
        {
            // The guard's block ends before the actions run, so the context of the parsed text is
            // closed by then.
            Util::context_guard adopted;
            actions = Tparser::tph_file(*lb);
        }
        return run(actions);
    }
    // Takes actions already built, as the SET_COL test needs, and is also the second half of the
    // overload above. Util::Error is turned into text; another kind of exception, or a parse error
    // in the overload above, goes on to the test.
    std::string run(const tp_actions& actions) {
        handlers_.run_session = &the_run_.session;
        tp_run r(game(), tp_, "SETUP-TEST.TP2", handlers_);
        r.language = language_;
        r.component = component_;
        Capture::screen screen;
        std::string failure;
        try {
            process_actions(r, actions);
        } catch (const Util::Error& e) {
            failure = e.printable();
        }
        // Taken after a failure as well, so that a test can look for the error lines.
        screen_ = screen.text();
        return failure;
    }
    // The component the actions run in, when a test makes one.
    component_run* component_ = nullptr;
    std::string log() { return read(paths_, "test.log"); }
    // Searches the log of the whole test, while printed looks at the screen of the last run only.
    // A line logged by an earlier action would satisfy this check too.
    bool logged(const std::string& line) { return log().find(line) != std::string::npos; }
    bool printed(const std::string& line) { return screen_.find(line) != std::string::npos; }

    // The blocks of a written script, each named by its first trigger's number
    // and, for Global, its integer.
    std::vector<std::string> blocks(const std::string& path) {
        std::vector<std::string> names;
        for (const Bcs::condition_response& cr :
             parse_script(game(), the_run_.ids, path, read(paths_, path))) {
            // Later triggers of a block are ignored, and at(0) throws for a block with none. A
            // Global trigger with integer 1 gives "Global1"; the True() of new_block gives
            // "16419".
            const Bcs::trigger& t = cr.triggers.at(0);
            names.push_back(t.id == 0x400F ? "Global" + std::to_string(t.int1)
                                           : std::to_string(t.id));
        }
        return names;
    }

    // The male texts of the new strings of the run, in order of reference.
    std::vector<std::string> new_strings() {
        std::vector<std::string> texts;
        for (const Tlk::lse& l : strings_.strings_to_add) {
            texts.push_back(l.lse_male);
        }
        return texts;
    }

    // Declared after paths_ and game_, so the folder is entered once they exist and removed before
    // they go.
    Support::temp_cwd cwd_;
    Support::session_fixture the_run_;
    // Another name for the strings of the_run_, which must be declared first.
    Dc::strings& strings_ = the_run_.strings;
    tp_handlers handlers_;
    tp_file tp_;
    const tp_lang* language_ = nullptr;
    std::string screen_;
};

const char* const new_block = "IF True() THEN RESPONSE #100 NoAction() END\n";

// The folder is given with a backslash and found all the same. One D file and one BAF file count;
// the text file and the subfolder are passed over without an error.
TEST_F(Compile_actions, folder_compiles_its_d_and_baf_files_only) {
    write(paths_, "mymod/dlg/a.d", "BEGIN ~A~\n");
    write(paths_, "mymod/dlg/b.baf", new_block);
    write(paths_, "mymod/dlg/notes.txt", "not compiled\n");
    write(paths_, "mymod/dlg/sub/c.d", "BEGIN ~C~\n");
    EXPECT_EQ(run("COMPILE ~mymod\\dlg~"), "");
    // The dialogues of the folder's D files are saved in override, those of
    // its subfolder are not compiled.
    EXPECT_TRUE(fs::exists("override/A.dlg"));
    EXPECT_FALSE(fs::exists("override/C.dlg"));
    EXPECT_TRUE(printed("Compiling 1 dialogue file and 1 script ...\n")) << screen_;
    EXPECT_TRUE(logged("Processing 1 dialogues/scripts ...\n"));
    // A script takes the name of its source file, b.baf giving b.bcs, while a dialogue is named by
    // its BEGIN.
    EXPECT_EQ(blocks("override/b.bcs"), (std::vector<std::string>{"16419"}));
    EXPECT_TRUE(stays_a_translation_number());
}

TEST_F(Compile_actions, folder_files_are_compiled_in_the_order_the_folder_lists_them) {
    for (const char* f : {"c", "a", "e", "b", "d"}) {
        write(paths_, std::string("mymod/dlg/") + f + ".d",
              std::string("BEGIN ~") + f + "~ IF ~~ s SAY ~new " + f + "~ IF ~~ EXIT END\n");
    }
    // A folder lists its files in no fixed order, so the expected order is read from the disk and
    // not assumed to be alphabetical.
    std::string listed;
    for (const fs::directory_entry& e : fs::directory_iterator("mymod/dlg")) {
        listed += "[mymod/dlg/" + e.path().filename().string() + "] parsed\n";
    }
    EXPECT_EQ(run("COMPILE ~mymod/dlg~"), "");
    // Each file read says so in the log, in the order they were read.
    std::string parsed;
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("] parsed") != std::string::npos) {
            parsed += line + "\n";
        }
    }
    EXPECT_EQ(parsed, listed);
    for (const char* f : {"c", "a", "e", "b", "d"}) {
        // The name after BEGIN is saved in upper case: ~c~ becomes C.dlg.
        EXPECT_TRUE(fs::exists("override/" + Util::uppercase(f) + ".dlg")) << f;
    }
    EXPECT_EQ(new_strings().size(), 5u);
}

// Empty D files are accepted and counted. With one kind of file present, the message leaves the
// other kind out.
TEST_F(Compile_actions, counts_are_worded_for_one_and_many) {
    write(paths_, "a.d", "");
    write(paths_, "b.d", "");
    EXPECT_EQ(run("COMPILE ~a.d~ ~b.d~"), "");
    EXPECT_TRUE(printed("Compiling 2 dialogue files ...\n")) << screen_;
    write(paths_, "x.baf", new_block);
    write(paths_, "y.baf", new_block);
    EXPECT_EQ(run("COMPILE ~x.baf~ ~y.baf~"), "");
    EXPECT_TRUE(printed("Compiling 2 scripts ...\n")) << screen_;
}

TEST_F(Compile_actions, evaluate_buffer_compiles_the_substituted_text) {
    write(paths_, "mymod/a.d", "BEGIN ~%MY_VAR%~\n");
    write(paths_, "top.baf",
          "IF Global(\"%MY_VAR%\",\"GLOBAL\",3) THEN RESPONSE #100 NoAction() END\n");
    the_run_.vars.set_string("MY_VAR", "BANDIT");
    write(paths_, "mymod/notes.txt", "%MY_VAR%");
    EXPECT_EQ(run("COMPILE EVALUATE_BUFFER ~mymod/a.d~ ~top.baf~ ~mymod/notes.txt~"), "");
    // Neither D nor BAF, so the file is not read into memory even though it was named in the
    // action.
    EXPECT_EQ(paths_.inlined_files().count("qj#_compile_eval_buffermymod/notes.txt"), 0u);
    // The D file compiled is the substituted text held in memory.
    EXPECT_EQ(paths_.inlined_files().at("qj#_compile_eval_buffermymod/a.d"), "BEGIN ~BANDIT~\n");
    EXPECT_TRUE(fs::exists("override/BANDIT.dlg"));
    EXPECT_FALSE(fs::exists("override/%MY_VAR%.dlg"));
    // A file outside any folder still gives its own name to the script.
    EXPECT_EQ(blocks("override/top.bcs"), (std::vector<std::string>{"Global3"}));
    // The two strings of the trigger are stored as one, the scope in front: "GLOBAL" and "BANDIT"
    // become GLOBALBANDIT.
    EXPECT_NE(read(paths_, "override/top.bcs").find("GLOBALBANDIT"), std::string::npos);
    EXPECT_FALSE(fs::exists("override/qj#_compile_eval_buffertop.bcs"));
}

// The language's folder, english, takes the place of %s in both paths. For a.d the AUTO_TRA file
// a.tra wins over the USING file; b.d has no such file and takes @1 from foo.tra. After the action
// @1 stands for nothing again.
TEST_F(Compile_actions, using_and_auto_tra_files_serve_only_their_action_and_file) {
    tp_lang english{"English", "english", {}};
    language_ = &english;
    tp_.flags.push_back(Flag::AUTO_TRA{"mymod/auto/%s"});
    // @1 is resolved as each file is read, the game loading, against the
    // tables in force for that file.
    write(paths_, "mymod/a.d", "BEGIN ~A~ IF ~~ s SAY @1 IF ~~ EXIT END\n");
    write(paths_, "mymod/b.d", "BEGIN ~B~ IF ~~ s SAY @1 IF ~~ EXIT END\n");
    write(paths_, "english/foo.tra", "@1 = ~from using~\n@2 = ~two~\n");
    write(paths_, "mymod/auto/english/a.tra", "@1 = ~from auto~\n");
    EXPECT_EQ(run("COMPILE ~mymod/a.d~ ~mymod/b.d~ USING ~%s/foo.tra~"), "");
    EXPECT_EQ(new_strings(), (std::vector<std::string>{"from auto", "from using"}));
    EXPECT_TRUE(fs::exists("override/A.dlg"));
    EXPECT_TRUE(fs::exists("override/B.dlg"));
    EXPECT_EQ(trans(strings_, 1), "-");
    // The tables pushed for the action are gone and the one at the bottom is left.
    EXPECT_EQ(strings_.trans_strings.size(), 1u);
}

TEST_F(Compile_actions, failing_file_stops_the_action_and_drops_queued_statements) {
    write(paths_, "a.d", "BEGIN ~A~\n");
    write(paths_, "broken.baf", "IF Nonsense( THEN\n");
    const std::size_t depth = strings_.trans_strings.size();
    // The order matters: a.d is read before the broken file and never.d, which does not exist,
    // comes after it. Were the action to go on, never.d would show up in the messages.
    EXPECT_NE(run("COMPILE ~a.d~ ~broken.baf~ ~never.d~"), "");
    EXPECT_TRUE(printed("ERROR: error compiling [broken.baf]: Parsing.Parse_error\n")) << screen_;
    EXPECT_TRUE(printed("ERROR: compiling [broken.baf]!\n")) << screen_;
    EXPECT_TRUE(printed("Stopping installation because of error.\n"));
    // a.d was read and queued, never.d not reached, nothing compiled.
    EXPECT_TRUE(logged("[a.d] parsed\n"));
    EXPECT_FALSE(printed("never.d")) << screen_;
    EXPECT_FALSE(fs::exists("override/A.dlg"));
    EXPECT_TRUE(stays_a_translation_number());
    // A failure must take the action's translation tables away just as a normal end does.
    EXPECT_EQ(strings_.trans_strings.size(), depth);
    EXPECT_FALSE(fs::exists("override/broken.bcs"));
    // The next COMPILE compiles its own statements only: a.d's are gone.
    write(paths_, "b.d", "BEGIN ~B~\n");
    // Queued dialogue statements outlive a single file, so a failed action has to clear them.
    // Otherwise this one would also write A.dlg.
    EXPECT_EQ(run("COMPILE ~b.d~"), "");
    EXPECT_TRUE(fs::exists("override/B.dlg"));
    EXPECT_FALSE(fs::exists("override/A.dlg"));
}

TEST_F(Compile_actions, extend_top_and_bottom_order_the_blocks) {
    write(paths_, "mymod/a.baf", new_block);
    EXPECT_EQ(run("EXTEND_TOP ~ar1000.bcs~ ~mymod\\a.baf~"), "");
    EXPECT_EQ(blocks("override/ar1000.bcs"), (std::vector<std::string>{"16419", "Global1"}));
    EXPECT_TRUE(logged("Extended script [ar1000.bcs] with [mymod/a.baf]\n"));
    EXPECT_EQ(run("EXTEND_BOTTOM ~AR2000.BCS~ ~mymod/a.baf~"), "");
    // The saved name keeps the case used in the action, here upper case.
    EXPECT_EQ(blocks("override/AR2000.BCS"), (std::vector<std::string>{"Global2", "16419"}));
    // The game's copy in override is the one extended next.
    EXPECT_EQ(run("EXTEND ~ar1000.bcs~ ~mymod/a.baf~"), "");
    EXPECT_EQ(blocks("override/ar1000.bcs"),
              (std::vector<std::string>{"16419", "Global1", "16419"}));
}

TEST_F(Compile_actions, extend_of_a_missing_script_treats_it_as_empty) {
    write(paths_, "mymod/a.baf", new_block);
    EXPECT_EQ(run("EXTEND_TOP ~x.bcs~ ~mymod/a.baf~"), "");
    EXPECT_EQ(blocks("override/x.bcs"), (std::vector<std::string>{"16419"}));
    EXPECT_TRUE(logged("[x.bcs] not found, treating as empty.\n"));
    // Leave to be missing is given for this read alone; the name must not stay on the game's list
    // and hide a later failure.
    EXPECT_TRUE(game().ok_missing_list.empty());
}

// The patches work on the BAF text before it is compiled: %ACT% becomes NoAction, which the
// replacement then turns into RandomFly. The expression finds both AR scripts in spite of their
// upper-case names and passes over KEYTAB.2DA.
TEST_F(Compile_actions, extend_regexp_patches_and_extends_every_matching_script) {
    write(paths_, "mymod/a.baf", "IF True() THEN RESPONSE #100 %ACT%() END\n");
    the_run_.vars.set_string("ACT", "NoAction");
    EXPECT_EQ(run("EXTEND_BOTTOM_REGEXP ~ar[0-9]+\\.bcs~ ~mymod/a.baf~ "
                  "EVALUATE_BUFFER REPLACE_TEXTUALLY ~NoAction~ ~RandomFly~"),
              "");
    EXPECT_EQ(blocks("override/AR1000.BCS"), (std::vector<std::string>{"Global1", "16419"}));
    EXPECT_EQ(blocks("override/AR2000.BCS"), (std::vector<std::string>{"Global2", "16419"}));
    EXPECT_FALSE(fs::exists("override/KEYTAB.2DA"));
    const Bcs::script s =
        parse_script(game(), the_run_.ids, "x.bcs", read(paths_, "override/AR2000.BCS"));
    // Block 0 is the script's own and block 1 the one added at the bottom; 85 shows that the
    // replaced action was compiled.
    EXPECT_EQ(s.at(1).responses.at(0).actions.at(0).id, 85);
}

// Unlike COMPILE, EXTEND reports a BAF file that is broken or missing and carries on: run returns
// no failure, and the script is saved with its own blocks.
TEST_F(Compile_actions, extend_with_a_bad_baf_file_adds_nothing_and_goes_on) {
    write(paths_, "mymod/bad.baf", "IF True( THEN\n");
    EXPECT_EQ(run("EXTEND_TOP ~ar1000.bcs~ ~mymod/bad.baf~"), "");
    EXPECT_EQ(blocks("override/ar1000.bcs"), (std::vector<std::string>{"Global1"}));
    EXPECT_EQ(run("EXTEND_TOP ~ar2000.bcs~ ~mymod/missing.baf~"), "");
    EXPECT_EQ(blocks("override/ar2000.bcs"), (std::vector<std::string>{"Global2"}));
    write(paths_, "mymod/a.baf", new_block);
    // The offset lies far beyond the end of this short text, so the patch fails.
    EXPECT_EQ(run("EXTEND_TOP ~ar1000.bcs~ ~mymod/a.baf~ WRITE_LONG 100000 0"), "");
    EXPECT_TRUE(
        printed("ERROR: [mymod/a.baf] -> [ar1000.bcs] Patching Failed (EXTEND_TOP/BOTTOM)\n"))
        << screen_;
}

TEST_F(Compile_actions, extend_using_tra_resolves_texts_for_this_action) {
    write(paths_, "mymod/a.baf", "IF True() THEN RESPONSE #100 NoAction() END\n");
    write(paths_, "mymod/a.tra", "@1 = ~x~\n");
    EXPECT_EQ(run("EXTEND_TOP ~ar1000.bcs~ ~mymod/a.baf~ USING ~mymod/a.tra~"), "");
    EXPECT_EQ(trans(strings_, 1), "-");
    EXPECT_EQ(strings_.trans_strings.size(), 1u);
}

TEST_F(Compile_actions, writes_go_through_the_backed_up_writer) {
    component_run component;
    // With a backup open, a write first notes the file's name and keeps the old copy, in the
    // folder of component 7.
    component.open_backup("bak", 7, paths_);
    component_ = &component;
    write(paths_, "mymod/a.baf", new_block);
    EXPECT_EQ(run("EXTEND_TOP ~ar1000.bcs~ ~mymod/a.baf~\n"
                  "APPEND ~table.2da~ ~ROW3 7 8 9~"),
              "");
    // The component is local to this test, so the fixture must not keep pointing to it. Closing
    // the backup comes before its list is read.
    component_ = nullptr;
    component.close_backup();
    EXPECT_EQ(read(paths_, "bak/7/UNINSTALL.7"), "override/ar1000.bcs\noverride/table.2da\n");
    EXPECT_TRUE(fs::exists("bak/7/table.2da"));
}

TEST_F(Compile_actions, append_adds_a_line_and_mends_the_line_breaks) {
    EXPECT_EQ(run("APPEND ~table.2da~ ~ROW3  7     8     9~"), "");
    EXPECT_EQ(read(paths_, "override/table.2da"),
              "2DA V1.0\r\n0\r\n      A     B     C\r\nROW1  1     2     3\r\nROW2  4     5     "
              "6\r\nROW3  7     8     9\r\n");
    EXPECT_TRUE(logged("Appended text to [table.2da]\n"));
}

TEST_F(Compile_actions, append_conditions_decide_and_are_logged) {
    struct row {
        const char* when;
        bool appends;
        const char* line;
    };
    // A row with no log line checks just whether the text was added. Patterns ignore case, as row2
    // finds ROW2, and IF_EVAL appends on a value other than 0. In the last row the conditions are
    // joined: ROW1 is there, but so is ROW2, and UNLESS refuses.
    const std::vector<row> rows = {
        {"IF ~row2~", true,
         "Appending [NEW 1 2 3 ...] to [table.2da] because it DOES contain [row2]"},
        {"IF ~ROW9~", false,
         "Not appending [NEW 1 2 3 ...] to [table.2da] because it does NOT contain [ROW9]"},
        {"UNLESS ~ROW1~", false,
         "Not appending [NEW 1 2 3 ...] to [table.2da] because it DOES contains [ROW1]"},
        {"UNLESS ~ROW9~", true,
         "Appending [NEW 1 2 3 ...] to [table.2da] because it does NOT contain [ROW9]"},
        {"IF_SIZE_IS 3", false, ""},
        {"IF_SIZE_IS 76", true, ""},
        {"IF_EVAL 2 - 2", false,
         "Not appending [NEW 1 2 3 ] to [table.2da] because condition evaluates to 0"},
        {"IF_EVAL 1 + 1", true,
         "Appending [NEW 1 2 3 ] to [table.2da] because condition evaluates to 2"},
        {"BUT_ONLY_IF_IT_CHANGES", true, ""},
        {"IF ~ROW1~ UNLESS ~ROW2~ IF ~ROW3~", false, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.when);
        // A row that appends changes the table, so the fixture's copy is put back before the next
        // condition is tried.
        write(paths_, "override/TABLE.2DA",
              read(paths_, fs::path(Pyfix::of("tp2/install/compile_fixtures.py").path()) /
                               "game/override/TABLE.2DA"));
        EXPECT_EQ(run(std::string("APPEND ~table.2da~ ~NEW 1 2 3 4~ ") + r.when), "");
        EXPECT_EQ(read(paths_, "override/TABLE.2DA").find("NEW 1 2 3 4") != std::string::npos,
                  r.appends);
        EXPECT_TRUE(logged(r.line));
    }
}

// Variables are replaced in the path and in the text. The blank line between a and b is dropped
// and the line ends become CR LF. A missing file is a failure here and is not created.
TEST_F(Compile_actions, append_outer_writes_a_plain_file) {
    write(paths_, "mymod/list.txt", "a\n\nb");
    the_run_.vars.set_string("WHO", "list");
    EXPECT_EQ(run("APPEND_OUTER ~mymod/%WHO%.txt~ ~c %WHO%~"), "");
    EXPECT_EQ(read(paths_, "mymod/list.txt"), "a\r\nb\r\nc list\r\n");
    EXPECT_FALSE(fs::exists("override/list.txt"));
    EXPECT_NE(run("APPEND_OUTER ~mymod/nothing.txt~ ~x~"), "");
    EXPECT_FALSE(fs::exists("mymod/nothing.txt"));
}

TEST_F(Compile_actions, append_to_an_ids_file_makes_scripts_read_it_again) {
    // Reads OBJECT.IDS into the session's symbol tables first. Without this lookup the test would
    // not show that APPEND drops the stale table.
    EXPECT_EQ(Bcs::int_of_sym(the_run_.ids, game(), "OBJECT", "Myself"), 1);
    EXPECT_EQ(run("APPEND ~object.ids~ ~7 Newcomer~"), "");
    EXPECT_EQ(Bcs::int_of_sym(the_run_.ids, game(), "OBJECT", "Newcomer"), 7);
}

TEST_F(Compile_actions, append_col_adds_an_item_per_line) {
    // Items go to lines in order, the first to line one. The $ stands for an empty item: the third
    // line gets the blank but no text.
    EXPECT_EQ(run("APPEND_COL ~table.2da~ ~a b $ c d~"), "");
    EXPECT_EQ(read(paths_, "override/table.2da"),
              "2DA V1.0 a\r\n0 b\r\n      A     B     C \r\nROW1  1     2     3 c\r\n"
              "ROW2  4     5     6 d\r\n");
    EXPECT_TRUE(logged("Appended text to [table.2da] column-wise\n"));
    // Blank items in front count towards the lines.
    EXPECT_EQ(run("APPEND_COL ~table.2da~ ~x y z~ 2"), "");
    EXPECT_EQ(read(paths_, "override/table.2da"),
              "2DA V1.0 a \r\n0 b \r\n      A     B     C  x\r\nROW1  1     2     3 c y\r\n"
              "ROW2  4     5     6 d z\r\n");
}

TEST_F(Compile_actions, append_col_refuses_a_count_that_does_not_match) {
    // One blank item and three words make four for five lines. The action fails before anything is
    // written, as a partly filled column would shift the table.
    EXPECT_EQ(run("APPEND_COL ~table.2da~ ~a b c~ 1"),
              "Failure(\"cannot append column-wise to table.2da\")");
    EXPECT_TRUE(
        printed("Cannot append column-wise because there are 5 lines in table.2da but I "
                "was only given 4 things to append\n"))
        << screen_;
    EXPECT_FALSE(fs::exists("override/table.2da") &&
                 read(paths_, "override/table.2da").find(" a") != std::string::npos);
    // Conditions come before the count.
    EXPECT_EQ(run("APPEND_COL ~table.2da~ ~a~ UNLESS ~ROW1~"), "");
    EXPECT_TRUE(logged("Not appending cols to [table.2da] because it DOES contains [ROW1]\n"));
}

TEST_F(Compile_actions, append_col_on_an_empty_table_does_nothing) {
    write(paths_, "override/empty.2da", "");
    EXPECT_EQ(run("APPEND_COL ~empty.2da~ ~a b~"), "");
    EXPECT_TRUE(logged("[empty.2da]: empty or does not exist\n"));
    EXPECT_EQ(read(paths_, "override/empty.2da"), "");
    // An empty table is left alone without a failure, but one that does not exist is a failure.
    EXPECT_NE(run("APPEND_COL ~missing.2da~ ~a b~"), "");
}

TEST_F(Compile_actions, set_col_inserts_a_cell_at_the_column) {
    write(paths_, "override/kits.2da", "2DA V1.0\r\n*\r\nA B C\r\nROW 1 2\r\nSHORT\r\n");
    // Built by hand, not parsed. Column 2 counts words from 0 with the row's name as word 0, so x
    // goes behind the 1 of "ROW 1 2". The third line has no word above the row names, so there the
    // cell goes in one place earlier, behind A. Lines too short get it at their end.
    tp_actions set = {Act::SET_COL{"kits.2da", {"s", "d", "new", "x", "y"}, 2}};
    EXPECT_EQ(run(set), "");
    // Pads cells to 20 characters, the width expected in the saved file. A longer cell would make
    // the unsigned subtraction wrap round.
    const auto cells = [](std::vector<std::string> c) {
        std::string line;
        for (const std::string& s : c) {
            line += s + std::string(20 - s.size(), ' ');
        }
        return line + "\r\n";
    };
    EXPECT_EQ(read(paths_, "override/kits.2da"),
              cells({"2DA", "V1.0", "s"}) + cells({"*", "d"}) + cells({"A", "new", "B", "C"}) +
                  cells({"ROW", "1", "x", "2"}) + cells({"SHORT", "y"}));
    EXPECT_TRUE(logged("Set text in [kits.2da] column-wise\n"));
    // One item for five lines: SET_COL refuses a wrong count as APPEND_COL does.
    tp_actions wrong = {Act::SET_COL{"kits.2da", {"a"}, 1}};
    EXPECT_EQ(run(wrong), "Failure(\"cannot set column-wise to kits.2da\")");
    EXPECT_TRUE(
        printed("Cannot set column-wise because there are 5 lines in kits.2da but I was "
                "only given 1 things to append\n"));
}

}  // namespace
