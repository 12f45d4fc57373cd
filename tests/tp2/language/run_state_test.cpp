// The TP2 language layer's one reset. The built-in library file is no state
// of the layer: it joins the in-memory files of the resolver the run reads
// through, which the reset leaves alone.
#include "tp2/language/run_state.h"

#include <gtest/gtest.h>

#include "foundation/case_ins.h"
#include "support/fresh_run.h"
#include "tp2/language/tph.h"

void Support::reset_run_state() {
    Tparser::reset_run();
}

namespace {

TEST(RunState, the_built_in_library_file_joins_the_resolvers_files_and_outlives_the_reset) {
    Case_ins::resolver paths;
    paths.inlined_files()["mod/x.tpa"] = "text";
    Tph::init(paths);
    const auto at_start = paths.inlined_files();
    ASSERT_EQ(at_start.size(), Tph::builtin_files().size() + 1);
    for (const auto& [name, text] : Tph::builtin_files()) {
        EXPECT_EQ(at_start.at(name), text);
    }
    Tparser::reset_run();
    EXPECT_EQ(paths.inlined_files(), at_start);
}

}  // namespace
