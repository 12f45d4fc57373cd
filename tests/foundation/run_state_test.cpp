// The foundation's one reset puts back every value its modules keep.
#include "foundation/run_state.h"

#include <gtest/gtest.h>

#include <csignal>

#include "foundation/context.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/stats.h"
#include "foundation/stop.h"
#include "foundation/util.h"
#include "support/capture.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Util::reset_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_foundation_keeps) {
    // Values left by earlier tests go first, so the checks below see only what this test sets.
    Util::reset_run();
    Util::set_exit_status(3);
    Util::set_modder_mode(false);
    Util::add_at_exit("echo later");
    Regex::compile("a\\(b\\)", false);
    // lb stays in scope past the checks, so a depth of 0 cannot come from its destruction.
    auto lb = Util::lex_init_from_string("x.txt", "text");
    Util::catch_stop_signals();
    // The handler must be in place by now: the default action of SIGHUP would end the test
    // program.
    std::raise(SIGHUP);

    Util::reset_run();
    EXPECT_EQ(Util::exit_status(), 0);
    EXPECT_TRUE(Util::modder_mode());
    EXPECT_TRUE(Util::at_exit_commands().empty());
    EXPECT_EQ(Regex::cache_size(), 0u);
    EXPECT_EQ(Util::context_depth(), 0u);
    EXPECT_EQ(Util::stop_signal(), 0);
    // The default actions go back by hand, so later tests do not run with the handlers set here.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

}  // namespace
