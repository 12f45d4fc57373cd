// Control flow, variables, macros, included files, messages and commands of the
// action interpreter, on a game without files; the actions are parsed from
// their TP2 text.
#include "tp2/install/action_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/capture.h"
#include "../../support/temp_cwd.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/fresh_run.h"
#include "tp2/install/action.h"
#include "tp2/install/component_run.h"
#include "tp2/install/session_fixture.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_options.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tparser.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace fs = std::filesystem;

namespace {

using namespace Tp;

// Runs the text through a lexer and tph_file, so the tests act on lists the parser really
// produces. The name test.tpa is the file name given to the lexer; nothing is read from disk for
// it.
tp_actions parse_actions(const std::string& text) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tpa", text);
    Util::context_guard adopted;
    return Tparser::tph_file(*lb);
}

// Variables are stored under their name with a percent sign on both sides, so value(vars, "a")
// looks up %a%. A missing one gives "(unset)" instead of a failure, which lets a test compare
// absence like any other value.
std::string value(const Var::store& vars, const std::string& name) {
    const std::string key = "%" + name + "%";
    return vars.is_set(key) ? vars.get_string_exact(key) : "(unset)";
}

// Holds one session for the length of a test, so later run() calls see the variables, macros,
// caches and log that earlier ones left. The tp_run on top of it can be dropped with run_.reset()
// and is built again by the_run(), which is how a test moves on to another TP2 file within the
// same session.
class Actions : public Support::fresh_run {
protected:
    // Builds the run on first use. A test can therefore fill handlers_, for example enqueue_tp2,
    // before its first run(); options changed afterwards are set on the_run().handlers instead.
    tp_run& the_run() {
        if (!run_) {
            // Must come before the constructor call, which is given handlers_; it ties the new run
            // to the session that the fixture keeps and that vars_ belongs to.
            handlers_.run_session = &the_run_.session;
            run_ = std::make_unique<tp_run>(game_, tp_, "SETUP-T.TP2", handlers_);
            run_->component = &component_;
        }
        return *run_;
    }
    // The actions of text run in order: "" or "!" and the failure that ended
    // them, then "|" and what was printed.
    std::string run(const std::string& text) {
        // Parsed before the screen is captured and outside the try, so a mistake in the test's TP2
        // text ends the test with an exception instead of looking like a failure of the actions.
        // Files included while the actions run are parsed later, inside the capture.
        const tp_actions actions = parse_actions(text);
        Capture::screen screen;
        std::string r;
        try {
            process_actions(the_run(), actions);
        } catch (const Util::Error& e) {
            // A Util::Error becomes text, so a test can pin the failure and the messages around it
            // in a single comparison. Exceptions of other types are not caught here and fail the
            // test.
            r = "!" + e.printable();
        }
        return r + "|" + screen.text();
    }

    // The game's files are found with the test's own resolver.
    Case_ins::resolver paths_;
    // Built from paths_, so it has to stay below it: members are initialised in the order of their
    // declaration.
    Load::game game_ = Support::game_with(paths_);
    tp_file tp_;
    Support::session_fixture the_run_;
    // An alias into the_run_, which must be declared first. Values a test sets here are the ones
    // the actions read, and the results come back the same way.
    Var::store& vars_ = the_run_.vars;
    tp_handlers handlers_;
    // The component the actions run in: its READLN answers.
    component_run component_;
    // Declared last and so destroyed first, while the game, the TP2 file, the handlers and the
    // component it was given still exist.
    std::unique_ptr<tp_run> run_;
};

TEST_F(Actions, failure_stops_once_per_nesting_level) {
    // The failure passes two nested actions, FAIL and the ACTION_IF around it. Each adds its own
    // stopping line, while the FAILURE heading is printed once, where the failure starts. The
    // OUTER_SET behind FAIL is not reached, so after stays unset.
    EXPECT_EQ(run("ACTION_IF 1 THEN BEGIN FAIL ~no~ OUTER_SET after = 1 END"),
              "!Failure(\"no\")|FAILURE:\nno\n"
              "Stopping installation because of error.\n"
              "Stopping installation because of error.\n");
    EXPECT_EQ(Util::exit_status(), 1);
    EXPECT_EQ(value(vars_, "after"), "(unset)");
}

