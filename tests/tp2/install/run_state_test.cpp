// The installer's one reset: its own values, the options, and the layers
// below; and the run's session, which starts afresh with each run.
#include "tp2/install/run_state.h"

#include <gtest/gtest.h>

#include "foundation/util.h"
#include "support/fresh_run.h"
#include "tp2/install/install_session.h"
#include "tp2/install/session_fixture.h"
#include "tp2/install/tp_journal.h"
#include "tp2/install/tp_log.h"
#include "tp2/install/tp_options.h"
#include "tp2/patch/engine.h"

void Support::reset_run_state() {
    Tp::reset_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_installer_keeps) {
    // The reset reaches the layers below: the run's exit status starts afresh.
    Tp::reset_run();
    Util::set_exit_status(3);
    Tp::reset_run();
    EXPECT_EQ(Util::exit_status(), 0);
}

TEST(RunState, a_new_session_holds_nothing_of_an_earlier_run) {
    Support::session_fixture earlier_run;
    Tp::install_session& earlier = earlier_run.session;
    earlier.log.entries.push_back({"A.TP2", 0, 0, std::nullopt, Tp::mod_status::Installed});
    earlier.journal.blocked = true;
    earlier.installer.installed_this_run.push_back("line");
    earlier.installer.if_eval_read_pass = false;
    earlier.installer.string_table_saves = 4;
    earlier.engine.patch_macros["m"] = Tp::patch_macro{};
    const std::string first_label = earlier.engine.chain_labels.chain_label();
    Support::session_fixture run;
    Tp::install_session& session = run.session;
    EXPECT_TRUE(session.log.entries.empty());
    EXPECT_FALSE(session.journal.blocked);
    EXPECT_TRUE(session.installer.installed_this_run.empty());
    EXPECT_TRUE(session.installer.if_eval_read_pass);
    EXPECT_EQ(session.installer.string_table_saves, 0);
    EXPECT_TRUE(session.engine.patch_macros.empty());
    EXPECT_EQ(session.engine.chain_labels.chain_label(), first_label);
}

}  // namespace
