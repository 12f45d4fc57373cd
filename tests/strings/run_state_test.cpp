// The string layer's one reset puts back what it keeps, and the layers' below.
#include "strings/run_state.h"

#include <gtest/gtest.h>

#include "strings/dc.h"
#include "strings/local_strings.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Dc::reset_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_string_layer_keeps) {
    Dc::reset_run();
    Dc::push_trans();
    Dc::queued_strref(Tlk::lse{"new", "", "new", ""}, true);
    Dc::reset_run();
    EXPECT_EQ(Dc::st().trans_strings.size(), 1u);
    EXPECT_TRUE(Dc::st().strings_to_add.empty());
    EXPECT_EQ(Dc::st().next_strref, 0);
    EXPECT_EQ(Dc::st().loading_game, nullptr);
}

}  // namespace
