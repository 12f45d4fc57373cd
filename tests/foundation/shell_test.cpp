#include "foundation/shell.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "foundation/case_ins.h"
#include "foundation/stop.h"
#include "support/temp_cwd.h"

namespace {

// Exit codes are the command's own; a stop signal that ended it, or that the
// shell reports as 128 + the signal, is noted as a stop of the run.
TEST(Shell, a_command_ended_by_a_stop_signal_stops_the_run) {
    const struct row {
        const char* command;
        bool signalled;
        int code;  // the exit code, or the signal
        int stop;  // the stop noted, or 0
    } rows[] = {
        {"exit 0", false, 0, 0},
        {"exit 3", false, 3, 0},
        {"kill -USR1 $$", true, SIGUSR1, 0},
        {"kill -TERM $$", true, SIGTERM, SIGTERM},
        {"kill -INT $$", true, SIGINT, SIGINT},
        {"sh -c 'kill -HUP $$'", false, 128 + SIGHUP, SIGHUP},
        {"exit 130", false, 130, SIGINT},
        {"exit 137", false, 137, 0},  // SIGKILL is no stop of ours
    };
    Case_ins::resolver paths;
    for (const row& r : rows) {
        Util::reset_stop();
        const int status = Util::run_shell(paths, r.command);
        if (r.signalled) {
            ASSERT_TRUE(WIFSIGNALED(status)) << r.command;
            EXPECT_EQ(WTERMSIG(status), r.code) << r.command;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << r.command;
            EXPECT_EQ(WEXITSTATUS(status), r.code) << r.command;
        }
        EXPECT_EQ(Util::stop_signal(), r.stop) << r.command;
    }
    // The first stop noted stays.
    Util::reset_stop();
    Util::run_shell(paths, "kill -TERM $$");
    Util::run_shell(paths, "kill -INT $$");
    EXPECT_EQ(Util::stop_signal(), SIGTERM);
    Util::reset_stop();
}

// What the command did to the files is seen at once.
TEST(Shell, the_file_index_is_read_again_after_a_command) {
    Support::temp_cwd cwd;
    EXPECT_EQ(cwd.paths.resolve("made.txt"), "made.txt");
    Util::run_shell(cwd.paths, "touch MADE.TXT");
    EXPECT_EQ(cwd.paths.resolve("made.txt"), "MADE.TXT");
}

}  // namespace