TEST_F(Actions, continue_skips_only_the_innermost_failing_action) {
    // With this option the failure ends at the FAIL action itself. The macro body goes on to set
    // inside, and the launch around it sees no failure, so there is one warning and the exit
    // status stays 0.
    the_run().handlers.options.install.continue_on_error = true;
    EXPECT_EQ(run("DEFINE_ACTION_MACRO m BEGIN FAIL ~bad~ OUTER_SET inside = 1 END "
                  "LAUNCH_ACTION_MACRO m OUTER_SET outside = 2"),
              "|FAILURE:\nbad\nWARNING: Continuing despite [Failure(\"bad\")]\n");
    EXPECT_EQ(value(vars_, "inside"), "1");
    EXPECT_EQ(value(vars_, "outside"), "2");
    EXPECT_EQ(Util::exit_status(), 0);
}

TEST_F(Actions, a_macro_that_launches_itself_fails_instead_of_exhausting_the_stack) {
    const std::string out =
        run("DEFINE_ACTION_MACRO m BEGIN LAUNCH_ACTION_MACRO m END "
            "LAUNCH_ACTION_MACRO m");
    // Searching backwards from position 0 can match only at the very start, so this is a test of
    // the prefix. The rest of the text is left open, and a mismatch shows just its first 200
    // characters because unwinding so many levels can print a lot.
    EXPECT_EQ(out.rfind("!Failure(\"actions nested more than 1000 deep", 0), 0u)
        << out.substr(0, 200);
    // Patches have a depth limit of their own, with its own message. The macro is launched from
    // inside OUTER_PATCH, so the recursion runs through patches and not through actions.
    const std::string patch_out =
        run("DEFINE_PATCH_MACRO p BEGIN LAUNCH_PATCH_MACRO p END "
            "OUTER_PATCH ~x~ BEGIN LAUNCH_PATCH_MACRO p END");
    EXPECT_NE(patch_out.find("patches nested more than 1000 deep"), std::string::npos)
        << patch_out.substr(0, 200);
}

TEST_F(Actions, mod_is_installed_asks_the_sessions_log_in_actions_and_patches) {
    // The log spells the file OTHER.TP2 and the actions ask for other.tp2, so letter case must not
    // matter. Component 3 is listed and 4 is not, which leaves b unset.
    the_run_.session.log.entries = {{"OTHER.TP2", 0, 3, std::nullopt, mod_status::Installed}};
    EXPECT_EQ(run("ACTION_IF MOD_IS_INSTALLED ~other.tp2~ 3 THEN BEGIN OUTER_SET a = 1 END "
                  "ACTION_IF MOD_IS_INSTALLED ~other.tp2~ 4 THEN BEGIN OUTER_SET b = 1 END "
                  "OUTER_PATCH ~x~ BEGIN SET c = MOD_IS_INSTALLED ~other.tp2~ 3 END"),
              "|");
    EXPECT_EQ(value(vars_, "a"), "1");
    EXPECT_EQ(value(vars_, "b"), "(unset)");
    // SET inside OUTER_PATCH writes to the same variables as the actions, so the result of the
    // patch expression can be read here.
    EXPECT_EQ(value(vars_, "c"), "1");
}

TEST_F(Actions, conditions_and_loops) {
    struct loop_case {
        const char* text;
        const char* variable;
        const char* expected;
    };
    // Each case checks one variable after its text has run. In the first OUTER_FOR, r starts
    // unset, so %r% stays as written and r becomes %r%0, %r%01 and then %r%012; text put in by a
    // substitution is not expanded again. In the second, the start value i = 5 is set although the
    // body does not run. OUTER_WHILE enters its last round with i = 3 and leaves i = 4 and r = 40.
    const std::vector<loop_case> cases = {
        {"ACTION_IF 0 THEN BEGIN OUTER_SET r = 1 END", "r", "(unset)"},
        {"ACTION_IF 0 THEN BEGIN OUTER_SET r = 1 END ELSE BEGIN OUTER_SET r = 2 END", "r", "2"},
        {"ACTION_IF 3 > 2 THEN BEGIN OUTER_SET r = 1 END ELSE BEGIN OUTER_SET r = 2 END", "r", "1"},
        // The step runs after the body, the condition before each iteration.
        {"OUTER_FOR (i = 0; i < 3; i += 1) BEGIN OUTER_SPRINT r ~%r%%i%~ END", "r", "%r%012"},
        {"OUTER_FOR (i = 5; i < 3; i += 1) BEGIN OUTER_SET r = 1 END", "i", "5"},
        {"OUTER_SET i = 0 OUTER_WHILE i < 4 BEGIN OUTER_SET i = i + 1 OUTER_SET r = i * 10 END",
         "r", "40"},
        {"OUTER_WHILE 0 BEGIN OUTER_SET r = 1 END", "r", "(unset)"},
        // The items are substituted once, before the first iteration.
        {"OUTER_SPRINT y ~b~ OUTER_SPRINT r ~~ ACTION_FOR_EACH x IN ~a~ ~%y%~ BEGIN "
         "OUTER_SPRINT y ~changed~ OUTER_SPRINT r ~%r%%x%~ END",
         "r", "ab"},
        {"ACTION_FOR_EACH x IN BEGIN OUTER_SET r = 1 END", "x", "(unset)"},
    };
    for (const loop_case& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases share the names r, i and x. Without the reset, a case that expects "(unset)"
        // would see the value an earlier one left.
        vars_.reset();
        EXPECT_EQ(run(c.text), "|");
        EXPECT_EQ(value(vars_, c.variable), c.expected);
    }
}

