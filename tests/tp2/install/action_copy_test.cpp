// The COPY actions on a small game the Python fixture writer made: TP2 text is
// parsed and run through the action interpreter, and the game folder, the
// uninstall list and what was printed are checked.
#include "tp2/install/action_copy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"
#include "support/temp_cwd.h"
#include "tp2/install/component_run.h"
#include "tp2/install/session_fixture.h"
#include "tp2/install/tp_install.h"
#include "tp2/install/tp_options.h"
#include "tp2/language/tparser.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"

namespace fs = std::filesystem;

namespace {

using namespace Tp;

// The static is set on the first call, so later tests reuse the same fixture path. SetUp copies
// the folder out of it and the tests change only that copy.
const std::string& game_folder() {
    static const std::string p = Pyfix::of("tp2/install/copy_fixtures.py").path() + "/game";
    return p;
}

// A file that cannot be opened gives "", the same as an empty one, so tests that care about the
// difference also check fs::exists. Binary mode keeps "\r\n" as it stands on disk.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, so a test can name a mod folder that does not exist yet, and
// replaces any file already there.
void spit(Case_ins::resolver& paths, const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Written behind the folder indexes' back.
    paths.forget();
}

// Every regular file under dir, relative path to bytes.
std::map<std::string, std::string> tree(const std::string& dir) {
    // A missing folder gives the same empty map as an empty folder. The keys keep the spelling
    // found on disk, so comparing the whole map also catches a file written under the wrong case
    // or beside the intended one.
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) {
        return files;
    }
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) {
            files[fs::relative(e.path(), dir).string()] = slurp(e.path().string());
        }
    }
    return files;
}

// Takes the bare name and adds the percent signs the store keys on: "DEST_RES" is looked up as
// "%DEST_RES%". The "(unset)" result keeps a missing variable apart from one set to "", which
// SOURCE_DIRECTORY can be.
std::string var(const Var::store& vars, const std::string& name) {
    return vars.is_set("%" + name + "%") ? vars.get_string_exact("%" + name + "%") : "(unset)";
}

// The screen and the log, each into memory.
using streams = Capture::screen_and_log;

// Gives each test its own copy of the game in a temporary working folder, a loaded game, an open
// backup for component 0 and a tp_run that ties them together. Tests normally write input files
// with spit, run TP2 text through run, then look at the disk, the uninstall list and the captured
// streams.
class Copy : public Support::fresh_run {
protected:
    // The order matters: the game files must be in the working folder before load_game reads ".",
    // and the game and the backup must be ready before tp_run is given them.
    void SetUp() override {
        Support::fresh_run::SetUp();
        fs::copy(game_folder(), ".", fs::copy_options::recursive);
        fs::create_directories("override");
        // The copy above went through std::filesystem, so what the resolver had indexed about the
        // folder no longer holds.
        cwd_.paths.forget();
        {
            // Swallows what loading prints. The block ends the capture before a test opens its own
            // streams.
            streams quiet;
            game_ =
                std::make_unique<Load::game>(Load::load_game(cwd_.paths, {.game_paths = {"."}}));
        }
        // Backups of this component go under bak/0, which is where the tests look for saved files
        // and for UNINSTALL.0.
        component_.open_backup("bak", 0, cwd_.paths);
        tp_handlers handlers;
        // The handlers hold a pointer into the_run_, not a session of their own, so a test can
        // still change session settings after SetUp and the actions see them.
        handlers.run_session = &the_run_.session;
        run_ = std::make_unique<tp_run>(*game_, tp_, "setup-test.tp2", handlers);
        run_->component = &component_;
    }
    // Undoes SetUp backwards: tp_run goes first because it refers to the game and the component,
    // and the biffs are closed while the game that holds them still exists.
    void TearDown() override {
        run_.reset();
        component_.close_backup();
        Load::close_biffs(*game_);
        game_.reset();
        Support::fresh_run::TearDown();
    }

