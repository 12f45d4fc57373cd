/*
 * Exercises the layer that writes a diff to disk with create_patch and applies one to a text with
 * do_patch. The outcome of do_patch holds the resulting text and separate counts of failed and
 * already applied hunks, while its messages go to the screen, which the tests capture. Tests that
 * touch files get a directory of their own; the rest need just a fresh run.
 */
#include "xdiff/diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "xdiff/xdiff.h"

namespace {

// The base set-up runs first and the base tear-down last, so the directory lives entirely within
// one fresh run. The test's name is part of the directory name, which keeps the tests of this
// fixture apart.
class Diff_files : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("quenk_diff_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an interrupted run would otherwise still be there; remove_all does not mind
        // a missing directory.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        Support::fresh_run::TearDown();
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

// Each test starts from a fresh run: nothing printed before it, no log open.
class Diff_text : public Support::fresh_run {};

const std::string script_a =
    "IF\n  True()\nTHEN\n  RESPONSE #100\n    Wait(1)\nEND\n"
    "IF\n  False()\nTHEN\n  RESPONSE #100\n    Wait(2)\nEND\n";
const std::string script_b =
    "IF\n  True()\nTHEN\n  RESPONSE #100\n    Wait(5)\nEND\n"
    "IF\n  False()\nTHEN\n  RESPONSE #100\n    Wait(6)\nEND\n";

TEST_F(Diff_files, created_patch_turns_old_into_new) {
    Capture::screen screen;
    Case_ins::resolver paths;
    Diff::create_patch(paths, nullptr, script_a, script_b, path("b.bcs.patch"), 1);
    std::string diff = Util::read_whole_file(paths, path("b.bcs.patch"));
    EXPECT_EQ(diff,
              "@@ -4,3 +4,3 @@\n   RESPONSE #100\n-    Wait(1)\n+    Wait(5)\n END\n"
              "@@ -10,3 +10,3 @@\n   RESPONSE #100\n-    Wait(2)\n+    Wait(6)\n END\n");

    // Verbose is on here, yet the screen must stay empty: hunks that apply are not reported.
    Diff::patch_outcome out = Diff::do_patch(script_a, diff, true);
    EXPECT_EQ(out.text, script_b);
    EXPECT_EQ(out.failed, 0);
    EXPECT_EQ(out.already_applied, 0);
    EXPECT_EQ(screen.text(), "");
}

TEST_F(Diff_files, create_patch_failure_is_reported_then_not_found) {
    Capture::screen screen;
    Case_ins::resolver paths;
    // The parent directory does not exist, so the file cannot be created. The message must be
    // printed before the exception leaves; only its beginning is compared, the details of the
    // system error being left open.
    EXPECT_THROW(
        Diff::create_patch(paths, nullptr, script_a, script_b, path("missing/dir/b.patch"), 20),
        Util::Not_found);
    std::string shown = screen.text();
    EXPECT_EQ(shown.rfind("create_patch: couldn't create patch: Sys_error(", 0), 0u) << shown;
}

TEST_F(Diff_text, patch_applied_twice_finds_every_hunk_applied) {
    std::string diff = Xdiff::xdiff_diff(script_a, script_b, 1);
    Capture::screen screen;
    // The diff goes onto the text it leads to. Both hunks find their new lines in place, so they
    // count as applied rather than failed and the text stays as it is.
    Diff::patch_outcome out = Diff::do_patch(script_b, diff, false);
    EXPECT_EQ(out.text, script_b);
    EXPECT_EQ(out.failed, 0);
    EXPECT_EQ(out.already_applied, 2);
    EXPECT_EQ(screen.text(), "*** CHUNK ALREADY APPLIED:\n*** CHUNK ALREADY APPLIED:\n");
}

TEST_F(Diff_text, unrelated_text_fails_every_hunk_and_shows_it_when_verbose) {
    std::string diff = "@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n";
    const std::string text = "x\ny\n";
    {
        // The braces end this capture before the next one begins, so the second check sees only
        // its own output. The diff has carriage returns, but the shown hunk is expected without
        // them, indented by four spaces.
        Capture::screen screen;
        Diff::patch_outcome out = Diff::do_patch(text, diff, true);
        EXPECT_EQ(out.text, text);
        EXPECT_EQ(out.failed, 1);
        EXPECT_EQ(out.already_applied, 0);
        EXPECT_EQ(screen.text(),
                  "!!! FAILED PATCH CHUNK:\n    @@ -1,2 +1,2 @@\n     a\n    -b\n    +c\n\n");
    }
    Capture::screen screen;
    // Doubling the diff yields two hunks: a failed hunk does not stop the next from being tried,
    // and without verbose only the heading is shown for each.
    Diff::patch_outcome out = Diff::do_patch(text, diff + diff, false);
    EXPECT_EQ(out.failed, 2);
    EXPECT_EQ(screen.text(), "!!! FAILED PATCH CHUNK:\n!!! FAILED PATCH CHUNK:\n");
}

TEST_F(Diff_text, mixed_outcomes_are_counted_apart) {
    // The first hunk applies, the second is already in the text, the third fails.
    std::string text = "a\nb\nc\nd\nE\nf\ng\nh\ni\n";
    std::string diff =
        "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"
        "@@ -4,3 +4,3 @@\n d\n-e\n+E\n f\n"
        "@@ -7,3 +7,3 @@\n g\n-z\n+Z\n h\n";
    Capture::screen screen;
    Diff::patch_outcome out = Diff::do_patch(text, diff, false);
    EXPECT_EQ(out.text, "a\nB\nc\nd\nE\nf\ng\nh\ni\n");
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.already_applied, 1);
    EXPECT_EQ(screen.text(), "*** CHUNK ALREADY APPLIED:\n!!! FAILED PATCH CHUNK:\n");
}

TEST_F(Diff_text, empty_diff_gives_the_text_back) {
    EXPECT_EQ(Xdiff::xdiff_diff(script_a, script_a, 20), "");
    Diff::patch_outcome out = Diff::do_patch(script_a, "", true);
    EXPECT_EQ(out.text, script_a);
    EXPECT_EQ(out.failed, 0);
    EXPECT_EQ(out.already_applied, 0);
}

TEST_F(Diff_text, hunk_quoting_a_header_is_not_cut_in_two) {
    std::string text = "a\nb\n";
    // The context line carries header text after its x. A header counts only at the start of a
    // line, so this is one hunk and one failure, not two.
    std::string diff = "@@ -1,2 +1,2 @@\n x@@ -1,2 +1,2 @@\n-b\n+c\n";
    Capture::screen screen;
    Diff::patch_outcome out = Diff::do_patch(text, diff, false);
    EXPECT_EQ(out.failed, 1);
}

TEST_F(Diff_text, malformed_diff_is_a_failure_of_the_glue) {
    Capture::screen screen;
    // The header promises two lines on each side but one follows. That is an exception, not a
    // failed hunk in the counts.
    EXPECT_THROW(Diff::do_patch("a\n", "@@ -1,2 +1,2 @@\n a\n", false), Util::Failure);
}

}  // namespace
