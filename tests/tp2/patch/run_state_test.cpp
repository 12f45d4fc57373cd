// The patch engine's one reset: the evaluator and its options, and the layers
// below; and the engine's tables, which start empty with each run's session.
#include "tp2/patch/run_state.h"

#include <gtest/gtest.h>

#include "dialogues/dc_compile.h"
#include "strings/dc.h"
#include "support/fresh_run.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval_options.h"

void Support::reset_run_state() {
    Tp::reset_patch_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_patch_engine_keeps) {
    Tp::reset_patch_run();
    Dc::available_dlgs()["X"] = Dlg::dlg{};
    Tp::reset_patch_run();
    EXPECT_TRUE(Dc::available_dlgs().empty());
}

TEST(RunState, new_engine_tables_hold_nothing_of_an_earlier_run_and_read_standard_input) {
    Dc::strings run_strings;
    run_strings.next_strref = 5;
    Tp::engine_state earlier{run_strings};
    earlier.action_macros["m"] = Tp::action_macro{};
    earlier.patch_include_cache["a.tpp"] = {};
    Dc::strings strings;
    const Tp::engine_state engine{strings};
    // The strings are the run's, which the tables refer to, not a copy.
    EXPECT_EQ(&earlier.strings(), &run_strings);
    EXPECT_EQ(engine.strings().next_strref, 0);
    EXPECT_TRUE(engine.action_macros.empty());
    EXPECT_TRUE(engine.patch_include_cache.empty());
    ASSERT_TRUE(engine.read_line);
    EXPECT_EQ(*engine.read_line.target<std::string (*)()>(), &Tp::read_stdin_line);
}

}  // namespace
