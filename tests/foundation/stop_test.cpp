#include "foundation/stop.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "support/capture.h"

namespace {

// A stop signal is only noted; the next check throws, unless held, and every
// later check throws too.
TEST(Stop, signals_stop_the_run_at_its_next_check) {
    Util::reset_stop();
    Util::catch_stop_signals();
    EXPECT_NO_THROW(Util::check_stop());
    ::raise(SIGTERM);
    EXPECT_EQ(Util::stop_signal(), SIGTERM);
    {
        const Util::stop_hold hold;
        EXPECT_NO_THROW(Util::check_stop());
    }
    Capture::screen screen;
    try {
        Util::check_stop();
        ADD_FAILURE() << "no stop";
    } catch (const Util::Stopped& s) {
        EXPECT_STREQ(s.name(), "Interrupted(\"SIGTERM\")");
    }
    EXPECT_THROW(Util::check_stop(), Util::Stopped);
    EXPECT_EQ(screen.text(), "\nStopping: SIGTERM received.\n");
    Util::reset_stop();
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
}

}  // namespace
