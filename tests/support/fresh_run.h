#pragma once
// The base of every fixture whose tests touch the program's state: each test
// starts from a run that has not begun and leaves none behind. The run's state
// is that of the libraries the test program links; each test folder defines
// reset_run_state() in its run_state_test.cpp, calling its layer's
// reset_run() (see src/foundation/run_state.h).

#include <gtest/gtest.h>

namespace Support {

void reset_run_state();

class fresh_run : public ::testing::Test {
protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }
};

}  // namespace Support
