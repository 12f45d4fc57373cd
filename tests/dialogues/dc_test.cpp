/*
 * Checks the translation tables, the queue of new texts and the recorded local strings, which live
 * in state shared by the whole program. Translation tables form a stack: additions and lookups use
 * the top one, and a lookup follows @ numbers until it meets something other than a number. New
 * texts get string references from a counter and wait in a queue that later lookups and printing
 * can reach. Because that state outlives a test, the fixture resets it before each one.
 */
#include "dialogues/dc.h"

#include <gtest/gtest.h>

#include "dialogues/dlg.h"
#include "dialogues/local_strings.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "support/capture.h"

namespace {

using Dlg::Local_string;
using Dlg::Tlk_index;
using Dlg::Trans_string;

// Fills the female text and sound with the male ones, so two entries made here are equal exactly
// when text and sound are.
Tlk::lse text(const std::string& male, const std::string& sound = "") {
    return Tlk::lse{male, sound, male, sound};
}
Dlg::tlk_string local(const std::string& male, const std::string& sound = "") {
    return Local_string{text(male, sound)};
}

class DcTest : public ::testing::Test {
protected:
    // Without the resets, tables left by one test would change the next: a leftover table would
    // let the third pop in the second test succeed instead of failing.
    void SetUp() override {
        Util::reset();
        Dc::reset();
        Dlg::reset();
    }
};

TEST_F(DcTest, copied_table_is_popped_without_touching_the_one_below) {
    // No push is needed first, because a reset leaves one table on the stack.
    Dc::add_trans_strings({{1, local("one")}, {2, local("two")}});
    Dc::push_copy_trans();
    EXPECT_EQ(Dc::translation_of(1, true), local("one"));
    // Both pairs go into the copy alone: 1 is overwritten there and 3 is new there.
    Dc::add_trans_strings({{1, local("uno")}, {3, local("tres")}});
    EXPECT_EQ(Dc::translation_of(1, true), local("uno"));
    Dc::pop_trans();
    EXPECT_EQ(Dc::translation_of(1, true), local("one"));
    // Number 3 was added only to the copy, so it goes away with it.
    EXPECT_THROW(Dc::translation_of(3, false), Util::Not_found);
    ASSERT_EQ(Dc::st().trans_strings.size(), 1u);
}

TEST_F(DcTest, later_pair_for_a_number_wins_and_pushed_table_starts_empty) {
    Dc::add_trans_strings({{5, local("a")}, {5, local("b")}});
    EXPECT_EQ(Dc::translation_of(5, true), local("b"));
    // Lookup reads just the top table: 5 is still defined in the one below, yet it is not found.
    Dc::push_trans();
    EXPECT_THROW(Dc::translation_of(5, false), Util::Not_found);
    Dc::pop_trans();
    // This pop removes the table the reset left. With the stack empty, both popping and adding
    // fail.
    Dc::pop_trans();
    EXPECT_THROW(Dc::pop_trans(), Util::Failure);
    EXPECT_THROW(Dc::add_trans_strings({{1, local("x")}}), Util::Failure);
    // With nothing to copy, the copy is an empty table.
    Dc::push_copy_trans();
    EXPECT_EQ(Dc::st().trans_strings.size(), 1u);
    EXPECT_TRUE(Dc::st().trans_strings.back().empty());
}

TEST_F(DcTest, translation_follows_chains_of_numbers) {
    // Number 1 leads to 2 and from there to the text, while a table reference such as the one
    // under 4 ends the search and is returned as it is.
    Dc::add_trans_strings({{1, Trans_string{2}}, {2, local("x")}, {4, Tlk_index{12}}});
    EXPECT_EQ(Dc::translation_of(1, true), local("x"));
    EXPECT_EQ(Dc::translation_of(4, true), Dlg::tlk_string(Tlk_index{12}));
}

TEST_F(DcTest, missing_translation_is_reported_only_when_asked) {
    Dc::add_trans_strings({{1, Trans_string{7}}});
    {
        Capture::screen screen;
        EXPECT_THROW(Dc::translation_of(7, true), Util::Not_found);
        EXPECT_EQ(screen.text(), "ERROR: No translation provided for @7\n");
    }
    {
        // The number named is the one that is missing, not the one asked for.
        Capture::screen screen;
        EXPECT_THROW(Dc::translation_of(1, true), Util::Not_found);
        EXPECT_EQ(screen.text(), "ERROR: No translation provided for @7\n");
    }
    Capture::screen screen;
    EXPECT_THROW(Dc::translation_of(7, false), Util::Not_found);
    EXPECT_EQ(screen.text(), "");
}

TEST_F(DcTest, translation_loop_ends_as_a_missing_translation) {
    // Numbers 1 and 2 form a loop, 3 points at itself, and 5 enters the loop from outside.
    Dc::add_trans_strings({{1, Trans_string{2}},
                           {2, Trans_string{1}},
                           {3, Trans_string{3}},
                           {5, Trans_string{2}}});
    struct row {
        long long n;
        const char* message;
    };
    // The path stops at the first number met twice: from 5 it runs 5, 2, 1 and then 2 again. The
    // number named first is the one asked for, unlike for a plain missing translation.
    const row rows[] = {
        {1, "ERROR: No translation provided for @1: the translations loop (@1 -> @2 -> @1)\n"},
        {3, "ERROR: No translation provided for @3: the translations loop (@3 -> @3)\n"},
        {5, "ERROR: No translation provided for @5: the translations loop (@5 -> @2 -> @1 -> "
            "@2)\n"},
    };
    for (const row& r : rows) {
        // A loop is a fault of the mod, so it is reported even when a missing
        // translation would not be.
        for (bool report : {true, false}) {
            Capture::screen screen;
            EXPECT_THROW(Dc::translation_of(r.n, report), Util::Not_found);
            EXPECT_EQ(screen.text(), r.message);
        }
    }
}

TEST_F(DcTest, long_translation_chains_neither_recurse_nor_loop_for_ever) {
    // Enough links that a lookup calling itself once per link could exhaust the stack.
    constexpr long long n = 50000;
    Dc::trans_pairs pairs;
    for (long long i = 0; i < n; ++i) {
        pairs.emplace_back(i, Trans_string{i + 1});
    }
    pairs.emplace_back(n, local("end"));
    Dc::add_trans_strings(pairs);
    EXPECT_EQ(Dc::translation_of(0, true), local("end"));

    // Replaces the final text with a link back to 0, which closes the chain into one loop of 50001
    // numbers.
    Dc::add_trans_strings({{n, Trans_string{0}}});
    Capture::screen screen;
    EXPECT_THROW(Dc::translation_of(0, true), Util::Not_found);
    // A long path is shortened to its first ten and last ten entries, the repeated @0 counting as
    // the last.
    EXPECT_EQ(screen.text(),
              "ERROR: No translation provided for @0: the translations loop (@0 -> @1 -> @2 -> "
              "@3 -> @4 -> @5 -> @6 -> @7 -> @8 -> @9 -> ... -> @49992 -> @49993 -> @49994 -> "
              "@49995 -> @49996 -> @49997 -> @49998 -> @49999 -> @50000 -> @0)\n");
}

TEST_F(DcTest, new_texts_take_references_in_order_once_each) {
    // Sets the counter by hand, so the first new text gets 100 and each further one the next
    // number.
    Dc::st().next_strref = 100;
    EXPECT_EQ(Dc::queued_strref(text("a"), true), 100);
    EXPECT_EQ(Dc::queued_strref(text("b"), true), 101);
    EXPECT_EQ(Dc::queued_strref(text("a"), true), 100);
    // With false a text that is already queued is still found, but an unknown one throws instead
    // of being added.
    EXPECT_EQ(Dc::queued_strref(text("a"), false), 100);
    // Every field counts: another sound or female text is another string.
    EXPECT_EQ(Dc::queued_strref(text("a", "SND"), true), 102);
    EXPECT_EQ(Dc::queued_strref(Tlk::lse{"a", "", "fem", ""}, true), 103);
    EXPECT_THROW(Dc::queued_strref(text("c"), false), Util::Not_found);

    const std::vector<Tlk::lse> queue = {text("a"), text("b"), text("a", "SND"),
                                         Tlk::lse{"a", "", "fem", ""}};
    // The queue keeps the order of the numbers: the text at index i has reference 100 + i. The
    // final counter of 104 shows that the refused text took no number.
    EXPECT_EQ(Dc::st().strings_to_add, queue);
    EXPECT_EQ(Dc::st().next_strref, 104);
    EXPECT_EQ(Dc::st().added_strings_by_strref.at(101), text("b"));
}

TEST_F(DcTest, unquoted_print_reaches_the_texts_queued_in_this_run) {
    Tlk::table dialog(2);
    dialog[0].text = "zero";
    dialog[1].text = "o~ne";
    dialog[1].sound = "SND";
    // Two is the size of the table, so the queued text gets the first reference past its end.
    Dc::st().next_strref = 2;
    Dc::queued_strref(text("new"), true);
    EXPECT_EQ(Dc::pretty_print_no_quote(dialog, 0), "zero");
    // The text comes back bare: no delimiters, although it holds a tilde, and no sound.
    EXPECT_EQ(Dc::pretty_print_no_quote(dialog, 1), "o~ne");
    EXPECT_EQ(Dc::pretty_print_no_quote(dialog, 2), "new");
    EXPECT_EQ(Dc::pretty_print_no_quote(dialog, 3), "<Invalid Strref 3>");
    EXPECT_EQ(Dc::pretty_print_no_quote(dialog, -1), "<Invalid Strref -1>");
}

TEST_F(DcTest, local_strings_are_recorded_once_newest_first_while_asked_for) {
    // Nothing has started the recording yet, so this text is dropped and there is no list to take.
    Dlg::record_local_string(text("ignored"));
    EXPECT_FALSE(Dlg::take_local_strings());
    Dlg::start_local_strings();
    Dlg::record_local_string(text("a"));
    Dlg::record_local_string(text("b"));
    Dlg::record_local_string(text("a"));
    Dlg::record_local_string(text("a", "S"));
    ASSERT_TRUE(Dlg::recording_local_strings());
    auto got = Dlg::take_local_strings();
    ASSERT_TRUE(got);
    // The second "a" is ignored and does not move the first to the front, while "a" with a sound
    // counts as a new string. Taking the list also ends the recording.
    EXPECT_EQ(*got, (std::deque<Dlg::tlk_string>{local("a", "S"), local("b"), local("a")}));
    EXPECT_FALSE(Dlg::recording_local_strings());
}

}  // namespace
