// The dialogue layer's one reset: the D compiler's table, the label counters,
// the origins, the emitter's numbers and options, and the layers below.
#include "dialogues/run_state.h"

#include <gtest/gtest.h>

#include "dialogues/d_action.h"
#include "dialogues/dc_compile.h"
#include "dialogues/dlg.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/fresh_run.h"

void Support::reset_run_state() {
    Dlg::reset_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_dialogue_layer_keeps) {
    Dlg::reset_run();
    const std::string first_label = Dc::chain_label();
    Dlg::emit_from() = false;  // the origins are recorded again
    Dc::st().next_strref = 5;
    Dlg::reset_run();
    EXPECT_EQ(Dc::chain_label(), first_label);
    EXPECT_TRUE(Dlg::emit_from());
    EXPECT_EQ(Dc::st().next_strref, 0);
}

// The D compiler's table lives in its compilation: one starts empty, and
// clear empties all it holds, the texts checked included.
TEST(RunState, a_compilation_holds_nothing_of_another_and_clear_empties_it) {
    Load::game g = Load::load_null_game({});
    Dc::compilation used;
    used.pending.emplace_back("a.d", Dc::Create{Dlg::dlg{"A", {}, 0}});
    used.dialogues["X"] = Dlg::dlg{};
    EXPECT_EQ(used.checked.find(false, "True()", g), nullptr);  // binds it to g
    used.checked.add(false, "True()", "True()\n");
    ASSERT_NE(used.checked.find(false, "True()", g), nullptr);

    const Dc::compilation fresh;
    EXPECT_TRUE(fresh.pending.empty());
    EXPECT_TRUE(fresh.dialogues.empty());

    used.clear();
    EXPECT_TRUE(used.pending.empty());
    EXPECT_TRUE(used.dialogues.empty());
    EXPECT_EQ(used.checked.find(false, "True()", g), nullptr);
}

}  // namespace