TEST_F(Actions, loops_run_their_bodies_through_the_frame) {
    // The failure stops the body's action and then OUTER_WHILE itself; the
    // patches in between carry it without a frame of their own.
    EXPECT_EQ(run("OUTER_WHILE 1 BEGIN FAIL ~x~ END"),
              "!Failure(\"x\")|FAILURE:\nx\n"
              "Stopping installation because of error.\n"
              "Stopping installation because of error.\n");
}

TEST_F(Actions, outer_patch_works_on_its_own_text) {
    vars_.set_string("t", "xyz");
    // The starting text is substituted first: with t = xyz it is axyz. Writing 65, the letter A,
    // over byte 0 gives Axyz, which is saved in out.
    EXPECT_EQ(run("OUTER_PATCH_SAVE out ~a%t%~ BEGIN WRITE_BYTE 0 65 END"), "|");
    EXPECT_EQ(value(vars_, "out"), "Axyz");
    // The variable is named as written; the saved text is substituted again.
    EXPECT_EQ(run("OUTER_PATCH_SAVE ~o%t%~ ~~ BEGIN INSERT_BYTES 0 3 WRITE_ASCII 0 ~%t%~ END"),
              "|");
    EXPECT_EQ(value(vars_, "o%t%"), "xyz");
    // Messages name the text as written, quoted.
    EXPECT_EQ(run("OUTER_PATCH ~\"%t%\"~ BEGIN WRITE_LONG 10 0 END"),
              "!Failure(\"INNER_PATCH \\\"\\\\\\\"%t%\\\\\\\"\\\": write out of bounds\")|"
              "ERROR: illegal 4-byte write (" +
                  std::string(4, '\0') +
                  ") offset 10 of 5-byte file INNER_PATCH "
                  "\"\\\"%t%\\\"\"\n"
                  "Stopping installation because of error.\n");
}

TEST_F(Actions, variables) {
    // OUTER_SET evaluates an expression and stores its number, which the two string forms then put
    // into their text. Arithmetic is 32 bits wide and wraps, so 0x7fffffff + 1 gives -2147483648.
    EXPECT_EQ(run("OUTER_SET vn = 2 + 3 "
                  "OUTER_SPRINT s ~value %vn%~ "
                  "OUTER_TEXT_SPRINT t ~text %vn%~ "
                  "OUTER_SET big = 0x7fffffff + 1"),
              "|");
    EXPECT_EQ(value(vars_, "vn"), "5");
    EXPECT_EQ(value(vars_, "s"), "value 5");
    EXPECT_EQ(value(vars_, "t"), "text 5");
    EXPECT_EQ(value(vars_, "big"), "-2147483648");
}