    // Parses the whole text into actions without running any of them. The lexer buffer is a local
    // that lives until the parse is done.
    static tp_actions parse(const std::string& text) {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tpa", text);
        Util::context_guard adopted;
        return Tparser::tph_file(*lb);
    }
    // Runs the actions; "" or "!" and the failure.
    std::string run(const std::string& text) {
        // The range-for evaluates parse once and keeps the list alive for the loop, so all the
        // text is parsed before the first action runs. The first Util::Error ends the run and
        // later actions are not tried. The "!" keeps a failure apart from success whatever its
        // text; an exception of another type escapes and fails the test.
        try {
            for (const tp_action& a : parse(text)) {
                process_action(*run_, a);
            }
        } catch (const Util::Error& e) {
            return "!" + e.printable();
        }
        return "";
    }
    // Skips the parser, so a test can run an action whose flags were set by hand in a combination
    // of its own choosing.
    std::string run_action_node(const tp_action& a) {
        try {
            process_action(*run_, a);
        } catch (const Util::Error& e) {
            return "!" + e.printable();
        }
        return "";
    }
    // Read while component_ still has the backup open, so a test passes only if an entry reaches
    // the disk when it is recorded and not at close_backup.
    static std::string uninstall_list() { return slurp("bak/0/UNINSTALL.0"); }

    // Declared first, so the temporary folder is built before the other members of this class and
    // destroyed after them.
    Support::temp_cwd cwd_;
    tp_file tp_;
    Support::session_fixture the_run_;
    // Refers into the_run_, so it has to stay declared after it.
    Var::store& vars_ = the_run_.vars;
    std::unique_ptr<Load::game> game_;
    component_run component_;
    std::unique_ptr<tp_run> run_;
};

TEST_F(Copy, copies_into_a_folder_or_to_a_name_with_backup_and_variables) {
    spit(cwd_.paths, "mymod/a.itm", "AAAA");
    spit(cwd_.paths, "override/b.itm", "old b");
    streams out;
    // override exists as a folder, so the first copy keeps the name a.itm inside it, while the
    // second destination is taken as the full file name. The backslash in the first source comes
    // out as a slash in the log.
    EXPECT_EQ(run("COPY ~mymod\\a.itm~ ~override~\n"
                  "COPY ~mymod/a.itm~ ~override/b.itm~\n"),
              "");
    EXPECT_EQ(slurp("override/a.itm"), "AAAA");
    EXPECT_EQ(slurp("override/b.itm"), "AAAA");
    EXPECT_EQ(out.screen(), "Copying 1 file ...\nCopying 1 file ...\n");
    EXPECT_NE(out.log().find("Copied [mymod/a.itm] to [override/a.itm]\n"), std::string::npos);
    EXPECT_NE(out.log().find("Copied [mymod/a.itm] to [override/b.itm]\n"), std::string::npos);
    EXPECT_EQ(uninstall_list(), "override/a.itm\noverride/b.itm\n");
    // The old b.itm is kept; a.itm was new, so it has no copy.
    EXPECT_EQ(slurp("bak/0/b.itm"), "old b");
    EXPECT_FALSE(fs::exists("bak/0/a.itm"));

    // The variables describe the last file copied, so the DEST values are those of the second
    // COPY. SOURCE_SIZE is 4 because the file holds "AAAA", and the RES names drop the extension.
    const std::vector<std::pair<std::string, std::string>> vars = {
        {"SOURCE_DIRECTORY", "mymod"},
        {"SOURCE_FILESPEC", "mymod/a.itm"},
        {"SOURCE_FILE", "a.itm"},
        {"SOURCE_RES", "a"},
        {"SOURCE_SIZE", "4"},
        {"DEST_DIRECTORY", "override"},
        {"DEST_FILESPEC", "override/b.itm"},
        {"DEST_FILE", "b.itm"},
        {"DEST_RES", "b"}};
    for (const auto& [name, value] : vars) {
        EXPECT_EQ(var(vars_, name), value) << name;
    }
}

TEST_F(Copy, writes_go_to_the_spelling_the_game_folder_holds) {
    spit(cwd_.paths, "mymod/a.itm", "new");
    spit(cwd_.paths, "override/Existing.ITM", "old");
    streams out;
    EXPECT_EQ(run("COPY ~MyMod/A.itm~ ~OVERRIDE/existing.itm~\n"), "");
    // Comparing the whole folder shows that the existing file was replaced and that no second one
    // named existing.itm appeared beside it.
    EXPECT_EQ(tree("override"), (std::map<std::string, std::string>{{"Existing.ITM", "new"}}));
    // The backup is named after the destination as the command spells it, unlike the write itself,
    // which went to Existing.ITM.
    EXPECT_EQ(slurp("bak/0/existing.itm"), "old");
}

