// The string layer's one reset puts back what it keeps, and the layers' below.
#include "strings/run_state.h"

#include <gtest/gtest.h>

#include "strings/dc.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Dc::reset_run();
}

namespace {

TEST(RunState, a_runs_strings_start_with_one_empty_table_and_nothing_queued) {
    // Each run makes its own.
    const Dc::strings strings;
    EXPECT_EQ(strings.trans_strings.size(), 1u);
    EXPECT_TRUE(strings.strings_to_add.empty());
    EXPECT_EQ(strings.next_strref, 0);
    // Nothing resolves until a parse is handed a target.
    EXPECT_FALSE(Dc::text_target());
}

}  // namespace
