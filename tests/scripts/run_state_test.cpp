// The script layer's one reset: its IDS maps and options, and the layers below.
#include "scripts/run_state.h"

#include <gtest/gtest.h>

#include "scripts/bcs_options.h"
#include "strings/dc.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Bcs::reset_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_script_layer_keeps) {
    Bcs::reset_run();
    // The run's strings are no longer the layer's: each run makes its own.
    Dc::strings strings_;
    strings_.next_strref = 12;
    Bcs::reset_run();
    EXPECT_EQ(strings_.next_strref, 12);
    EXPECT_EQ(Dc::strings().next_strref, 0);
}

}  // namespace
