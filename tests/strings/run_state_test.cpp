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

TEST(RunState, a_runs_strings_start_with_one_empty_table_and_nothing_queued) {
    Dc::strings used;
    used.push_trans();
    used.queued_strref(Tlk::lse{"new", "", "new", ""}, true);
    // Each run makes its own: what one run queued is not seen by the next.
    const Dc::strings strings_;
    EXPECT_EQ(strings_.trans_strings.size(), 1u);
    EXPECT_TRUE(strings_.strings_to_add.empty());
    EXPECT_EQ(strings_.next_strref, 0);
    // Nothing resolves until a parse is handed a target.
    EXPECT_FALSE(Dc::text_target());
}

}  // namespace
