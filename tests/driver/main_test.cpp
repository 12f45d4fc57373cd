#include "driver/main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/myarg.h"
#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/temp_cwd.h"
#include "tp2/language/tph.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Entry : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        char tmpl[] = "/tmp/quenk-main-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // A pause must never wait for a terminal.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    }
    // Between two runs of one test.
    static void fresh() {
        Util::reset();
        Util::reset_contexts();
        Stats::reset();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        Support::fresh_run::TearDown();
    }
    // The whole run on a command line, in a process of its own; returns the
    // exit status.
    int run(std::vector<std::string> args) {
        Main::process p;
        return Main::entry(p, command_line(std::move(args)));
    }
    // The same on a run the test made.
    int run(std::vector<std::string> args, Main::run& r) {
        r.command_line = command_line(std::move(args));
        Main::process p;
        return Main::entry(p, r);
    }
    static Myarg::command_line command_line(std::vector<std::string> args) {
        args.insert(args.begin(), "quenk");
        Util::set_command_line(args);
        return Myarg::command_line_of(std::move(args), "xterm");
    }
    std::string dir_;
};

// Commands queued for exit run through the shell, newest first, each announced
// on the screen (or in the log when one is open); a fatal error does not stop
// them, an immediate exit does.
TEST_F(Entry, exit_commands_run_after_the_run_unless_it_exits_at_once) {
    struct row {
        std::vector<std::string> args;
        int status;
        bool ran;
        bool logged;
        const char* before;  // printed before the first command
    };
    const std::string log = dir_ + "/q.log";
    const char* fatal = "\nFATAL ERROR: Failure(\"int_of_string\")\n";
    const row rows[] = {
        {{"--nogame"}, 0, true, false, "] Quenk version 199\n"},
        {{"--nogame", "--force-install-list", "x"}, 1, true, false, fatal},
        {{"--nogame", "--log", log}, 0, true, true, "\nTOTAL "},
        {{"--nogame", "--bogus"}, 2, false, false, ""},
    };
    const std::string ran = dir_ + "/ran";
    for (const row& r : rows) {
        fresh();
        std::filesystem::remove(ran);
        std::filesystem::remove(log);
        const std::string a = "echo a >> " + ran;
        const std::string b = "echo b >> " + ran;
        Util::add_at_exit(a);
        Util::add_at_exit(b);
        Capture::screen screen;
        EXPECT_EQ(run(r.args), r.status) << r.args.back();
        EXPECT_EQ(Util::log_channel(), nullptr);
        EXPECT_EQ(slurp(ran), r.ran ? "b\na\n" : "") << r.args.back();
        if (!r.ran) {
            EXPECT_EQ(screen.text().find("Executing"), std::string::npos);
            continue;
        }
        const std::string announced = "Executing: [" + b + "]\nExecuting: [" + a + "]\n";
        const std::string where = r.logged ? slurp(log) : screen.text();
        const std::size_t at = where.find(announced);
        ASSERT_NE(at, std::string::npos) << where;
        EXPECT_NE(where.rfind(r.before, at), std::string::npos) << where;
        EXPECT_EQ(where.substr(at + announced.size()), "") << where;
        if (r.logged) {
            EXPECT_EQ(screen.text().find("Executing"), std::string::npos);
        }
        EXPECT_TRUE(Util::at_exit_commands().empty());
    }
}

// A failure that escapes the run never reports success, and a failure status
// already recorded is kept.
TEST_F(Entry, a_fatal_error_ends_with_status_1_or_the_status_already_set) {
    Capture::screen screen;
    EXPECT_EQ(run({"--nogame", "--force-install-list", "x"}), 1);
    fresh();
    Util::set_exit_status(4);
    EXPECT_EQ(run({"--nogame", "--force-install-list", "x"}), 4);
}

// The pause at exit: on a console that closes with the program, a failed run
// waits for Enter; immediate exits never wait.
TEST_F(Entry, a_failed_run_pauses_where_the_console_would_close) {
    const std::string pause = "\nPress ENTER to exit.\n";
    struct row {
        const char* os;
        std::vector<std::string> args;
        int status;
        bool pauses;
    };
    const row rows[] = {
        {"x86_WIN32", {"--nogame", "--force-install-list", "x"}, 1, true},
        {"x86_WIN32", {"--nogame"}, 0, false},
        {"x86_WIN32", {"--nogame", "--bogus"}, 2, false},
        {"unix", {"--nogame", "--force-install-list", "x"}, 1, false},
    };
    for (const row& r : rows) {
        fresh();
        Main::run made;
        made.vars.set_string("QUENK_OS", r.os);
        Capture::screen screen;
        EXPECT_EQ(run(r.args, made), r.status);
        const std::string text = screen.text();
        const bool paused = text.size() >= pause.size() &&
                            text.compare(text.size() - pause.size(), pause.size(), pause) == 0;
        EXPECT_EQ(paused, r.pauses) << r.os << " " << r.args.back() << "\n" << text;
    }
}

// The pause a run asks for is handed to the process as the run ends, however
// it ends: setup-program mode asks for it, and the run then fails.
TEST_F(Entry, the_pause_a_run_asks_for_waits_at_the_process_exit) {
    const Support::temp_cwd cwd;  // setup-program mode writes its log here
    Main::run made;
    made.vars.set_string("QUENK_OS", "unix");
    const std::vector<std::string> words = {"setup-x", "--nogame"};
    Util::set_command_line(words);
    made.command_line = Myarg::command_line_of(words, "xterm");
    Capture::screen screen;
    Main::process p;
    EXPECT_EQ(Main::entry(p, made), 1);
    EXPECT_TRUE(p.pause_at_exit);
    const std::string pause = "\nPress ENTER to exit.\n";
    const std::string text = screen.text();
    ASSERT_GE(text.size(), pause.size()) << text;
    EXPECT_EQ(text.substr(text.size() - pause.size()), pause) << text;
}

// The built-in TP2 library is among the files of the run's game folder, which
// the run's resolver (kept past the run) reads first.
TEST_F(Entry, the_run_reads_the_built_in_library_as_a_file_of_its_game_folder) {
    const std::vector<std::string> words = {"quenk", "--nogame"};
    Util::set_command_line(words);
    Capture::screen screen;
    Main::process p;
    ASSERT_EQ(Main::entry(p, Myarg::command_line_of(words, "xterm")), 0);
    ASSERT_NE(p.ended_paths, nullptr);
    for (const auto& [name, text] : Tph::builtin_files()) {
        EXPECT_EQ(Util::load_file(*p.ended_paths, name), text) << name;
    }
}

// Operations join the run order as they are built, each once, in the place
// its number gives it.
TEST(Operations, each_runs_once_in_its_place_of_the_fixed_order) {
    int last = 0;
    for (const Main::operation& op : Main::operations()) {
        EXPECT_GT(op.number, last);
        EXPECT_LE(op.number, 34);
        last = op.number;
    }
}

}  // namespace