TEST_F(Copy, existing_resources_are_patched_and_substituted) {
    vars_.set_string("res", "sw1h02");
    streams out;
    // %res% is expanded in both names, giving sw1h02.itm and override/sw1h02x.itm. "ITM V1  "
    // fills bytes 0 to 7, so writing at 8 replaces the six letters of "second" and leaves "
    // sword".
    EXPECT_EQ(run("COPY_EXISTING ~%res%.itm~ ~override/%res%x.itm~\n"
                  "  WRITE_ASCII 8 ~SECOND~\n"),
              "");
    EXPECT_EQ(slurp("override/sw1h02x.itm"), "ITM V1  SECOND sword");
    EXPECT_EQ(out.screen(), "Copying and patching 1 file ...\n");
    // The folder part of a bare resource name is empty; the destination is the
    // one written, before a folder is completed.
    EXPECT_EQ(var(vars_, "SOURCE_DIRECTORY"), "");
    EXPECT_EQ(var(vars_, "SOURCE_RES"), "sw1h02");
    EXPECT_EQ(var(vars_, "DEST_FILESPEC"), "override/sw1h02x.itm");
}

struct condition_case {
    // The conditions, and patches where needed, that are appended to a COPY_EXISTING of sw1h01.itm
    // into override.
    const char* tp2;
    bool written;
    const char* log;  // the line explaining a skip, or ""
};

TEST_F(Copy, conditions_skip_files_without_failing) {
    // The file reads "ITM V1  first sword with needle", 31 bytes. ~NEEDLE~ matches it, so the
    // patterns ignore case, and 73 is the code of its first byte, "I". In the last case the first
    // condition holds and the next two do not; the log names the size, the first one to fail.
    const std::vector<condition_case> cases = {
        {"IF ~NEEDLE~", true, ""},
        {"IF ~haystack~", false,
         "Not copying [sw1h01.itm] to [override] because it does NOT contain [haystack]\n"},
        {"UNLESS ~haystack~", true, ""},
        {"UNLESS ~n[e]+dle~", false,
         "Not copying [sw1h01.itm] to [override] because it DOES contain [n[e]+dle]\n"},
        {"IF_SIZE_IS 31", true, ""},
        {"IF_SIZE_IS 30", false,
         "Not copying [sw1h01.itm] to [override] because size is 31, NOT 30\n"},
        {"IF_EVAL 1", true, ""},
        {"IF_EVAL (%SOURCE_SIZE% < 10)", false,
         "Not copying [sw1h01.itm] to [override] because condition evaluates to 0\n"},
        // The READ pass sets the variable before the condition looks at it.
        {"READ_BYTE 0 first IF_EVAL (first = 73)", true, ""},
        {"IF ~needle~ IF_SIZE_IS 2 IF ~haystack~", false,
         "Not copying [sw1h01.itm] to [override] because size is 31, NOT 2\n"},
    };
    for (const condition_case& c : cases) {
        SCOPED_TRACE(c.tp2);
        // A file left by an earlier case that was written would make the existence check below
        // pass or fail for the wrong reason.
        fs::remove("override/sw1h01.itm");
        streams out;
        EXPECT_EQ(run(std::string("COPY_EXISTING ~sw1h01.itm~ ~override~ ") + c.tp2 + "\n"), "");
        EXPECT_EQ(fs::exists("override/sw1h01.itm"), c.written);
        if (*c.log != '\0') {
            EXPECT_NE(out.log().find(c.log), std::string::npos) << out.log();
        }
        // The reason for a skip belongs in the log only; the screen must stay free of it in both
        // kinds of case.
        EXPECT_EQ(out.screen().find("Not copying"), std::string::npos);
    }
    // A skipped file is a normal outcome, so it must not raise the exit status.
    EXPECT_EQ(Util::exit_status(), 0);
}

TEST_F(Copy, read_pass_before_conditions_can_be_switched_off) {
    the_run_.session.installer.if_eval_read_pass = false;
    // Gives the condition a defined value to see. Without the read pass READ_BYTE has not run yet,
    // so the test is 0 = 73 and the file is skipped.
    vars_.set_int32("first", 0);
    streams out;
    EXPECT_EQ(run("COPY_EXISTING ~sw1h01.itm~ ~override~ READ_BYTE 0 first IF_EVAL (first = 73)\n"),
              "");
    EXPECT_FALSE(fs::exists("override/sw1h01.itm"));
}

