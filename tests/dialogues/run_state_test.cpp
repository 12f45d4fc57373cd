// The dialogue layer's one reset: the label counters and the layers below; and
// the objects that hold the rest, which start afresh.
#include "dialogues/run_state.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dialogues/d_action.h"
#include "dialogues/dc_compile.h"
#include "dialogues/dlg.h"
#include "dialogues/emit_options.h"
#include "dialogues/origins.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/temp_cwd.h"

void Support::reset_run_state() {
    Dlg::reset_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_dialogue_layer_keeps) {
    // The reset reaches the layers below: the run's exit status starts afresh.
    Dlg::reset_run();
    Util::set_exit_status(3);
    Dlg::reset_run();
    EXPECT_EQ(Util::exit_status(), 0);
}

// The origins live in the run's object: a new one holds nothing of an earlier
// run, and a run's emit options record them unless told otherwise.
TEST(RunState, new_origins_hold_nothing_of_an_earlier_run) {
    Dlg::dlg a{"A", {}, 0};
    a.states.push_back(Dlg::make_state_trans(Dlg::Tlk_index{1}, "0",
                                             {Dlg::make_trans_of_next(Dlg::Absolute{"B", 0})}));
    std::string bytes;
    {
        Capture::screen quiet;
        Dlg::save_dlg(a, bytes);
        Dlg::origins earlier;
        Dlg::load_dlg("A", bytes, &earlier);
        ASSERT_EQ(Dlg::from_table_find_all(earlier, "B", 0).size(), 1u);
    }
    const Dlg::origins fresh;
    EXPECT_TRUE(Dlg::from_table_find_all(fresh, "B", 0).empty());
    EXPECT_TRUE(Dlg::emit_options{}.emit_from);
}

// Labels number on over the counters a compilation is handed (the run's), and
// start afresh with new ones; a compilation handed none keeps its own.
TEST(RunState, labels_number_on_over_the_counters_of_the_run) {
    Dc::label_counters run;
    const std::string first_label = run.chain_label();
    EXPECT_EQ(first_label, "!chain_1");
    Dc::compilation joined(run);
    EXPECT_EQ(joined.labels().chain_label(), "!chain_2");
    EXPECT_EQ(run.chain_label(), "!chain_3");
    Dc::compilation alone;
    EXPECT_EQ(alone.labels().chain_label(), first_label);
    EXPECT_EQ(Dc::label_counters{}.chain_label(), first_label);
    EXPECT_EQ(run.next_line_number(), 0);
    EXPECT_EQ(run.next_line_number(), 1);
}

// The D compiler's table lives in its compilation: one starts empty, and
// clear empties all it holds, the texts checked included.
TEST(RunState, a_compilation_holds_nothing_of_another_and_clear_empties_it) {
    Case_ins::resolver paths;
    Load::game g = Load::load_null_game(paths, {});
    Bcs::ids_cache ids;
    Dc::compilation used;
    used.pending.emplace_back("a.d", Dc::Create{Dlg::dlg{"A", {}, 0}});
    used.dialogues["X"] = Dlg::dlg{};
    EXPECT_EQ(used.checked.find(false, "True()", g, ids), nullptr);  // binds it to g
    used.checked.add(false, "True()", "True()\n");
    ASSERT_NE(used.checked.find(false, "True()", g, ids), nullptr);

    const Dc::compilation fresh;
    EXPECT_TRUE(fresh.pending.empty());
    EXPECT_TRUE(fresh.dialogues.empty());

    used.clear();
    EXPECT_TRUE(used.pending.empty());
    EXPECT_TRUE(used.dialogues.empty());
    EXPECT_EQ(used.checked.find(false, "True()", g, ids), nullptr);
}

// The texts checked hold for the IDS maps they were checked with: another
// run's maps, or the same maps once they forgot a file, check them again.
TEST(RunState, checked_texts_hold_only_for_the_maps_they_were_checked_with) {
    Support::temp_cwd cwd;
    std::ofstream("OBJECT.IDS") << "1 Myself\n";
    Load::game g = Load::load_null_game(cwd.paths, {.override_paths = {cwd.path().string()}});
    Bcs::ids_cache ids;
    Bcs::ids_cache other;
    Dparser::checked_texts checked;
    auto seen = [&](Bcs::ids_cache& maps) {
        if (checked.find(false, "True()", g, maps) != nullptr) {
            return true;
        }
        checked.add(false, "True()", "True()\n");
        return false;
    };
    EXPECT_FALSE(seen(ids));
    EXPECT_TRUE(seen(ids));
    EXPECT_FALSE(seen(other));
    EXPECT_TRUE(seen(other));
    Capture::screen quiet;
    Bcs::get_ids_map(other, g, "OBJECT");
    EXPECT_TRUE(seen(other));
    Bcs::clear_ids_map(other, g);
    EXPECT_EQ(quiet.text(), "[OBJECT.IDS] parsed\n[*.IDS] forgotten\n");
    EXPECT_FALSE(seen(other));
    EXPECT_TRUE(seen(other));
}

}  // namespace
