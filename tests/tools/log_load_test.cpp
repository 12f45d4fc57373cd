// Reading the installation log at the start of the run: logs written by the
// fixture writer, missing and broken logs, and logs the installer saved read
// back.
#include "tools/log_load.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"
#include "support/temp_cwd.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_options.h"

namespace {

using Tp::log_entry;
// Loads logs with Main::load_log and checks the entries, what is printed and the file on disk. The
// log's name is relative, so the fixture's temporary folder keeps the tests apart, and put_log
// places a prepared log there. The first three tests plant a stale entry before a load to show
// that loading replaces the list instead of adding to it. The last one saves, loads and saves
// again with the same log object. These constants shorten the tables of expected entries.
constexpr Tp::mod_status I = Tp::mod_status::Installed;
constexpr Tp::mod_status T = Tp::mod_status::Temporarily_Uninstalled;
constexpr Tp::mod_status P = Tp::mod_status::Permanently_Uninstalled;

// The writer's script runs once per process; later calls read from the same folder. Binary mode on
// both sides keeps the line ends as the script wrote them.
void put_log(const std::string& fixture) {
    const std::string bytes = Pyfix::of("tp2/install/log_fixtures.py").read(fixture);
    std::ofstream(Tp::log_file_name, std::ios::binary) << bytes;
}

// As a member, cwd is entered before SetUp runs and left after TearDown, so both resets happen
// inside the temporary folder.
class LoadLog : public Support::fresh_run {
protected:
    Support::temp_cwd cwd;
    Tp::installation_log log_;
};

TEST_F(LoadLog, entries_are_read_in_file_order_with_their_paths_upper_cased) {
    const std::vector<log_entry> read = {
        {"SETUP-MYMOD.TP2", 0, 0, std::nullopt, I},
        {"MODS/SETUP-A.TP2", 1, 2, std::nullopt, I},
        {"SETUP-MYMOD.TP2", 0, 0, std::nullopt, I},
        {"SETUP-LOWER.TP2", 0, 14, std::nullopt, I},
    };
    // Names holding the log's own delimiters or comment marks must come through whole. The D is
    // written \x44 because a plain D after \xd6 would be taken as another digit of that escape.
    const std::vector<log_entry> odd = {
        {"SETUP-~1.TP2", 0, 1, std::nullopt, I},
        {"MY \"MOD\"~/SETUP.TP2", 2, 3, std::nullopt, I},
        {"A~\"%/B.TP2", 0, 4, std::nullopt, I},
        {"MODS//SETUP /* X */.TP2", 0, 5, std::nullopt, I},
        {"M\xd6\x44/SETUP-\xc4.TP2", 0, 6, std::nullopt, I},
        {"SETUP-MYMOD.TP2", 0, 7, std::nullopt, I},
    };
    const std::vector<log_entry> named = {
        {"SETUP-A.TP2", 0, 1, std::string("Named"), I},
        {"SETUP-A.TP2", 0, 2, std::string("two words"), I},
        {"SETUP-B.TP2", 3, 4, std::nullopt, I},
    };
    const struct {
        const char* fixture;
        std::vector<log_entry> entries;
    } rows[] = {
        {"normal.log", read},
        {"quick.log", read},
        {"odd.log", odd},
        {"named.log", named},
        {"header_only.log", {}},
        {"temporary.log",
         {{"SETUP-MYMOD.TP2", 0, 0, std::nullopt, I},
          {"SETUP-B.TP2", 2, 3, std::nullopt, T},
          {"MODS/SETUP-A.TP2", 1, 2, std::nullopt, I}}},
    };
    for (const auto& r : rows) {
        put_log(r.fixture);
        log_.entries = {{"STALE.TP2", 0, 0, std::nullopt, I}};
        Capture::screen screen;
        Main::load_log(cwd.paths, log_);
        EXPECT_EQ(log_.entries, r.entries) << r.fixture;
        // An empty list alone would not tell a log with just a header from a missing one, which
        // also leaves it empty but warns.
        EXPECT_EQ(screen.text().find("WARNING"), std::string::npos) << r.fixture;
    }
}

TEST_F(LoadLog, a_missing_log_warns_and_leaves_the_log_empty) {
    log_.entries = {{"STALE.TP2", 0, 0, std::nullopt, I}};
    Capture::screen screen;
    Main::load_log(cwd.paths, log_);
    EXPECT_TRUE(log_.entries.empty());
    const std::string warning =
        "WARNING: parsing log [Quenk.log]: Sys_error(\"Quenk.log: No such file or directory\")\n";
    EXPECT_EQ(screen.text(), warning);
    EXPECT_EQ(Util::context_depth(), 0u);
}

// Saving over a log that cannot be read would lose every component it lists:
// the run stops with the file as it was.
TEST_F(LoadLog, a_broken_log_stops_the_run_and_stays_as_it_was) {
    for (const char* fixture : {"malformed.log", "broken_temporary.log"}) {
        put_log(fixture);
        const std::string before = Util::read_whole_file(cwd.paths, Tp::log_file_name);
        log_.entries = {{"STALE.TP2", 0, 0, std::nullopt, I}};
        Capture::screen screen;
        // The parse error is printed as the cause, but what reaches the caller is a Util::Failure.
        EXPECT_THROW(Main::load_log(cwd.paths, log_), Util::Failure) << fixture;
        EXPECT_EQ(Util::read_whole_file(cwd.paths, Tp::log_file_name), before) << fixture;
        const std::string out = screen.text();
        EXPECT_NE(out.find("ERROR: [Quenk.log] cannot be read: Parsing.Parse_error\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(Util::context_depth(), 0u) << fixture;
    }
}

// Saved without TP2 files at hand (every name a placeholder), then read: the
// entries still installed or removed for a while come back whole, in order,
// the uninstalled ones are gone, and saving what was read gives the same file
// again.
TEST_F(LoadLog, saved_logs_read_back) {
    // Component 7 is listed twice, removed for a while and then installed: both entries have to
    // survive. The last entry tries the largest 32-bit number and a negative one.
    const std::vector<log_entry> saved = {
        {"SETUP-~1.TP2", 0, 1, std::string("Cloaks"), I},
        {"MODS/SETUP-A.TP2", 1, 2, std::nullopt, P},
        {"MY \"MOD\"~/SETUP.TP2", 2, 3, std::nullopt, I},
        {"A~\"%/B.TP2", 0, 4, std::nullopt, I},
        {"MODS//SETUP /* X */.TP2", 0, 5, std::nullopt, I},
        {"M\xd6\x44/SETUP-\xc4.TP2", 0, 6, std::nullopt, I},
        {"SETUP-A.TP2", 0, 7, std::nullopt, T},
        {"SETUP-A.TP2", 0, 7, std::nullopt, I},
        {"SETUP-A.TP2", 2147483647, -1, std::nullopt, I},
    };
    std::vector<log_entry> expected;
    for (const log_entry& e : saved) {
        if (e.status != P) {
            // The component name is not expected back, so Cloaks turns into nullopt. Of the nine
            // entries saved, the one with status P is left out and eight remain.
            expected.push_back({e.tp2, e.language, e.component, std::nullopt, e.status});
        }
    }
    Load::game game = Support::game_with(cwd.paths);
    Dc::strings strings;
    for (bool quick : {false, true}) {
        // Set anew for both rounds, since the load below replaces the list with what it read.
        log_.entries = saved;
        Capture::screen screen;
        log_.save(strings, game, quick);
        const std::string first = Util::read_whole_file(cwd.paths, Tp::log_file_name);
        Main::load_log(cwd.paths, log_);
        EXPECT_EQ(log_.entries, expected) << quick;
        log_.save(strings, game, quick);
        const std::string second = Util::read_whole_file(cwd.paths, Tp::log_file_name);
        // The line break in front of the tilde proves that the entry starts its line and is not
        // part of a comment.
        EXPECT_NE(first.find("\n~SETUP-A.TP2~ #2147483647 #-1"), std::string::npos) << first;
        // Only the uninstalled line is gone.
        const std::string uninstalled =
            quick ? "// Recently Uninstalled: ~MODS/SETUP-A.TP2~ #1 #2\n"
                  : "// Recently Uninstalled: ~MODS/SETUP-A.TP2~ #1 #2 // ??? -> ???\n";
        const std::size_t at = first.find(uninstalled);
        ASSERT_NE(at, std::string::npos) << first;
        // Cutting that one line out of the first file must give the second byte for byte, so
        // nothing else may change on the way through the reader.
        EXPECT_EQ(second, first.substr(0, at) + first.substr(at + uninstalled.size())) << quick;
    }
}

}  // namespace