TEST_F(Copy, but_only_if_it_changes_writes_and_lists_only_changed_files) {
    run_->handlers.options.install.debug_boiic = true;
    streams out;
    // The result is compared after patching: writing "ITM" over "ITM" leaves the same bytes, so
    // the first file is skipped, while "XTM" changes one byte and the second is written.
    EXPECT_EQ(run("COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_ASCII 0 ~ITM~ BUT_ONLY\n"
                  "COPY_EXISTING ~sw1h02.itm~ ~override~ WRITE_ASCII 0 ~XTM~ BUT_ONLY\n"),
              "");
    EXPECT_FALSE(fs::exists("override/sw1h01.itm"));
    EXPECT_EQ(slurp("override/sw1h02.itm"), "XTM V1  second sword");
    // A skipped file must not be listed, since uninstalling would then act on a file this
    // component did not write.
    EXPECT_EQ(uninstall_list(), "override/sw1h02.itm\n");
    const std::string screen = out.screen();
    EXPECT_NE(screen.find("[sw1h01.itm]  ->[sw1h01.itm]   didn't change\n"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("[sw1h02.itm]  ->[sw1h02.itm]   did change\n"), std::string::npos);
    EXPECT_NE(out.log().find(
                  "Not copying [sw1h01.itm] to [override/sw1h01.itm] because it did not change\n"),
              std::string::npos);
}

TEST_F(Copy, unchanged_files_are_written_without_but_only) {
    run_->handlers.options.install.debug_change = true;
    streams out;
    // The first copy has a patch that changes no byte, the second has no patch at all. Both files
    // are still written to override, because BUT_ONLY is absent.
    EXPECT_EQ(run("COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_ASCII 0 ~ITM~\n"
                  "COPY_EXISTING ~sw1h03.itm~ ~override~\n"),
              "");
    EXPECT_EQ(slurp("override/sw1h01.itm"), "ITM V1  first sword with needle");
    EXPECT_TRUE(fs::exists("override/sw1h03.itm"));
    // Only a copy with patches reports that they changed nothing.
    const std::string screen = out.screen();
    EXPECT_NE(screen.find("Patches on [sw1h01.itm]  ->[sw1h01.itm]   don't alter the file\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Patches on [sw1h03.itm]"), std::string::npos);
}

TEST_F(Copy, regexp_copies_every_matching_key_resource_and_with_glob_override_files) {
    spit(cwd_.paths, "override/SW1H99.ITM", "ITM V1  loose");
    spit(cwd_.paths, "override/sw1hzz.itm", "ITM V1  loose too");
    streams out;
    // The pattern matches case-blind inside the resource names of the KEY, and the copies keep the
    // KEY's upper case. The two loose override files match as well but are not counted, since GLOB
    // is not given.
    EXPECT_EQ(run("COPY_EXISTING_REGEXP ~sw1h~ ~override~\n"), "");
    EXPECT_EQ(out.screen(), "Copying 3 files ...\n");
    EXPECT_EQ(uninstall_list(), "override/SW1H01.ITM\noverride/SW1H02.ITM\noverride/SW1H03.ITM\n");
    EXPECT_EQ(slurp("override/SW1H02.ITM"), "ITM V1  second sword");
    EXPECT_FALSE(fs::exists("override/SW2H01.ITM"));

    // A fresh capture, so the exact screen comparison below does not include the first run's
    // output.
    streams out2;
    EXPECT_EQ(run("COPY_EXISTING_REGEXP GLOB ~SW1H[09][19]~ ~override~\n"), "");
    // SW1H01 from the KEY and SW1H99 from override/, once each, sorted.
    EXPECT_EQ(out2.screen(), "Copying 2 files ...\n");
    EXPECT_NE(out2.log().find("Copied [SW1H99.ITM] to [override/SW1H99.ITM]"), std::string::npos);
    // Here source and destination are the same file, so its content survives only if it is read in
    // full before the target is replaced.
    EXPECT_EQ(slurp("override/SW1H99.ITM"), "ITM V1  loose");
}

TEST_F(Copy, regexp_without_a_match_copies_the_pattern_itself) {
    streams out;
    // The unmatched pattern is looked up as a plain resource name. It has no extension, which is
    // why the message shows "nothing." with a bare dot.
    EXPECT_EQ(run("COPY_EXISTING_REGEXP ~nothing~ ~override~\n"),
              "!Failure(\"resource [nothing.] not found for 'COPY'\")");
    // The count is announced before the lookup fails: the first 19 characters are that line with
    // its newline, and the 20th is the newline that begins the error report.
    EXPECT_EQ(out.screen().substr(0, 20), "Copying 1 file ...\n\n");
}

TEST_F(Copy, glob_and_folder_sources) {
    spit(cwd_.paths, "mymod/one.itm", "1");
    spit(cwd_.paths, "mymod/two.itm", "2");
    spit(cwd_.paths, "mymod/notes.txt", "n");
    spit(cwd_.paths, "mymod/sub/deep.itm", "d");
    streams out;
    EXPECT_EQ(run("COPY GLOB ~mymod/*.itm~ ~override~\n"), "");
    EXPECT_EQ(out.screen(), "Copying 2 files ...\n");
    // Reverse of the order globbing reports.
    EXPECT_EQ(uninstall_list(), "override/two.itm\noverride/one.itm\n");
    const std::string log = out.log();
    EXPECT_NE(log.find("Calling Arch.glob: mymod/*.itm\nCallback from Arch.glob: mymod/one.itm\n"
                       "Callback from Arch.glob: mymod/two.itm\nArch.glob returned.\n"),
              std::string::npos)
        << log;

    // A folder gives its plain files, not its subfolders.
    fs::create_directories("override/all");
    // The destination already exists as a folder, so each file keeps its own name in it.
    EXPECT_EQ(run("COPY ~mymod~ ~override/all~\n"), "");
    EXPECT_EQ(tree("override/all"), (std::map<std::string, std::string>{
                                        {"notes.txt", "n"}, {"one.itm", "1"}, {"two.itm", "2"}}));
}

TEST_F(Copy, a_failing_file_of_a_folder_fails_the_copy) {
    spit(cwd_.paths, "mymod/a.itm", "long enough");
    spit(cwd_.paths, "mymod/b.itm", "x");
    streams out;
    // WRITE_LONG 4 0 fills bytes 4 to 7 and so needs at least 8 bytes. "long enough" has 11, but
    // "x" has only 1.
    EXPECT_EQ(run("COPY ~mymod~ ~override~ WRITE_LONG 4 0\n"),
              "!Failure(\"mymod/b.itm: write out of bounds\")");
    // Files are finished one at a time, so the one copied before the failure stays in place.
    EXPECT_TRUE(fs::exists("override/a.itm"));
    EXPECT_FALSE(fs::exists("override/b.itm"));
    EXPECT_EQ(Util::exit_status(), 1);
}

// COPY reads a path on disk and COPY_EXISTING looks up a resource, so the same mistake gives a
// Sys_error in one and a Failure in the other.
TEST_F(Copy, missing_sources_fail_with_the_loaders_messages) {
    {
        streams out;
        EXPECT_EQ(run("COPY ~mymod/none.itm~ ~override~\n"),
                  "!Sys_error(\"mymod/none.itm: No such file or directory\")");
        EXPECT_NE(out.screen().find("ERROR: error loading [mymod/none.itm]\n"), std::string::npos);
        EXPECT_NE(out.screen().find("Stopping installation because of error.\n"),
                  std::string::npos);
    }
    {
        streams out;
        EXPECT_EQ(run("COPY_EXISTING ~none.itm~ ~override~\n"),
                  "!Failure(\"resource [none.itm] not found for 'COPY'\")");
        EXPECT_NE(out.screen().find("Resource [none.itm] not found in KEY file:"),
                  std::string::npos);
    }
    EXPECT_EQ(Util::exit_status(), 1);
    // Neither failure may leave an empty or partial destination behind.
    EXPECT_EQ(tree("override"), (std::map<std::string, std::string>{}));
}

TEST_F(Copy, a_failing_patch_leaves_the_destination_untouched) {
    spit(cwd_.paths, "override/sw1h01.itm", "the old file");
    streams out;
    // The first patch succeeds and the second writes at 100 in a 31-byte file. Patches work on
    // bytes in memory, so the partly patched text does not reach the disk.
    EXPECT_EQ(run("COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_ASCII 0 ~X~ WRITE_LONG 100 0\n"),
              "!Failure(\"sw1h01.itm: write out of bounds\")");
    EXPECT_EQ(slurp("override/sw1h01.itm"), "the old file");
    // Nothing is listed either, so recording the target has to come after the patches have
    // succeeded.
    EXPECT_EQ(uninstall_list(), "");
    EXPECT_NE(out.screen().find("ERROR: [sw1h01.itm] -> [override] Patching Failed (COPY) "
                                "(Failure(\"sw1h01.itm: write out of bounds\"))\n"),
              std::string::npos)
        << out.screen();
}

TEST_F(Copy, with_continue_a_failing_copy_is_skipped) {
    run_->handlers.options.install.continue_on_error = true;
    spit(cwd_.paths, "mymod/a.itm", "A");
    streams out;
    // The error is handled inside the action, so run sees no exception, returns "" and goes on to
    // the second COPY.
    EXPECT_EQ(run("COPY ~mymod/none.itm~ ~override~\nCOPY ~mymod/a.itm~ ~override~\n"), "");
    EXPECT_TRUE(fs::exists("override/a.itm"));
    EXPECT_NE(out.screen().find("WARNING: Continuing despite ["), std::string::npos);
}

TEST_F(Copy, plus_writes_without_backup_and_minus_writes_in_memory) {
    spit(cwd_.paths, "mymod/a.itm", "AAAA");
    spit(cwd_.paths, "override/a.itm", "old");
    streams out;
    EXPECT_EQ(run("COPY + ~mymod/a.itm~ ~override~\n"), "");
    EXPECT_EQ(slurp("override/a.itm"), "AAAA");
    EXPECT_EQ(uninstall_list(), "");
    // With + the old content is kept nowhere, so uninstalling cannot bring it back.
    EXPECT_FALSE(fs::exists("bak/0/a.itm"));
    EXPECT_NE(out.log().find("Copied [mymod/a.itm] to [override/a.itm] (NO BACKUP MADE!)\n"),
              std::string::npos);

    // "AAAA" with its first byte replaced becomes "BAAA", still 4 long. The text is stored under
    // the slash form mem/b.itm although the command uses a backslash, and later lookups depend on
    // that key.
    EXPECT_EQ(run("COPY - ~mymod/a.itm~ ~mem\\b.itm~ WRITE_ASCII 0 ~B~\n"), "");
    EXPECT_FALSE(fs::exists("mem"));
    EXPECT_EQ(cwd_.paths.inlined_files().at("mem/b.itm"), "BAAA");
    EXPECT_NE(out.log().find("Defined Inlined File [mem/b.itm] (length 4)\n"), std::string::npos);
    // A later copy reads the in-memory text.
    EXPECT_EQ(run("COPY ~mem/b.itm~ ~override/c.itm~\n"), "");
    EXPECT_EQ(slurp("override/c.itm"), "BAAA");
}

TEST_F(Copy, destinations_outside_the_game_folder_are_refused) {
    spit(cwd_.paths, "mymod/a.itm", "A");
    const std::string outside = (cwd_.path().parent_path() / "quenk-copy-outside.itm").string();
    // An absolute path, a climb from the game folder, and a path that enters override and then
    // climbs twice. All three name the same file, so one existence check covers them.
    for (const std::string& dest : {outside, std::string("../quenk-copy-outside.itm"),
                                    std::string("override/../../quenk-copy-outside.itm")}) {
        SCOPED_TRACE(dest);
        streams out;
        EXPECT_EQ(run("COPY ~mymod/a.itm~ ~" + dest + "~\n"),
                  "!Failure(\"" + dest + ": destination outside the game folder\")");
        EXPECT_NE(out.screen().find("ERROR: COPY ~mymod/a.itm~ ~" + dest +
                                    "~ FAILED: destination is outside the game folder\n"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(outside));
    }
    streams out;
    // COPY_LARGE does not patch, but it must apply the same rule about destinations.
    EXPECT_EQ(run("COPY_LARGE ~mymod/a.itm~ ~../quenk-copy-outside.itm~\n"),
              "!Failure(\"../quenk-copy-outside.itm: destination outside the game folder\")");
    EXPECT_FALSE(fs::exists(outside));
    // Climbing back down inside the game is fine.
    EXPECT_EQ(run("COPY ~mymod/a.itm~ ~mymod/../override/./x.itm~\n"), "");
    // mymod/../override/./x.itm comes down to override/x.itm: the check is on where the path ends
    // up, not on whether it contains "..".
    EXPECT_EQ(slurp("override/x.itm"), "A");
}

TEST_F(Copy, unopenable_target_fails) {
    spit(cwd_.paths, "mymod/a.itm", "A");
    streams out;
    // COPY does not create a missing destination folder, so opening the target fails.
    EXPECT_NE(run("COPY ~mymod/a.itm~ ~nofolder/a.itm~\n"), "");
    // The system's reason is said.
    EXPECT_NE(out.screen().find("ERROR: COPY ~mymod/a.itm~ ~nofolder/a.itm~ FAILED: cannot open "
                                "target: Sys_error(\"nofolder/a.itm: No such file or "
                                "directory\")\n"),
              std::string::npos)
        << out.screen();
    // An empty destination (a variable set to nothing) cannot be opened either.
    EXPECT_NE(run("OUTER_SPRINT dest ~~\nCOPY ~mymod/a.itm~ ~%dest%~\n"), "");
    EXPECT_NE(out.screen().find("ERROR: COPY ~mymod/a.itm~ ~~ FAILED: cannot open target: "
                                "Sys_error(\": No such file or directory\")\n"),
              std::string::npos)
        << out.screen();
    // Walks the whole game folder after both failures, because a failed write must also remove the
    // temporary it was building.
    for (const auto& [name, bytes] : tree(".")) {
        EXPECT_EQ(name.find(".quenk-tmp"), std::string::npos) << "temporary left: " << name;
    }
}

TEST_F(Copy, regexp_without_existing_is_an_internal_error) {
    tp_copy c;
    // Set on its own, without the flag for existing resources, which is the only setting that
    // gives the pattern a list of names to match.
    c.copy_regexp = true;
    streams out;
    EXPECT_EQ(run_action_node(Act::COPY{c}), "!Failure(\"COPY type internal\")");
}

TEST_F(Copy, copy_large_streams_backs_up_and_reloads_ids) {
    spit(cwd_.paths, "override/TEST.IDS", "IDS V1.0\r\n1 OLD\r\n");
    spit(cwd_.paths, "mymod/test.ids", "IDS V1.0\r\n1 NEW\r\n");
    spit(cwd_.paths, "mymod/big.bin", std::string(30000, 'z'));
    streams out;
    // This lookup loads the table into the_run_.ids. Without it the later check for NEW would pass
    // even if the copy did not drop the loaded table.
    EXPECT_EQ(Bcs::sym_of_int(the_run_.ids, *game_, "TEST", 1), "OLD");
    // COPY_LARGE takes several source and destination pairs in one action; the first names a file
    // and the second a folder.
    EXPECT_EQ(run("COPY_LARGE ~mymod\\test.ids~ ~override/TEST.IDS~ ~mymod/big.bin~ ~override~\n"),
              "");
    EXPECT_EQ(out.screen().substr(0, 20), "Copying 2 files ...\n");
    EXPECT_EQ(Bcs::sym_of_int(the_run_.ids, *game_, "TEST", 1), "NEW");
    // The exact length catches a chunk lost or written twice while streaming; as the bytes are all
    // the same, it would not catch chunks in the wrong order.
    EXPECT_EQ(slurp("override/big.bin"), std::string(30000, 'z'));
    EXPECT_EQ(uninstall_list(), "override/TEST.IDS\noverride/big.bin\n");
    EXPECT_EQ(slurp("bak/0/TEST.IDS"), "IDS V1.0\r\n1 OLD\r\n");
    EXPECT_NE(out.log().find("Copied [mymod/big.bin] to [override/big.bin]\n"), std::string::npos);

    EXPECT_EQ(run("COPY_LARGE + ~mymod/big.bin~ ~override/big2.bin~\n"), "");
    // The list is the same as before: + leaves big2.bin out of it.
    EXPECT_EQ(uninstall_list(), "override/TEST.IDS\noverride/big.bin\n");
    EXPECT_NE(out.log().find("Copied [mymod/big.bin] to [override/big2.bin] (NO BACKUP MADE!)\n"),
              std::string::npos);
}

TEST_F(Copy, copy_large_of_an_in_memory_file_is_a_copy) {
    cwd_.paths.inlined_files()["mem/x.txt"] = "held in memory";
    streams out;
    EXPECT_EQ(run("COPY_LARGE ~mem/x.txt~ ~override~\n"), "");
    EXPECT_EQ(slurp("override/x.txt"), "held in memory");
    EXPECT_EQ(uninstall_list(), "override/x.txt\n");
    // There is no file on disk to stream, so the work is handed to an ordinary COPY, and both
    // actions announce their count.
    EXPECT_EQ(out.screen(), "Copying 1 file ...\nCopying 1 file ...\n");
}

TEST_F(Copy, copy_random_moves_every_file_to_another_ones_name) {
    const std::map<std::string, std::string> original = {
        {"SW1H01.ITM", "ITM V1  first sword with needle"},
        {"SW1H02.ITM", "ITM V1  second sword"},
        {"SW1H03.ITM", "ITM V1  third"}};
    // Three files have only two arrangements in which none keeps its name, out of six in all.
    // Several seeds make it likely that a shuffle which lets one through is noticed.
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // Starts each seed from an empty override, so the files written for the last seed cannot
        // pass for this one's.
        fs::remove_all("override");
        fs::create_directories("override");
        seed_random(the_run_.session.engine.eval, static_cast<std::uint32_t>(seed));
        streams out;
        EXPECT_EQ(run("COPY_RANDOM (SW1H01.ITM SW1H02.ITM SW1H03.ITM)\n"), "");
        EXPECT_EQ(out.screen(), "Randomizing 3 file(s) ...\nCopying 3 files ...\n");
        const auto written = tree("override");
        ASSERT_EQ(written.size(), 3u);
        std::set<std::string> contents;
        for (const auto& [name, bytes] : written) {
            // Each file was read before any was written, and none kept its name.
            EXPECT_NE(original.at(name), bytes) << name;
            contents.insert(bytes);
        }
        // Three different contents under three names show that the files were exchanged, with none
        // lost or duplicated.
        EXPECT_EQ(contents.size(), 3u);
    }
}

// Each result holds, for every position, the index of the name it is paired with. Two names leave
// only the swap {1, 0}; a single name has no other to trade with and is allowed to keep itself.
TEST_F(Copy, random_arrangements_never_fix_a_name_and_give_up_when_they_must) {
    eval_state& eval = the_run_.session.engine.eval;
    seed_random(eval, 7);
    const std::vector<std::string> names = {"A", "B"};
    EXPECT_EQ(random_arrangement(eval, names), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(random_arrangement(eval, {"A"}), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(random_arrangement(eval, {}).empty());
    // Names are compared by text, not by position. Both places named A would need something other
    // than A, and there is only one B, so no arrangement exists and the call has to throw.
    EXPECT_THROW(random_arrangement(eval, {"A", "A", "B"}), Util::Failure);
}

TEST_F(Copy, copy_all_gam_files_patches_the_game_and_the_saves_in_place) {
    streams out;
    // The three bytes at offset 0 become lower case and the rest stays. Each save is written back
    // under its own folder and spelling with its own text, not replaced by a copy of the main game
    // file.
    EXPECT_EQ(run("COPY_ALL_GAM_FILES WRITE_ASCII 0 ~gam~\n"), "");
    EXPECT_EQ(slurp("override/baldur.gam"), "gamEV2.0 world");
    EXPECT_EQ(slurp("save/000000001-Quick-Save/BALDUR.gam"), "gamEV2.0 saved 1");
    EXPECT_EQ(slurp("save/000000002-Auto-Save/baldur.gam"), "gamEV2.0 saved 2");
    EXPECT_EQ(slurp("save/notes.txt"), "not a save");
    // Only the game's own file is listed for uninstallation.
    EXPECT_EQ(uninstall_list(), "override/baldur.gam\n");
    EXPECT_NE(out.log().find("(NO BACKUP MADE!)"), std::string::npos);
}

}  // namespace