TEST_F(Actions, macros_bind_locals_for_their_body) {
    // The macro name is substituted at launch. While mac is unset the name stays %mac% and no such
    // macro exists, but the definition before it has already taken effect, so the next run can
    // launch m without defining it again.
    EXPECT_EQ(run("OUTER_SET v = 5 OUTER_SET w = 6 "
                  "DEFINE_ACTION_MACRO m BEGIN LOCAL_SET v = 1 LOCAL_SPRINT w ~s%v%~ "
                  "OUTER_SPRINT seen ~%v% %w%~ END "
                  "LAUNCH_ACTION_MACRO ~%mac%~"),
              "!Failure(\"Unknown Macro: -%mac%-\")|Stopping installation because of error.\n");
    vars_.set_string("mac", "m");
    EXPECT_EQ(run("LAUNCH_ACTION_MACRO ~%mac%~"), "|");
    // LOCAL_SPRINT already sees the local v = 1, hence s1 for w. The value of seen is set with
    // OUTER_SPRINT and has no local of that name, so it remains after the macro ends, while v and
    // w show their outer values again.
    EXPECT_EQ(value(vars_, "seen"), "1 s1");
    EXPECT_EQ(value(vars_, "v"), "5");
    EXPECT_EQ(value(vars_, "w"), "6");

    // OUTER_TEXT_SPRINT adds a binding above the local; the macro's end
    // removes that newest one, so the local's value stays.
    EXPECT_EQ(run("DEFINE_ACTION_MACRO m2 BEGIN LOCAL_SET v = 1 OUTER_TEXT_SPRINT v ~inner~ "
                  "OUTER_SPRINT seen ~%v%~ END LAUNCH_ACTION_MACRO m2"),
              "|");
    EXPECT_EQ(value(vars_, "seen"), "inner");
    EXPECT_EQ(value(vars_, "v"), "1");

    // A failing body does not leave its locals hiding the values they covered.
    vars_.reset();
    // The reset before this drops the extra binding of v that m2 left, so 5 is the one value that
    // m3 covers. The first 15 characters hold the failure, the separator and the start of the
    // FAILURE heading; the stopping lines are not part of this check.
    EXPECT_EQ(run("OUTER_SET v = 5 DEFINE_ACTION_MACRO m3 BEGIN LOCAL_SET v = 1 FAIL ~f~ END "
                  "LAUNCH_ACTION_MACRO m3")
                  .substr(0, 15),
              "!Failure(\"f\")|F");
    EXPECT_EQ(value(vars_, "v"), "5");
}

TEST_F(Actions, macros_outlive_their_run_and_redefinition_replaces) {
    // Defining m a second time is no error and the later body wins, so r ends as 2. Action and
    // patch macros are both defined here and launched from the next run.
    EXPECT_EQ(run("DEFINE_ACTION_MACRO m BEGIN OUTER_SET r = 1 END "
                  "DEFINE_ACTION_MACRO m BEGIN OUTER_SET r = 2 END "
                  "DEFINE_PATCH_MACRO p BEGIN WRITE_BYTE 0 66 END"),
              "|");
    run_.reset();  // the next TP2 file
    // The new tp_run finds both macros, so they are not kept in the run that defined them. The
    // patch macro writes 66, the letter B, over the single byte of ~a~.
    EXPECT_EQ(run("LAUNCH_ACTION_MACRO m OUTER_PATCH_SAVE s ~a~ BEGIN LAUNCH_PATCH_MACRO p END"),
              "|");
    EXPECT_EQ(value(vars_, "r"), "2");
    EXPECT_EQ(value(vars_, "s"), "B");
}

TEST_F(Actions, includes_are_parsed_once_until_reincluded) {
    // Each parse says so; the file changes between the runs, and an include
    // that is not parsed again runs the text first read.
    paths_.inlined_files()["lib/a.tpa"] = "OUTER_SET n = n + 1";
    vars_.set_string("d", "lib");
    // The loading and restoring lines appear when this flag is on, and they tell a cached include
    // from a parsed one. The game is given the address of a local object, so the pointer is set
    // back before the later runs.
    const Util::flags traced{.debug_vexil = true};
    game_.flags = &traced;
    // Both includes raise n by 1, from 0 to 2, but the file is parsed for the first of them alone.
    EXPECT_EQ(run("OUTER_SET n = 0 INCLUDE ~%d%/a.tpa~ ~%d%/a.tpa~"),
              "|Loading lib/a.tpa...\n[lib/a.tpa] parsed\n"
              "lib/a.tpa is already loaded, restoring the image...\n");
    game_.flags = &Load::game::no_flags;
    run_.reset();  // a later component or TP2 file: still cached
    paths_.inlined_files()["lib/a.tpa"] = "OUTER_SET n = n + 10";
    // Written here without %d%, yet still found in the cache: the entry is kept under the
    // substituted path. The old text runs, so n becomes 3 and not 12.
    EXPECT_EQ(run("INCLUDE ~lib/a.tpa~"), "|");
    EXPECT_EQ(value(vars_, "n"), "3");
    // REINCLUDE reads the changed text and replaces the cached one, which the INCLUDE after it
    // then uses. Both add 10, so n goes from 3 to 13 to 23, with one parse between them.
    EXPECT_EQ(run("REINCLUDE ~lib/a.tpa~ INCLUDE ~lib/a.tpa~"), "|[lib/a.tpa] parsed\n");
    EXPECT_EQ(value(vars_, "n"), "23");
    EXPECT_EQ(the_run_.session.installer.action_include_cache.count("lib/a.tpa"), 1u);
}

