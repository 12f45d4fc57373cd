// The game-resource layer's one reset puts back what it keeps, and the
// foundation's too.
#include "resources/run_state.h"

#include <gtest/gtest.h>

#include "foundation/util.h"
#include "resources/load.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Load::reset_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_resource_layer_keeps) {
    Load::reset_run();
    Load::add_game_path("somewhere");
    Load::st().ok_missing_list.push_back("X.ITM");
    Load::st().game_ref = std::make_shared<Load::game>(Load::load_null_game());
    Util::set_exit_status(1);
    Load::reset_run();
    EXPECT_TRUE(Load::st().game_paths.empty());
    EXPECT_TRUE(Load::st().ok_missing_list.empty());
    EXPECT_FALSE(Load::st().game_ref);
    EXPECT_EQ(Util::exit_status(), 0);
}

}  // namespace
