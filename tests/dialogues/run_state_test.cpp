// The dialogue layer's one reset: the D compiler's table, the label counters,
// the origins, the emitter's numbers and options, and the layers below.
#include "dialogues/run_state.h"

#include <gtest/gtest.h>

#include "dialogues/d_action.h"
#include "dialogues/dc_compile.h"
#include "dialogues/dlg.h"
#include "strings/dc.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Dlg::reset_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_dialogue_layer_keeps) {
    Dlg::reset_run();
    const std::string first_label = Dc::chain_label();
    Dc::available_dlgs()["X"] = Dlg::dlg{};
    Dlg::emit_from() = false;  // the origins are recorded again
    Dlg::reset_run();
    EXPECT_TRUE(Dc::available_dlgs().empty());
    EXPECT_TRUE(Dc::pending_d_actions().empty());
    EXPECT_EQ(Dc::chain_label(), first_label);
    EXPECT_TRUE(Dlg::emit_from());
    // The run's strings belong to the run, which makes them afresh.
    EXPECT_EQ(Dc::strings().next_strref, 0);
}

}  // namespace