TEST_F(Actions, tra_and_inlined_files) {
    paths_.inlined_files()["lang/english/a.tra"] = "@1 = ~a~ @3 = ~a~";
    paths_.inlined_files()["b.tra"] = "@2 = ~b~";
    paths_.inlined_files()["c.tra"] = "@1 = ~c~";
    vars_.set_string("L", "english");
    // The file names are substituted and their backslashes turned into slashes before the lookup,
    // so lang\%L%\a.tra is found as lang/english/a.tra. String 1 is in both a.tra and c.tra, and
    // the file loaded last decides it.
    EXPECT_EQ(run("LOAD_TRA ~lang\\%L%\\a.tra~ ~b.tra~ LOAD_TRA ~c.tra~"),
              "|loading 2 tra files\n"
              "[lang/english/a.tra] parsed\n[lang/english/a.tra] has 2 translation strings\n"
              "[b.tra] parsed\n[b.tra] has 1 translation strings\n"
              "loading 1 tra file\n[c.tra] parsed\n[c.tra] has 1 translation strings\n");
    // Into the current table, in that order.
    EXPECT_EQ(the_run_.strings.translation_of(1, false),
              (Dlg::tlk_string{Dlg::Local_string{{"c", "", "c", ""}}}));
    EXPECT_EQ(the_run_.strings.translation_of(2, false),
              (Dlg::tlk_string{Dlg::Local_string{{"b", "", "b", ""}}}));
    // String 3 comes from a.tra alone and is still there after c.tra was loaded, so a later
    // LOAD_TRA adds to the table instead of starting a new one.
    EXPECT_EQ(the_run_.strings.translation_of(3, false),
              (Dlg::tlk_string{Dlg::Local_string{{"a", "", "a", ""}}}));

    vars_.set_string("n", "x");
    Capture::screen screen;
    // Built by hand and not parsed, as the action carries its own file text. The name goes through
    // the same substitution and slash change, so this and the next action name the same file and
    // the second text replaces the first.
    process_action(the_run(), Act::INLINED_FILE{"dir\\%n%.txt", "old"});
    process_action(the_run(), Act::INLINED_FILE{"dir/x.txt", "new"});
    EXPECT_EQ(paths_.inlined_files().at("dir/x.txt"), "new");
    EXPECT_EQ(screen.text(), "");
}

TEST_F(Actions, readln_reads_when_interactive_and_replays_oldest_first) {
    std::vector<std::string> lines = {"first", "second"};
    // Takes the place of the keyboard: each call hands out the next prepared line and removes it.
    the_run_.session.engine.read_line = [&] {
        std::string l = lines.front();
        lines.erase(lines.begin());
        return l;
    };
    EXPECT_EQ(run("ACTION_READLN a ACTION_READLN ~b~"), "|");
    EXPECT_EQ(value(vars_, "a"), "first");
    EXPECT_EQ(value(vars_, "b"), "second");
    ASSERT_EQ(component_.readln_replies.size(), 2u);
    // New answers are put at the front, so after two questions the record reads second, first. The
    // re-install pass below is given its list in the opposite order.
    EXPECT_EQ(component_.readln_replies.front().answer, "second");

    // The re-install pass: the record's replies, oldest first, as the
    // installer reads them back.
    component_.readln_replies = {{"a", "first"}, {"b", "second"}};
    the_run().interactive = false;
    // The replies were recorded for a and b but fill c and d: they are matched by their order, not
    // by the variable's name. Each one is used up, so the next ACTION_READLN finds none and fails.
    EXPECT_EQ(run("ACTION_READLN c ACTION_READLN d"), "|");
    EXPECT_EQ(value(vars_, "c"), "first");
    EXPECT_EQ(value(vars_, "d"), "second");
    EXPECT_EQ(run("ACTION_READLN e"),
              "!Failure(\"Missing READLN strings\")|Not enough backed up entries in your replies"
              "Stopping installation because of error.\n");
    EXPECT_TRUE(lines.empty());
}

TEST_F(Actions, patches_follow_the_files_interactive_flag) {
    // No line reader is set up in this test, so the value can come from the recorded reply alone.
    // It shows that a READLN inside a patch follows the run's interactive flag as the action does.
    component_.readln_replies = {{"a", "replayed"}};
    the_run().interactive = false;
    EXPECT_EQ(run("OUTER_PATCH ~~ BEGIN PATCH_READLN r END"), "|");
    EXPECT_EQ(value(vars_, "r"), "replayed");
}

