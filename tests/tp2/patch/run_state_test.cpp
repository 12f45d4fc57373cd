// The patch engine's one reset: the layers below; and the engine's tables and
// evaluator state, which start afresh with each run's session.
#include "tp2/patch/run_state.h"

#include <gtest/gtest.h>

#include <random>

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
    Dc::st().next_strref = 5;
    Tp::reset_patch_run();
    EXPECT_EQ(Dc::st().next_strref, 0);
}

TEST(RunState, new_engine_tables_hold_nothing_of_an_earlier_run_and_read_standard_input) {
    Tp::engine_state earlier;
    earlier.action_macros["m"] = Tp::action_macro{};
    earlier.patch_include_cache["a.tpp"] = {};
    // The labels of the run's D compilations number on in its engine state.
    const std::string first_label = earlier.chain_labels.chain_label();
    EXPECT_NE(earlier.chain_labels.chain_label(), first_label);
    earlier.eval.report_int_errors = false;
    earlier.eval.rng.seed(9);
    Tp::engine_state engine;
    EXPECT_TRUE(engine.action_macros.empty());
    EXPECT_TRUE(engine.patch_include_cache.empty());
    EXPECT_EQ(engine.chain_labels.chain_label(), first_label);
    ASSERT_TRUE(engine.read_line);
    EXPECT_EQ(*engine.read_line.target<std::string (*)()>(), &Tp::read_stdin_line);
    // RANDOM before any seed gives the sequence of an unseeded generator.
    EXPECT_TRUE(engine.eval.report_int_errors);
    EXPECT_EQ(engine.eval.rng, std::mt19937());
}

}  // namespace
