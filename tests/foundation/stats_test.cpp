/*
 * Checks that running time is charged to the right label and that the report is laid out as
 * expected. The timing tests burn real processor time, so their bounds are loose; the report test
 * records fixed numbers instead. The records are shared, so each test begins with a reset.
 */
#include "foundation/stats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "support/capture.h"

namespace {

// Spins until the user time has grown by the given seconds; a sleep would use next to none. The
// volatile counter keeps the loop from being optimised away.
void burn(double seconds) {
    double start = Stats::user_time();
    volatile unsigned long x = 0;
    while (Stats::user_time() - start < seconds) {
        for (int i = 0; i < 10000; ++i) {
            x = x + 1;
        }
    }
}

TEST(Stats, nested_time_is_charged_to_the_inner_label_only) {
    Stats::reset();
    Stats::time("outer", [] {
        burn(0.05);
        Stats::time("inner", [] { burn(0.05); });
    });
    // If outer were charged for both burns it would hold about 0.10, past the 0.08 allowed here.
    EXPECT_NEAR(Stats::total("outer"), 0.05, 0.03);
    EXPECT_NEAR(Stats::total("inner"), 0.05, 0.03);
}

TEST(Stats, a_failing_phase_is_still_charged) {
    Stats::reset();
    EXPECT_THROW(Stats::time("failing",
                             []() -> int {
                                 burn(0.03);
                                 throw std::runtime_error("x");
                             }),
                 std::runtime_error);
    EXPECT_GT(Stats::total("failing"), 0.02);
}

TEST(Stats, report_lists_labels_smallest_first_then_total) {
    Stats::reset();
    Stats::update_record("b", 2.0);
    Stats::update_record("a", 0.5);
    const Capture::memory_file f;
    Stats::print(f.file(), "\n\t\tQuenk Timings\n");
    std::string want =
        std::string("\n\t\tQuenk Timings\n") + "a                                0.500\n" +
        "b                                2.000\n" + "TOTAL                            2.500\n";
    EXPECT_EQ(f.text(), want);
    Stats::reset();
}

}  // namespace