TEST_F(Actions, at_exit_queues_each_command_once_and_tp2_files_for_later) {
    std::vector<std::string> queued;
    // Set before the first run(), because the_run() builds the run from handlers_ at that point.
    handlers_.enqueue_tp2 = [&](const std::string& f) { queued.push_back(f); };
    vars_.set_string("m", "mymod");
    EXPECT_EQ(run("AT_EXIT ~echo one~ AT_EXIT ~echo two~ AT_EXIT ~echo one~ "
                  "AT_EXIT ~%m%/setup-%m%.Tp2~ AT_EXIT ~VIEW %m%/readme.txt~ "
                  "AT_UNINSTALL ~echo u~ AT_INTERACTIVE_UNINSTALL ~echo iu~"),
              "|");
    // The newest command comes first. The second ~echo one~ is dropped and the first keeps its
    // place at the end. VIEW becomes xdg-open on this platform, a name ending in .Tp2 in any
    // letter case goes to enqueue_tp2, and the two uninstall actions queue nothing during an
    // install.
    EXPECT_EQ(Util::at_exit_commands(),
              (std::vector<std::string>{"xdg-open mymod/readme.txt", "echo two", "echo one"}));
    EXPECT_EQ(queued, (std::vector<std::string>{"mymod/setup-mymod.Tp2"}));

    the_run().interactive = false;
    // Without interaction, the command and the TP2 file are both passed over. Once the flag is on
    // again ~echo four~ is queued, which makes four commands in all, while the TP2 queue still
    // holds the one earlier entry.
    EXPECT_EQ(run("AT_INTERACTIVE_EXIT ~echo three~ AT_INTERACTIVE_EXIT ~b.tp2~"), "|");
    the_run().interactive = true;
    EXPECT_EQ(run("AT_INTERACTIVE_EXIT ~echo four~"), "|");
    EXPECT_EQ(Util::at_exit_commands().size(), 4u);
    EXPECT_EQ(Util::at_exit_commands().front(), "echo four");
    EXPECT_EQ(queued.size(), 1u);
}

TEST_F(Actions, at_now_runs_the_command_at_once) {
    // The commands below write files with relative names, so they get a temporary current folder.
    Support::temp_cwd cwd;
    std::vector<std::string> queued;
    handlers_.enqueue_tp2 = [&](const std::string& f) { queued.push_back(f); };
    vars_.set_string("f", "made");
    the_run().interactive = false;
    // The shell command ends with status 3, and the action still succeeds and prints nothing. The
    // interactive form is skipped because the flag is off, and a TP2 file is handed to the queue
    // instead of the shell.
    EXPECT_EQ(run("AT_INTERACTIVE_NOW ~echo x > skipped.txt~ AT_NOW ~echo x > %f%.txt; exit 3~ "
                  "AT_NOW ~other.TP2~"),
              "|");
    EXPECT_TRUE(fs::exists("made.txt"));
    EXPECT_FALSE(fs::exists("skipped.txt"));
    EXPECT_EQ(queued, (std::vector<std::string>{"other.TP2"}));
    // The folder index sees what the command made.
    EXPECT_EQ(run("AT_NOW ~echo y > late.txt~ ACTION_IF FILE_EXISTS ~late.txt~ THEN BEGIN "
                  "OUTER_SET seen = 1 END"),
              "|");
    EXPECT_EQ(value(vars_, "seen"), "1");
    the_run().interactive = true;
    EXPECT_EQ(run("AT_INTERACTIVE_NOW ~echo x > skipped.txt~"), "|");
    EXPECT_TRUE(fs::exists("skipped.txt"));
    the_run().handlers.options.install.skip_at_view = true;
    EXPECT_EQ(run("AT_NOW ~view x~ AT_EXIT ~notepad y~"), "|");
    EXPECT_EQ(Util::at_exit_commands(), (std::vector<std::string>{""}));
}

