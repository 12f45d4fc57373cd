// The TRA loader the run and the TP2 installer use: files on disk or in
// memory, missing files, and the pairs joining the current table.
#include "dialogues/tra_load.h"

#include <gtest/gtest.h>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

// Googletest builds a new fixture object for each test, so in-memory files and translations
// registered by one test do not reach the next.
class TraLoad : public Support::fresh_run {
protected:
    Case_ins::resolver paths;
    Dc::strings strings_;
};

TEST_F(TraLoad, in_memory_file_is_read_and_added_to_the_top_table) {
    // Number 1 is defined twice: the reported count of 3 includes both definitions, while the
    // lookup yields the later one, "uno".
    paths.inlined_files()["mem/x.tra"] = "@1 = ~one~ @2 = #7 @1 = ~uno~";
    Capture::screen screen;
    // The pairs join this pushed table, so the pop below discards them and looking up 1 then
    // throws.
    strings_.push_copy_trans();
    Dc::handle_tra_filename(paths, strings_, "mem/x.tra");
    EXPECT_NE(screen.text().find("[mem/x.tra] has 3 translation strings\n"), std::string::npos);
    EXPECT_EQ(strings_.translation_of(1, false),
              (Dlg::tlk_string{Dlg::Local_string{{"uno", "", "uno", ""}}}));
    EXPECT_EQ(strings_.translation_of(2, false), (Dlg::tlk_string{Dlg::Tlk_index{7}}));
    strings_.pop_trans();
    EXPECT_THROW(strings_.translation_of(1, false), Util::Not_found);
}

TEST_F(TraLoad, list_is_returned_without_touching_the_table) {
    // The value is itself a reference: it comes back as Trans_string 4, unresolved, though no @4
    // is defined here.
    paths.inlined_files()["y.tra"] = "@3 = @4";
    Capture::screen screen;
    const Dc::trans_pairs pairs = Dc::get_tra_list_filename(paths, "y.tra");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, 3);
    EXPECT_EQ(pairs[0].second, (Dlg::tlk_string{Dlg::Trans_string{4}}));
    EXPECT_THROW(strings_.translation_of(3, false), Util::Not_found);
}

TEST_F(TraLoad, missing_file_is_ignored_and_bad_text_fails_with_its_report) {
    Capture::screen screen;
    EXPECT_TRUE(Dc::get_tra_list_filename(paths, "no/such.tra").empty());
    EXPECT_EQ(screen.text(), "");
    // The equals sign is missing, so parsing fails; the error is both printed and thrown to the
    // caller.
    paths.inlined_files()["bad.tra"] = "@1 ~a~";
    EXPECT_THROW(Dc::handle_tra_filename(paths, strings_, "bad.tra"), Parsing::Parse_error);
    EXPECT_NE(screen.text().find("ERROR: parsing [bad.tra]: Parsing.Parse_error\n"),
              std::string::npos)
        << screen.text();
    // The exception must leave no context entry behind, or later reports would start from a stale
    // depth.
    EXPECT_EQ(Util::context_depth(), 0u);
}

}  // namespace
