// The string tables saved during a run: whether a save replaced a table, and
// the end summary of the strings added.
#include "tools/string_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/failure.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/temp_cwd.h"

namespace {

class StringTables : public Support::fresh_run {
protected:
    // A new string queued as a component's action queues it.
    void queue(const std::string& text) {
        strings_.queued_strref(Tlk::lse{text, "", text, ""}, true);
    }

    Dc::strings strings_;
    Main::string_outputs outputs_;
};

// A save that fails before a table is replaced says so; strings a rollback
// cuts from the tables again, whether their save failed or not, are not
// counted as added.
TEST_F(StringTables, summary_counts_only_strings_still_in_the_tables) {
    Support::temp_cwd cwd;
    Capture::screen screen;
    Load::game g = Support::game_with(cwd.paths);
    g.dialog = {Tlk::tlk_entry{0, "", 0, 0, "Old"}};
    strings_.next_strref = 1;
    bool written = false;

    // The first component's save cannot write its table; it is rolled back.
    outputs_.tlkout = "missing/dialog.tlk";
    const Dc::strings_mark first = strings_.mark_strings();
    queue("Gone");
    EXPECT_THROW(Main::string_saving(outputs_, strings_, nullptr).save(g, written), Util::Error);
    EXPECT_FALSE(written);
    strings_.drop_strings_since(first, g);

    // The second is saved and stays.
    outputs_.tlkout = "dialog.tlk";
    queue("Kept");
    Main::string_saving(outputs_, strings_, nullptr).save(g, written);
    EXPECT_TRUE(written);
    EXPECT_TRUE(std::filesystem::exists("dialog.tlk"));

    // The third is saved, then rolled back (its log could not be written).
    const Dc::strings_mark third = strings_.mark_strings();
    queue("Cut after its save");
    Main::string_saving(outputs_, strings_, nullptr).save(g, written);
    strings_.drop_strings_since(third, g);

    Main::append_queued_strings(outputs_, strings_, g);
    const std::string text = screen.text();
    EXPECT_NE(text.find("4 characters, 1 entries added to DIALOG.TLK\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("entries added"), text.rfind("entries added")) << text;
}

}  // namespace
