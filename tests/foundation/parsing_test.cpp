/*
 * Feeds texts to the nest grammar to test parses started from inside another parse's actions:
 * their values, depth, error messages and the cleanup after a failure. run is the common path; it
 * turns a Parse_error into ok = false and compares both depths with those before the call. Tests
 * that cause syntax errors hold a Capture::screen, which collects the printed message.
 */
#include "foundation/parsing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/context.h"
#include "foundation/nest_driver.h"
#include "foundation/util.h"
#include "support/capture.h"

namespace {

struct outcome {
    bool ok;
    long long value;
};

// Parses a text and checks that the engine and the context stack are back where
// they were, whatever happened.
outcome run(int entry, const std::string& text) {
    const std::size_t contexts = Util::context_depth();
    const std::size_t parses = Parsing::depth();
    outcome o{false, 0};
    try {
        // Only Parse_error is caught, so a plain Failure leaves run before the depth checks; the
        // test of other failures calls parse_string itself and checks the depths there.
        o.value = Nest::parse_string(entry, "test", text);
        o.ok = true;
    } catch (const Parsing::Parse_error&) {
    }
    EXPECT_EQ(Util::context_depth(), contexts) << text;
    EXPECT_EQ(Parsing::depth(), parses) << text;
    return o;
}

TEST(Parsing, entry_points_and_nested_parses_give_their_values) {
    Capture::screen screen;
    struct row {
        int entry;
        const char* text;
        bool ok;
        long long value;
    };
    const row rows[] = {
        {1, "", true, 0},
        {2, "", true, 1},
        {1, "2 3 4", true, 9},
        {2, "2 3 4", true, 24},
        // 1 + (2 + 3 * 4): three parses below the outer one.
        {1, "1 {2 *{3 {4}}}", true, 15},
        // The outer parse goes on after its nested ones, on both sides.
        {2, "2 {1 1} 5 *{2 3} 1", true, 120},
        // An inner failure caught by the outer action counts as 0.
        {1, "1 ?{2 *} 3", true, 4},
        {1, "1 ?{2 {5 *}} 3", true, 4},
        {1, "1 ?{2 {5} 1000001} 3", true, 4},
        // Failures the outer action does not catch end every parse.
        {1, "1 {2 {3 *}} 4", false, 0},
        {1, "1 2 *", false, 0},
        {1, "1 {2", false, 0},
        {1, "1 2000000", false, 0},
        {2, "3 x", false, 0},
    };
    for (const row& r : rows) {
        outcome o = run(r.entry, r.text);
        EXPECT_EQ(o.ok, r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(o.value, r.value) << r.text;
        }
    }
}

TEST(Parsing, nested_parses_run_three_deep_with_a_context_each) {
    // The record is static and keeps its maxima between tests, so it is cleared first.
    Nest::deepest() = {};
    const std::size_t base = Util::context_depth();
    EXPECT_EQ(run(1, "{{{7}}}").value, 7);
    // The 7 is read inside three braces: one outer parse plus three nested ones makes 4.
    EXPECT_EQ(Nest::deepest().parses, 4u);
    EXPECT_EQ(Nest::deepest().contexts, base + 4);
}

TEST(Parsing, deep_right_recursion_only_costs_memory) {
    std::string text;
    for (int i = 0; i < 50000; ++i) {
        text += "1 ";
    }
    EXPECT_EQ(run(1, text).value, 50000);
    EXPECT_EQ(run(2, text).value, 1);
}

TEST(Parsing, syntax_error_is_located_in_the_outer_text_after_a_nested_parse) {
    Capture::screen screen;
    // Columns count from 0: on the fourth line the star is at 3 and the text ends at 4, where the
    // error lies. The line feeds inside the braces still count for the outer text.
    EXPECT_FALSE(run(1, "1 {2\n\n3}\n 4 *").ok);
    EXPECT_EQ(screen.text(),
              "\n[test] PARSE ERROR at line 4 column 4-4\nNear Text: \n\tsyntax error\n");
}

TEST(Parsing, action_rejects_with_its_own_message) {
    Capture::screen screen;
    // 2000000 fills columns 3 to 9, both ends included.
    EXPECT_FALSE(run(1, "12 2000000").ok);
    EXPECT_EQ(
        screen.text(),
        "\n[test] PARSE ERROR at line 1 column 3-9\nNear Text: 2000000\n\tnumber too large\n");
}

TEST(Parsing, inner_syntax_error_is_reported_in_the_inner_text) {
    Capture::screen screen;
    // The failed inner text counts as 0, so 5 + 0 + 6 gives 11.
    EXPECT_EQ(run(1, "5 ?{1 * 2} 6").value, 11);
    EXPECT_EQ(screen.text(),
              "\n[tried text] PARSE ERROR at line 1 column 4-4\nNear Text: 2\n\tsyntax error\n");
}

TEST(Parsing, other_failures_pass_through_unchanged) {
    const std::size_t contexts = Util::context_depth();
    EXPECT_THROW(Nest::parse_string(1, "test", "1 {2 {!}} 3"), Util::Failure);
    EXPECT_EQ(Util::context_depth(), contexts);
    EXPECT_EQ(Parsing::depth(), 0u);
}

}  // namespace
