// A setup program's mod name and the TP2 files it looks for.
#include "tools/setup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how a program's name yields the mod name and the TP2 paths to try.
TEST(Setup, mod_name_is_the_second_dash_separated_part) {
    // A leading dash adds no part, but two dashes together enclose an empty one.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"SETUP-MYMOD", "MYMOD"}, {"SETUP-MY-MOD", "MY"}, {"SETUP", ""}, {"-SETUP-FOO", "FOO"},
        {"SETUP-", ""},           {"SETUP--FOO", ""},     {"", ""},
    };
    for (const auto& [name, mod] : rows) {
        EXPECT_EQ(Main::mod_name_of(name), mod) << name;
    }
}

// An empty mod name is still put into the paths: SETUP gives .TP2 and /SETUP.TP2.
TEST(Setup, candidates_in_the_order_they_are_tried) {
    EXPECT_EQ(
        Main::setup_tp2_candidates("SETUP-FOO"),
        (std::vector<std::string>{"SETUP-FOO.TP2", "FOO.TP2", "FOO/SETUP-FOO.TP2", "FOO/FOO.TP2"}));
    EXPECT_EQ(Main::setup_tp2_candidates("SETUP"),
              (std::vector<std::string>{"SETUP.TP2", ".TP2", "/SETUP.TP2", "/.TP2"}));
}

}  // namespace
