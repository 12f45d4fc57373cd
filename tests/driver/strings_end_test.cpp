// The run's new strings at its end: numbered from the game's dialog.tlk and
// appended to the tables that --tlkout and --ftlkout write, or reported as
// not saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/init.h"
#include "driver/main.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/pyfix.h"

namespace {

const std::string& game_dir() {
    return Pyfix::of("driver/game_fixture.py").path();
}

// Runs the program on the fixture game with a new string queued before the
// run's operations, as a D file or TP2 component would queue it.
std::string run_with_new_string(Main::run& r, const std::vector<std::string>& options) {
    Util::reset();
    std::vector<std::string> words = {"quenk", "--game", game_dir()};
    words.insert(words.end(), options.begin(), options.end());
    Main::init_modules(words);
    r.command_line = Myarg::command_line_of(words, "xterm");
    Capture::screen screen;
    r.strings.queued_strref(Tlk::lse{"New text", "NEW", "Nouveau", ""}, true);
    Main::process p;
    Main::main(p, r);
    return screen.text();
}

TEST(StringsEnd, new_strings_are_appended_to_the_tables_written) {
    const std::string out = game_dir() + "/out.tlk";
    const std::string fout = game_dir() + "/outf.tlk";
    Main::run r;
    std::string printed = run_with_new_string(r, {"--tlkout", out, "--ftlkout", fout});
    EXPECT_NE(printed.find("8 characters, 1 entries added to DIALOG.TLK\n"), std::string::npos)
        << printed;
    EXPECT_EQ(r.strings.next_strref, 4);
    Tlk::table male;
    Tlk::table female;
    {
        Capture::screen quiet;
        male = Tlk::load_tlk(out);
        female = Tlk::load_tlk(fout);
    }
    ASSERT_EQ(male.size(), 5u);
    EXPECT_EQ(male[4].text, "New text");
    EXPECT_EQ(male[4].sound, "NEW");
    ASSERT_EQ(female.size(), 5u);
    EXPECT_EQ(female[4].text, "Nouveau");
    ::unlink(out.c_str());
    ::unlink(fout.c_str());
}

TEST(StringsEnd, new_strings_without_tlkout_are_reported_as_not_saved) {
    Main::run r;
    std::string printed = run_with_new_string(r, {"--noautoupdate"});
    EXPECT_NE(printed.find("You did not specify '--tlkout dialog.tlk', so 1 strings were not "
                           "saved.\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("entries added"), std::string::npos);
}

}  // namespace
