// The one reset of the whole run's state: the driver's own values and every
// layer's below.
#include "driver/run_state.h"

#include <gtest/gtest.h>

#include "driver/main.h"
#include "driver/myarg.h"
#include "foundation/util.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Main::reset_run();
}

namespace {

TEST(RunState, one_reset_puts_back_the_whole_run) {
    Main::reset_run();
    Myarg::init({"quenk", "--yes"}, "xterm");
    Main::st().pause_at_exit = true;
    Util::set_exit_status(4);
    Main::reset_run();
    EXPECT_TRUE(Myarg::st().words.empty());
    EXPECT_FALSE(Main::st().pause_at_exit);
    EXPECT_EQ(Util::exit_status(), 0);
}

}  // namespace
