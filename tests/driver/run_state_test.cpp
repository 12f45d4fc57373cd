// The one reset of the whole run's state: the driver's own values and every
// layer's below.
#include "driver/run_state.h"

#include <gtest/gtest.h>

#include "driver/main.h"
#include "foundation/util.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Main::reset_run();
}

namespace {

TEST(RunState, one_reset_puts_back_the_whole_run) {
    Main::reset_run();
    Util::set_exit_status(4);
    Main::reset_run();
    EXPECT_EQ(Util::exit_status(), 0);
    // The driver's own values are the run's and the process's objects: each
    // new one starts with none of the last one's.
    Main::run r;
    EXPECT_TRUE(r.command_line.words.empty());
    Main::process p;
    EXPECT_FALSE(p.pause_at_exit);
}

}  // namespace
