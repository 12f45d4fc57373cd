// The tools' one reset: what the string tables kept, and the layers below.
#include "tools/run_state.h"

#include <gtest/gtest.h>

#include "support/fresh_run.h"
#include "tools/string_tables.h"

void Support::reset_run_state() {
    Main::reset_tools_run();
}

namespace {

TEST(RunState, the_reset_puts_back_what_the_tools_keep) {
    Main::reset_tools_run();
    Main::set_string_outputs(std::string("dialog.tlk"), std::nullopt);
    EXPECT_TRUE(Main::string_saving(nullptr).saves());
    Main::reset_tools_run();
    EXPECT_FALSE(Main::string_saving(nullptr).saves());
}

}  // namespace
