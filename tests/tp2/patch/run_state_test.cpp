// The patch engine's one reset: macros, caches, answers, the evaluator and its
// options, and the layers below.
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
    Tp::engine().action_macros["m"] = Tp::action_macro{};
    Tp::engine().interactive = false;
    Dc::st().next_strref = 5;
    Dc::available_dlgs()["X"] = Dlg::dlg{};
    Tp::reset_patch_run();
    EXPECT_TRUE(Tp::engine().action_macros.empty());
    EXPECT_TRUE(Tp::engine().interactive);
    EXPECT_EQ(Dc::st().next_strref, 0);
    EXPECT_TRUE(Dc::available_dlgs().empty());
}

}  // namespace
