// The installer's one reset: its own values, the log, the journal, the
// options, and the layers below.
#include "tp2/install/run_state.h"

#include <gtest/gtest.h>

#include "dialogues/dc_compile.h"
#include "support/fresh_run.h"
#include "tp2/install/tp_journal.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_options.h"
#include "tp2/patch/engine.h"

void Support::reset_run_state() {
    Tp::reset_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_installer_keeps) {
    Tp::reset_run();
    Tp::installer().installed_this_run.push_back("line");
    Tp::installer().if_eval_read_pass = false;
    Tp::installer().string_table_saves = 4;
    Tp::installed_log().push_back({"A.TP2", 0, 0, std::nullopt, Tp::mod_status::Installed});
    Tp::the_journal().blocked = true;
    Tp::engine().interactive = false;
    Dc::available_dlgs()["X"] = Dlg::dlg{};
    Tp::reset_run();
    EXPECT_TRUE(Tp::installer().installed_this_run.empty());
    EXPECT_TRUE(Tp::installer().if_eval_read_pass);
    EXPECT_EQ(Tp::installer().string_table_saves, 0);
    EXPECT_TRUE(Tp::installed_log().empty());
    EXPECT_FALSE(Tp::the_journal().blocked);
    EXPECT_TRUE(Tp::engine().interactive);
    EXPECT_TRUE(Dc::available_dlgs().empty());
}

}  // namespace
