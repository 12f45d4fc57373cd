// The game-resource layer's one reset puts back what it keeps, and the
// foundation's too.
#include "resources/run_state.h"

#include <gtest/gtest.h>

#include "foundation/util.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Load::reset_run();
}

namespace {

// The layer's own values live in the game and the caller's Load::where: its
// reset is the foundation's.
TEST(RunState, the_reset_puts_back_what_the_resource_layer_keeps) {
    Load::reset_run();
    Util::set_exit_status(1);
    Load::reset_run();
    EXPECT_EQ(Util::exit_status(), 0);
}

}  // namespace
