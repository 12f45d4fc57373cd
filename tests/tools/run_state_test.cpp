// The tools' one reset: what the string tables kept, and the layers below.
#include "tools/run_state.h"

#include <gtest/gtest.h>

#include "strings/dc.h"
#include "support/fresh_run.h"
#include "tools/string_tables.h"

void Support::reset_run_state() {
    Main::reset_tools_run();
}

namespace {

TEST(RunState, each_run_starts_with_string_tables_that_write_nothing) {
    Dc::strings strings;
    Main::string_outputs written;
    written.tlkout = "dialog.tlk";
    EXPECT_TRUE(Main::string_saving(written, strings, nullptr).saves());
    // The outputs are the run's: a new run's write nothing.
    Main::string_outputs fresh;
    EXPECT_FALSE(Main::string_saving(fresh, strings, nullptr).saves());
}

}  // namespace