TEST_F(Actions, required_and_forbidden_files) {
    Support::temp_cwd cwd;
    fs::create_directory("sub");
    // The stream is a temporary, closed at the end of the statement, so the five bytes are on disk
    // before an action asks for the size.
    std::ofstream("sub/here.txt") << "12345";
    struct file_case {
        const char* text;
        const char* expected;
    };
    // The failure carries the path with its slashes changed, and the author's message is printed
    // in front of the stopping line. In that message %it% names an unset variable and stays as
    // written.
    const std::vector<file_case> cases = {
        {"REQUIRE_FILE ~sub\\here.txt~ ~needed~",
         "|Checking for required files ...\n[sub/here.txt] found: 5 bytes\n"},
        {"REQUIRE_FILE ~sub/gone.txt~ ~You need %it%~",
         "!Failure(\"sub/gone.txt\")|Checking for required files ...\n[sub/gone.txt] not found\n"
         "\nYou need %it%\nStopping installation because of error.\n"},
        {"FORBID_FILE ~sub/gone.txt~ ~no~",
         "|Checking for forbidden files ...\n[sub/gone.txt] not found (as desired)\n"},
        {"FORBID_FILE ~sub/here.txt~ ~Remove it~",
         "!Failure(\"sub/here.txt\")|Checking for forbidden files ...\n"
         "[sub/here.txt] found: 5 bytes\n\nRemove it\nStopping installation because of error.\n"},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(c.text), c.expected);
    }
}

TEST_F(Actions, mkdir_makes_every_folder_and_reports_failures) {
    Support::temp_cwd cwd;
    std::ofstream("file") << "x";
    vars_.set_string("d", "deep");
    // One path has a missing parent folder, one lies below a plain file and cannot be made, and
    // one is simple. The result still starts with "|", so the impossible path is reported without
    // failing the action, and ~b~ after it is made.
    const std::string r = run("MKDIR ~a\\%d%\\c~ ~file/sub~ ~b~");
    EXPECT_EQ(r.substr(0, 24), "|Creating 3 directories\n");
    EXPECT_NE(r.find("file/sub"), std::string::npos);
    EXPECT_TRUE(fs::is_directory("a/deep/c"));
    EXPECT_TRUE(fs::is_directory("b"));
    EXPECT_EQ(run("MKDIR ~one~"), "|Creating 1 directory\n");
    EXPECT_TRUE(fs::is_directory("one"));
}

TEST_F(Actions, bash_for_visits_matching_files) {
    Support::temp_cwd cwd;
    fs::create_directories("tra/sub.tra");
    for (const char* f : {"tra/a.tra", "tra/B.TRA", "tra/c.txt", "tra/x.tra.bak"}) {
        std::ofstream(f) << "x";
    }
    vars_.set_string("d", "tra");
    // The folder sub.tra matches the pattern but is not a file, so it is left out. The pattern
    // ignores letter case and need not cover the whole name, which is why x.tra.bak is visited.
    // The three variables are in upper case, and BASH_FOR_RES loses just the last extension:
    // X.TRA.BAK gives X.TRA.
    EXPECT_EQ(run("OUTER_SPRINT r ~~ ACTION_BASH_FOR ~%d%~ ~.*\\.tra~ BEGIN "
                  "OUTER_SPRINT r ~%r% %BASH_FOR_DIRECTORY%:%BASH_FOR_FILE%:%BASH_FOR_RES%~ END"),
              "|");
    // A folder's files come in no fixed order, so the collected words are split at blanks and
    // sorted before they are compared.
    std::vector<std::string> seen;
    std::istringstream words(value(vars_, "r"));
    for (std::string w; words >> w;) {
        seen.push_back(w);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"TRA:A.TRA:A", "TRA:B.TRA:B", "TRA:X.TRA.BAK:X.TRA"}));
    EXPECT_EQ(run("ACTION_BASH_FOR ~none~ ~.*~ BEGIN END").substr(0, 11), "!Sys_error(");
}

TEST_F(Actions, messages_and_silence) {
    vars_.set_int32("x", 5);
    // PRINT shows its text although SILENT came just before it, and silent mode is off afterwards.
    // SILENT on its own stays in force until VERBOSE.
    EXPECT_EQ(run("SILENT PRINT ~hello %x%~"), "|\nhello 5\n");
    EXPECT_FALSE(Util::silent_mode());
    EXPECT_EQ(run("SILENT"), "|");
    EXPECT_TRUE(Util::silent_mode());
    EXPECT_EQ(run("VERBOSE"), "|");
    EXPECT_FALSE(Util::silent_mode());
    // FAIL shows and fails with the text as written.
    EXPECT_EQ(run("FAIL ~at %x%~"),
              "!Failure(\"at %x%\")|FAILURE:\nat %x%\nStopping installation because of error.\n");
}

