// The patch engine's one reset: the layers below; and the engine's tables and
// evaluator state, which start afresh with each run's session.
#include "tp2/patch/run_state.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/util.h"
#include "foundation/var.h"
#include "strings/dc.h"
#include "support/fresh_run.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval_options.h"

void Support::reset_run_state() {
    Tp::reset_patch_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_patch_engine_keeps) {
    // The reset reaches the layers below: the run's exit status starts afresh.
    Tp::reset_patch_run();
    Util::set_exit_status(3);
    Tp::reset_patch_run();
    EXPECT_EQ(Util::exit_status(), 0);
}

TEST(RunState, new_engine_tables_hold_nothing_of_an_earlier_run_and_read_standard_input) {
    Dc::strings run_strings;
    run_strings.next_strref = 5;
    Bcs::ids_cache run_ids;
    Var::store run_vars;
    Tp::engine_state earlier{run_strings, run_ids, run_vars};
    earlier.action_macros["m"] = Tp::action_macro{};
    earlier.patch_include_cache["a.tpp"] = {};
    // The labels of the run's D compilations number on in its engine state.
    const std::string first_label = earlier.chain_labels.chain_label();
    EXPECT_NE(earlier.chain_labels.chain_label(), first_label);
    earlier.eval.report_int_errors = false;
    earlier.eval.rng.seed(9);
    Dc::strings strings;
    Bcs::ids_cache ids;
    Var::store vars;
    Tp::engine_state engine{strings, ids, vars};
    // The strings, the IDS maps and the variables are the run's, which the
    // tables refer to, not copies.
    EXPECT_EQ(&earlier.strings(), &run_strings);
    EXPECT_EQ(&earlier.ids(), &run_ids);
    EXPECT_EQ(&earlier.vars(), &run_vars);
    EXPECT_EQ(engine.strings().next_strref, 0);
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
