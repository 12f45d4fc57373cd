// The TP2 language layer's one reset: the built-in library file is back among
// the in-memory files, whatever else the run put there.
#include "tp2/language/run_state.h"

#include <gtest/gtest.h>

#include "foundation/context.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Tparser::reset_run();
}

namespace {

TEST(RunState, the_reset_leaves_the_built_in_library_file_alone_in_memory) {
    Tparser::reset_run();
    const auto at_start = Util::inlined_files();
    ASSERT_FALSE(at_start.empty());
    Util::inlined_files().clear();
    Util::inlined_files()["mod/x.tpa"] = "text";
    Tparser::reset_run();
    EXPECT_EQ(Util::inlined_files(), at_start);
}

}  // namespace