TEST_F(Actions, random_seed_repeats_and_falls_back_quietly) {
    // The second seed is an expression that also gives 7, so the sequence starts again and c
    // repeats the first number, a. The second number of the sequence, b, differs from it.
    EXPECT_EQ(run("RANDOM_SEED 7 OUTER_SET a = RANDOM(1 1000000) OUTER_SET b = RANDOM(1 1000000) "
                  "RANDOM_SEED 3 + 4 OUTER_SET c = RANDOM(1 1000000)"),
              "|");
    EXPECT_EQ(value(vars_, "a"), value(vars_, "c"));
    EXPECT_NE(value(vars_, "a"), value(vars_, "b"));
    vars_.set_string("word", "not a number");
    // A variable holding text, the same text as a string, and a name without a value: none of them
    // is a number, and each is accepted without a failure or a message.
    EXPECT_EQ(run("RANDOM_SEED word RANDOM_SEED ~%word%~ RANDOM_SEED unset"), "|");
    // The reporting of number errors has to be on after the quiet fallback, or later expressions
    // in the session would lose their messages too.
    EXPECT_TRUE(the_run_.session.engine.eval.report_int_errors);
}

TEST_F(Actions, clear_memory_keeps_the_files_own_variables) {
    vars_.set_string("TP2_AUTHOR", "me");
    vars_.set_string("TP2_FILE_NAME", "setup-t.tp2");
    vars_.set_int32("x", 1);
    vars_.add_local_int32("y", 2);
    // Ordinary and local variables are both removed, while those describing the TP2 file keep
    // their values. LANGUAGE was not set before and is not created. The test does not set QUENK_OS
    // or QUENK_VER itself, but both have to be there afterwards.
    EXPECT_EQ(run("CLEAR_MEMORY"), "|Clearing the memory.\n");
    EXPECT_EQ(value(vars_, "x"), "(unset)");
    EXPECT_EQ(value(vars_, "y"), "(unset)");
    EXPECT_EQ(value(vars_, "TP2_AUTHOR"), "me");
    EXPECT_EQ(value(vars_, "TP2_FILE_NAME"), "setup-t.tp2");
    EXPECT_EQ(value(vars_, "LANGUAGE"), "(unset)");
    EXPECT_EQ(value(vars_, "QUENK_OS"), "unix");
    EXPECT_TRUE(vars_.is_set("QUENK_VER"));
    EXPECT_EQ(run("CLEAR_IDS_MAP"), "|Clearing the IDS map.\n");
}

TEST_F(Actions, uninstall_of_another_component) {
    // The component number is an expression, here 3. A component that is not in the log counts as
    // already gone, so this is no failure.
    EXPECT_EQ(run("UNINSTALL ~setup-o.tp2~ 1 + 2"),
              "|setup-o.tp2 component #3 not present, good.\n");
    // Installed, but its TP2 file cannot be found: the chain fails and so does
    // the action.
    Support::temp_cwd cwd;
    log_entry e;
    e.tp2 = "SETUP-O.TP2";
    e.component = 3;
    the_run_.session.log.entries.push_back(e);
    run_.reset();
    const std::string r = run("UNINSTALL ~setup-o.tp2~ 3");
    EXPECT_EQ(r.rfind("!Failure(\"unable to uninstall setup-o.tp2 component #3\")|", 0), 0u) << r;
    // A failed uninstall must leave the log entry as it was, or the log would claim that the
    // component is gone.
    EXPECT_EQ(the_run_.session.log.entries.back().status, mod_status::Installed);
}

TEST_F(Actions, uninstall_runs_the_chain_with_the_installers_numbering) {
    Support::temp_cwd cwd;
    // Component 1 of the file is number 3.
    std::ofstream("setup-o.tp2")
        << "BACKUP ~bak~ AUTHOR ~me~ BEGIN ~zero~ BEGIN ~one~ DESIGNATED 3 "
           "AT_UNINSTALL ~echo x > gone.txt~";
    // The folder follows from BACKUP ~bak~ and the component's number 3, not from its position 1
    // in the file. The uninstall record made below is empty, so there are no files to put back.
    fs::create_directories("bak/3");
    std::ofstream("bak/3/UNINSTALL.3") << "";
    log_entry e;
    e.tp2 = "SETUP-O.TP2";
    e.component = 3;
    the_run_.session.log.entries.push_back(e);
    EXPECT_EQ(run("UNINSTALL ~setup-o.tp2~ 3").substr(0, 1), "|");
    // The command of AT_UNINSTALL ran, so the action found the right component of the TP2 file.
    // The log entry is not removed but gets the status for a permanent uninstall.
    EXPECT_TRUE(fs::exists("gone.txt"));
    EXPECT_EQ(the_run_.session.log.entries.back().status, mod_status::Permanently_Uninstalled);
}

}  // namespace
