/*
 * Drives one run's string state from translation lookup to changed game tables. A numbered text
 * goes through a stack of translation tables until it ends in a literal text or a game reference;
 * a literal is then searched in the game's tables and, if absent, queued under the next free
 * number. These numbers hold only if the counter starts at the table's size and the queue is
 * appended in order, so the tests that add texts set the counter first. Later tests cover undoing
 * queued texts after a mark, overwriting strings with a record of the old entries, and the target
 * through which a parser reaches all this.
 */
#include "strings/dc.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "strings/local_strings.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

using Dlg::Local_string;
using Dlg::Tlk_index;
using Dlg::Trans_string;

// The female text and sound repeat the male ones, so such a text does not match a table entry
// whose female side differs.
Tlk::lse text(const std::string& male, const std::string& sound = "") {
    return Tlk::lse{male, sound, male, sound};
}
Dlg::tlk_string local(const std::string& male, const std::string& sound = "") {
    return Local_string{text(male, sound)};
}

class DcTest : public Support::fresh_run {
protected:
    // Each test gets a new object, which starts with one empty translation table and a counter of
    // 0.
    Dc::strings strings_;
};

// The copy answers like the table below it until it is changed. Adding 1 and 3 alters the top
// table alone, so after the pop 1 is "one" again and 3 is unknown.
TEST_F(DcTest, copied_table_is_popped_without_touching_the_one_below) {
    strings_.add_trans_strings({{1, local("one")}, {2, local("two")}});
    strings_.push_copy_trans();
    EXPECT_EQ(strings_.translation_of(1, true), local("one"));
    strings_.add_trans_strings({{1, local("uno")}, {3, local("tres")}});
    EXPECT_EQ(strings_.translation_of(1, true), local("uno"));
    strings_.pop_trans();
    EXPECT_EQ(strings_.translation_of(1, true), local("one"));
    EXPECT_THROW(strings_.translation_of(3, false), Util::Not_found);
    ASSERT_EQ(strings_.trans_strings.size(), 1u);
}

TEST_F(DcTest, later_pair_for_a_number_wins_and_pushed_table_starts_empty) {
    strings_.add_trans_strings({{5, local("a")}, {5, local("b")}});
    EXPECT_EQ(strings_.translation_of(5, true), local("b"));
    // Lookup looks at the top table alone: 5 is still in the table below, yet it is not found.
    strings_.push_trans();
    EXPECT_THROW(strings_.translation_of(5, false), Util::Not_found);
    // Two pops remove the pushed table and the one the run started with. With no table left, both
    // popping and adding fail.
    strings_.pop_trans();
    strings_.pop_trans();
    EXPECT_THROW(strings_.pop_trans(), Util::Failure);
    EXPECT_THROW(strings_.add_trans_strings({{1, local("x")}}), Util::Failure);
    // With nothing to copy, the copy is an empty table.
    strings_.push_copy_trans();
    EXPECT_EQ(strings_.trans_strings.size(), 1u);
    EXPECT_TRUE(strings_.trans_strings.back().empty());
}

TEST_F(DcTest, translation_follows_chains_of_numbers) {
    strings_.add_trans_strings({{1, Trans_string{2}}, {2, local("x")}, {4, Tlk_index{12}}});
    // 1 leads to 2, whose literal ends the chain. In the next check 4 ends at once, because a game
    // reference is a final value and is returned without a look at any game table.
    EXPECT_EQ(strings_.translation_of(1, true), local("x"));
    EXPECT_EQ(strings_.translation_of(4, true), Dlg::tlk_string(Tlk_index{12}));
}

TEST_F(DcTest, missing_translation_is_reported_only_when_asked) {
    strings_.add_trans_strings({{1, Trans_string{7}}});
    {
        Capture::screen screen;
        EXPECT_THROW(strings_.translation_of(7, true), Util::Not_found);
        EXPECT_EQ(screen.text(), "ERROR: No translation provided for @7\n");
    }
    {
        // The number named is the one that is missing, not the one asked for.
        Capture::screen screen;
        EXPECT_THROW(strings_.translation_of(1, true), Util::Not_found);
        EXPECT_EQ(screen.text(), "ERROR: No translation provided for @7\n");
    }
    // With reporting off the screen stays empty, but the exception is still thrown, so a caller
    // can fall back quietly.
    Capture::screen screen;
    EXPECT_THROW(strings_.translation_of(7, false), Util::Not_found);
    EXPECT_EQ(screen.text(), "");
}

// The chain is printed up to the first number that comes a second time. Entry 5 leads into a loop
// it is not part of, 5 to 2 to 1 and back to 2, so the message ends at @2 and not at @5. The
// number named is the one asked for, unlike with a plain missing translation.
TEST_F(DcTest, translation_loop_ends_as_a_missing_translation) {
    strings_.add_trans_strings(
        {{1, Trans_string{2}}, {2, Trans_string{1}}, {3, Trans_string{3}}, {5, Trans_string{2}}});
    struct row {
        long long n;
        const char* message;
    };
    const row rows[] = {
        {1, "ERROR: No translation provided for @1: the translations loop (@1 -> @2 -> @1)\n"},
        {3, "ERROR: No translation provided for @3: the translations loop (@3 -> @3)\n"},
        {5,
         "ERROR: No translation provided for @5: the translations loop (@5 -> @2 -> @1 -> "
         "@2)\n"},
    };
    for (const row& r : rows) {
        // A loop is a fault of the mod, so it is reported even when a missing
        // translation would not be.
        for (bool report : {true, false}) {
            Capture::screen screen;
            EXPECT_THROW(strings_.translation_of(r.n, report), Util::Not_found);
            EXPECT_EQ(screen.text(), r.message);
        }
    }
}

TEST_F(DcTest, long_translation_chains_neither_recurse_nor_loop_for_ever) {
    // One chain of 50000 links, from 0 to the literal at n, makes a walk that used a stack frame
    // per link very deep.
    constexpr long long n = 50000;
    Dc::trans_pairs pairs;
    for (long long i = 0; i < n; ++i) {
        pairs.emplace_back(i, Trans_string{i + 1});
    }
    pairs.emplace_back(n, local("end"));
    strings_.add_trans_strings(pairs);
    EXPECT_EQ(strings_.translation_of(0, true), local("end"));

    // The later pair replaces the literal at n and closes the chain into a loop of 50001 numbers.
    // With the repeated @0 that makes 50002 to print, of which the message keeps the first ten and
    // the last ten around the dots.
    strings_.add_trans_strings({{n, Trans_string{0}}});
    Capture::screen screen;
    EXPECT_THROW(strings_.translation_of(0, true), Util::Not_found);
    EXPECT_EQ(screen.text(),
              "ERROR: No translation provided for @0: the translations loop (@0 -> @1 -> @2 -> "
              "@3 -> @4 -> @5 -> @6 -> @7 -> @8 -> @9 -> ... -> @49992 -> @49993 -> @49994 -> "
              "@49995 -> @49996 -> @49997 -> @49998 -> @49999 -> @50000 -> @0)\n");
}

TEST_F(DcTest, new_texts_take_references_in_order_once_each) {
    // Stands for a game that already holds 100 strings, so the first new text gets 100.
    strings_.next_strref = 100;
    EXPECT_EQ(strings_.queued_strref(text("a"), true), 100);
    EXPECT_EQ(strings_.queued_strref(text("b"), true), 101);
    EXPECT_EQ(strings_.queued_strref(text("a"), true), 100);
    // The flag governs adding only: a text that is already queued is found without permission to
    // add.
    EXPECT_EQ(strings_.queued_strref(text("a"), false), 100);
    // Every field counts: another sound or female text is another string.
    EXPECT_EQ(strings_.queued_strref(text("a", "SND"), true), 102);
    EXPECT_EQ(strings_.queued_strref(Tlk::lse{"a", "", "fem", ""}, true), 103);
    // A refused text uses up no number, which is why the counter ends at 104 after four distinct
    // texts.
    EXPECT_THROW(strings_.queued_strref(text("c"), false), Util::Not_found);

    const std::vector<Tlk::lse> queue = {text("a"), text("b"), text("a", "SND"),
                                         Tlk::lse{"a", "", "fem", ""}};
    EXPECT_EQ(strings_.strings_to_add, queue);
    EXPECT_EQ(strings_.next_strref, 104);
    // The argument is a reference, not a position in the queue: 101 is the second text queued from
    // 100.
    EXPECT_EQ(strings_.strings_to_add.male_of(101), "b");
}

TEST_F(DcTest, unquoted_print_reaches_the_texts_queued_in_this_run) {
    Tlk::table dialog(2);
    dialog[0].text = "zero";
    dialog[1].text = "o~ne";
    dialog[1].sound = "SND";
    // The counter must equal the table's size, so that number 2 means the first queued text and
    // not a gap or an existing entry.
    strings_.next_strref = 2;
    strings_.queued_strref(text("new"), true);
    EXPECT_EQ(strings_.pretty_print_no_quote(dialog, 0), "zero");
    // The text is printed bare: neither the tilde in it brings quotes nor does its sound appear.
    EXPECT_EQ(strings_.pretty_print_no_quote(dialog, 1), "o~ne");
    EXPECT_EQ(strings_.pretty_print_no_quote(dialog, 2), "new");
    EXPECT_EQ(strings_.pretty_print_no_quote(dialog, 3), "<Invalid Strref 3>");
    EXPECT_EQ(strings_.pretty_print_no_quote(dialog, -1), "<Invalid Strref -1>");
}

// A small game's string tables: entry i has the text "t<i>", entry 2 has a
// sound, and the female table differs at entry 3.
struct tables {
    Tlk::table dialog;
    Tlk::table dialogf;
    Tlk::text_index search;
    bool with_female = true;

    // n must be at least 4, since entries 2 and 3 are changed below.
    explicit tables(int n = 5) {
        for (int i = 0; i < n; ++i) {
            Tlk::tlk_entry e;
            e.text = "t" + std::to_string(i);
            dialog.push_back(e);
        }
        dialog[2].sound = "SND";
        // Copied after the sound is set, so entry 2 is the same in both tables and entry 3 becomes
        // the sole difference.
        dialogf = dialog;
        dialogf[3].text = "f3";
        // The index is keyed by male text alone. A hit still has to agree in sound and, where
        // there is a female table, in female text.
        for (int i = 0; i < n; ++i) {
            search.bind(dialog[static_cast<std::size_t>(i)].text, i);
        }
    }
    // The female table is passed by pointer into this object, so the view must not outlive it;
    // null means the game has none.
    Dc::string_tables view() const { return {dialog, search, with_female ? &dialogf : nullptr}; }
};

long long resolve(Dc::strings& strings, const tables& g, const Dlg::tlk_string& t,
                  bool may_add = true) {
    // Failures are always reported here; a test that wants silence calls resolve_in itself.
    return strings.resolve_in(g.view(), may_add, true, t).index;
}

TEST_F(DcTest, resolution_finds_known_texts_and_queues_new_ones) {
    tables g;
    strings_.next_strref = 5;
    // A reference is returned unchecked, though the table ends at 4.
    EXPECT_EQ(resolve(strings_, g, Tlk_index{42}), 42);
    EXPECT_EQ(resolve(strings_, g, local("t1")), 1);
    EXPECT_EQ(resolve(strings_, g, local("t2", "SND")), 2);
    EXPECT_EQ(resolve(strings_, g, Local_string{{"t3", "", "f3", ""}}), 3);
    EXPECT_TRUE(strings_.strings_to_add.empty());

    // The same new text twice shares one reference; another sound is another text.
    EXPECT_EQ(resolve(strings_, g, local("new")), 5);
    EXPECT_EQ(resolve(strings_, g, local("new")), 5);
    EXPECT_EQ(resolve(strings_, g, local("new", "S")), 6);
    // Entry 2 has a sound and entry 3 another female text: neither matches.
    EXPECT_EQ(resolve(strings_, g, local("t2")), 7);
    EXPECT_EQ(resolve(strings_, g, local("t3")), 8);
    EXPECT_EQ(strings_.strings_to_add.size(), 4u);
    // Four distinct new texts took 5 to 8; the repeated "new" took none.
    EXPECT_EQ(strings_.next_strref, 9);

    // Without a female table only the male text and sound count.
    g.with_female = false;
    // The same male text was queued as 8 while the female table counted. Now the game's entry 3
    // matches, and the game's tables win over the queue.
    EXPECT_EQ(resolve(strings_, g, Local_string{{"t3", "", "other", ""}}), 3);

    EXPECT_THROW(resolve(strings_, g, local("unseen"), false), Util::Not_found);
    EXPECT_EQ(resolve(strings_, g, local("new"), false), 5);
    EXPECT_EQ(strings_.next_strref, 9);
}

TEST_F(DcTest, resolution_goes_through_the_translation_table) {
    tables g;
    strings_.next_strref = 5;
    strings_.add_trans_strings({{1, Trans_string{2}},
                                {2, local("x")},
                                {3, local("t4")},
                                {4, Tlk_index{0}},
                                {8, Trans_string{9}},
                                {9, Trans_string{8}}});
    // 1 and 2 both end in the literal "x", so the first call queues it as 5 and the second finds
    // it there.
    EXPECT_EQ(resolve(strings_, g, Trans_string{1}), 5);
    EXPECT_EQ(resolve(strings_, g, Trans_string{2}), 5);
    EXPECT_EQ(resolve(strings_, g, Trans_string{3}), 4);
    EXPECT_EQ(resolve(strings_, g, Trans_string{4}), 0);
    {
        Capture::screen screen;
        EXPECT_THROW(resolve(strings_, g, Trans_string{7}), Util::Not_found);
        EXPECT_EQ(screen.text(), "ERROR: No translation provided for @7\n");
    }
    {
        Capture::screen screen;
        EXPECT_THROW(strings_.resolve_in(g.view(), true, false, Trans_string{7}), Util::Not_found);
        EXPECT_EQ(screen.text(), "");
    }
    Capture::screen screen;
    EXPECT_THROW(resolve(strings_, g, Trans_string{8}), Util::Not_found);
    EXPECT_EQ(screen.text(),
              "ERROR: No translation provided for @8: the translations loop (@8 -> @9 -> @8)\n");
    // The lookups that failed queued nothing, and "t4" was already in the game.
    EXPECT_EQ(strings_.strings_to_add, std::vector<Tlk::lse>{text("x")});
}

// The last argument tells whether a game reference is acceptable as the source. It is tested after
// translation, so a number that leads to a reference is refused just like the reference itself.
TEST_F(DcTest, forced_string_entries_and_their_refusals) {
    tables g;
    strings_.add_trans_strings({{1, local("tra", "S")}, {2, Tlk_index{3}}});
    auto [m, f] = strings_.entries_of(g.view(), Local_string{{"m", "MS", "f", "FS"}}, false);
    EXPECT_EQ(m.text, "m");
    EXPECT_EQ(m.sound, "MS");
    EXPECT_EQ(f.text, "f");
    EXPECT_EQ(f.sound, "FS");
    EXPECT_EQ(strings_.entries_of(g.view(), Trans_string{1}, false).first.text, "tra");
    auto [m3, f3] = strings_.entries_of(g.view(), Tlk_index{3}, true);
    EXPECT_EQ(m3.text, "t3");
    EXPECT_EQ(f3.text, "f3");
    EXPECT_EQ(strings_.entries_of(g.view(), Trans_string{2}, true).second.text, "f3");
    g.with_female = false;
    // Without a female table the female half of the pair is the entry of the main table.
    EXPECT_EQ(strings_.entries_of(g.view(), Tlk_index{3}, true).second.text, "t3");

    // Some refusals print a line before they throw, so each row pairs the screen text with the
    // exception.
    struct bad {
        Dlg::tlk_string text;
        bool allow;
        const char* printed;
        const char* failure;
    };
    // With five entries the valid indexes are 0 to 4, and the upper figure printed is the number
    // of entries. Where references are not allowed that refusal comes first, whatever the index.
    const bad rows[] = {
        {Tlk_index{0}, false, "", "Failure(\"SET_STRING does not allow #strrefs\")"},
        {Trans_string{2}, false, "", "Failure(\"SET_STRING does not allow #strrefs\")"},
        {Tlk_index{5}, true, "SET_STRING 5 out of range 0 -- 5\n",
         "Failure(\"SET_STRING out of range\")"},
        {Tlk_index{-1}, true, "SET_STRING -1 out of range 0 -- 5\n",
         "Failure(\"SET_STRING out of range\")"},
        {Trans_string{6}, true, "ERROR: No translation provided for @6\n", "Not_found"},
    };
    for (const bad& r : rows) {
        Capture::screen screen;
        try {
            strings_.entries_of(g.view(), r.text, r.allow);
            ADD_FAILURE() << r.failure;
        } catch (const Util::Error& e) {
            // Both kinds of exception are caught through their common base, so the printable form
            // is what tells a Failure from a Not_found.
            EXPECT_EQ(e.printable(), r.failure);
        }
        EXPECT_EQ(screen.text(), r.printed);
    }
}

TEST_F(DcTest, shown_text_of_each_kind) {
    tables g;
    // A tilde inside the text rules out tildes as delimiters, so this entry is shown in double
    // quotes.
    g.dialog[1].text = "a~b";
    strings_.add_trans_strings({{1, Trans_string{2}}, {2, Tlk_index{2}}, {3, local("three")}});
    EXPECT_EQ(strings_.single_string_in(g.view(), Tlk_index{0}), "~t0~");
    EXPECT_EQ(strings_.single_string_in(g.view(), Tlk_index{1}), "\"a~b\"");
    EXPECT_EQ(strings_.single_string_in(g.view(), Tlk_index{2}), "~t2~ [SND]");
    EXPECT_EQ(strings_.single_string_in(g.view(), Tlk_index{9}), "<Invalid Strref 9>");
    // A literal is shown bare, without the delimiters and sound tag that a string taken from the
    // game's table gets.
    EXPECT_EQ(strings_.single_string_in(g.view(), local("lit")), "lit");
    EXPECT_EQ(strings_.single_string_in(g.view(), Trans_string{1}), "~t2~ [SND]");
    EXPECT_EQ(strings_.single_string_in(g.view(), Trans_string{3}), "three");
    EXPECT_THROW(strings_.single_string_in(g.view(), Trans_string{4}), Util::Not_found);
}

TEST_F(DcTest, translation_test_lists_the_numbers_that_are_in_the_game) {
    tables g;
    strings_.next_strref = 5;
    strings_.add_trans_strings(
        {{30, local("t4")}, {2, local("new")}, {10, Tlk_index{1}}, {4, Trans_string{10}}});
    std::string out;
    // Output goes by ascending number, not by the order of the pairs. 4 is listed under the
    // reference that 10 leads to; 2 is left out because its text resolves to 5, past the end of
    // the table.
    strings_.test_trans_in([&](const std::string& s) { out += s; }, g.view());
    EXPECT_EQ(out, "@4 is #1\n@10 is #1\n@30 is #4\n");
    // The new text is queued like any other.
    EXPECT_EQ(strings_.strings_to_add, std::vector<Tlk::lse>{text("new")});
}

// A loaded game of four strings "s0".."s3", with a female table "f0".."f3"
// unless asked otherwise.
Load::game small_game(bool female = true) {
    Load::game g;
    for (int i = 0; i < 4; ++i) {
        Tlk::tlk_entry e;
        e.text = "s" + std::to_string(i);
        g.dialog.push_back(e);
        e.text = "f" + std::to_string(i);
        if (female) {
            // The female table is optional and is made on first use, so a game without one has no
            // table at all rather than an empty one.
            if (!g.dialogf) {
                g.dialogf.emplace();
            }
            g.dialogf->push_back(e);
        }
    }
    // Comes last because the search is built from the entries present at this moment.
    Load::create_dialog_search(g);
    return g;
}

TEST_F(DcTest, queued_strings_land_at_their_numbers_when_appended) {
    Load::game g = small_game();
    // The numbers handed out below are right only if the first queued text will land just past the
    // last entry.
    strings_.next_strref = static_cast<long long>(g.dialog.size());
    EXPECT_EQ(strings_.resolve_tlk_string(g, Local_string{{"s1", "", "f1", ""}}).index, 1);
    EXPECT_EQ(strings_.resolve_tlk_string(g, Local_string{{"a", "", "fa", ""}}).index, 4);
    EXPECT_EQ(strings_.resolve_tlk_string(g, local("b")).index, 5);
    // Another female text makes another string.
    EXPECT_EQ(strings_.resolve_tlk_string_opt(g, local("a")),
              std::optional<Tlk_index>(Tlk_index{6}));
    EXPECT_EQ(strings_.resolve_tlk_string_opt(g, std::nullopt), std::nullopt);
    {
        // The captured text is not read; this keeps anything printed during the append out of the
        // test's output.
        Capture::screen screen;
        // The queue hands its texts over in order, and appending them in that order puts "a" at 4,
        // "b" at 5 and the second "a" at 6, the numbers already given out.
        strings_.strings_to_add.append_queue(
            [&](std::vector<Tlk::lse>& texts) { Load::append_strings(g, texts); });
    }
    EXPECT_TRUE(strings_.strings_to_add.empty());
    ASSERT_EQ(g.dialog.size(), 7u);
    EXPECT_EQ(g.dialog[4].text, "a");
    EXPECT_EQ((*g.dialogf)[4].text, "fa");
    EXPECT_EQ(g.dialog[6].text, "a");
    // Once appended, the texts are the game's own.
    EXPECT_EQ(strings_.resolve_tlk_string(g, local("b")).index, 5);
    EXPECT_EQ(strings_.single_string_of_tlk_string(g, Tlk_index{5}), "~b~");
}

// A component that fails takes back the numbers it gave: whether its texts
// are still queued or were appended to the tables on the way, the next text
// gets the first of them, and texts queued before the mark stay.
TEST_F(DcTest, dropping_strings_since_a_mark_gives_their_numbers_back) {
    for (bool appended : {false, true}) {
        SCOPED_TRACE(appended);
        // Both rounds share one fixture object, so the second needs fresh state or it would start
        // with the first round's texts and numbers.
        strings_ = Dc::strings();
        Load::game g = small_game();
        strings_.next_strref = static_cast<long long>(g.dialog.size());
        EXPECT_EQ(strings_.resolve_tlk_string(g, local("before")).index, 4);
        const Dc::strings_mark mark = strings_.mark_strings();
        EXPECT_EQ(strings_.resolve_tlk_string(g, local("mine")).index, 5);
        // Asking for an earlier text after the mark does not make it part of what is dropped; it
        // keeps 4.
        EXPECT_EQ(strings_.resolve_tlk_string(g, local("before")).index, 4);
        EXPECT_EQ(strings_.resolve_tlk_string(g, local("also mine")).index, 6);
        if (appended) {
            Capture::screen screen;
            strings_.strings_to_add.append_queue(
                [&](std::vector<Tlk::lse>& texts) { Load::append_strings(g, texts); });
            // Cleared so that the later check shows whether dropping marks the table as changed by
            // itself. It does so when it cut entries off, and not when the texts were merely
            // queued.
            g.dialog_mod = false;
        }
        strings_.drop_strings_since(mark, g);
        EXPECT_EQ(strings_.next_strref, 5);
        // Appending had grown the table to 7, and dropping cuts it to 5 because "before" was
        // queued ahead of the mark. If nothing was appended the table still has its 4 entries and
        // "before" waits in the queue.
        EXPECT_EQ(g.dialog.size(), appended ? 5u : 4u);
        EXPECT_EQ(g.dialogf->size(), g.dialog.size());
        EXPECT_EQ(g.dialog_mod, appended);
        // The dropped texts are new again, the kept one is known.
        EXPECT_EQ(strings_.resolve_tlk_string(g, local("next")).index, 5);
        // "mine" had number 5 before the drop. Getting 6 now shows that the search forgot it as
        // well; a stale hit would return 5, which belongs to "next".
        EXPECT_EQ(strings_.resolve_tlk_string(g, local("mine")).index, 6);
        EXPECT_EQ(strings_.resolve_tlk_string(g, local("before")).index, 4);
    }
}

TEST_F(DcTest, set_string_records_the_old_entries_newest_first) {
    Load::game g = small_game();
    strings_.add_trans_strings({{9, Local_string{{"tm", "MS", "tf", "FS"}}}});
    strings_.set_string(g, 3, local("x"), false);
    strings_.set_string(g, 3, Trans_string{9}, false);
    // The source is read at the time of the call, so string 0 receives what the second change put
    // into string 3.
    strings_.set_string(g, 0, Tlk_index{3}, true);
    EXPECT_EQ(g.dialog[3].text, "tm");
    EXPECT_EQ(g.dialog[3].sound, "MS");
    EXPECT_EQ((*g.dialogf)[3].text, "tf");
    EXPECT_EQ((*g.dialogf)[3].sound, "FS");
    EXPECT_EQ(g.dialog[0].text, "tm");
    EXPECT_EQ((*g.dialogf)[0].text, "tf");
    EXPECT_TRUE(g.dialog_mod);
    EXPECT_TRUE(g.dialogf_mod);
    // One record per change, even for the same string, with the latest in front. Undoing from the
    // front turns string 3 from "tm" to "x" and then to "s3"; the other order would leave "x".
    ASSERT_EQ(g.str_sets.size(), 3u);
    EXPECT_EQ(g.str_sets[0].strref, 0);
    EXPECT_EQ(g.str_sets[0].old_dialog.text, "s0");
    EXPECT_EQ(g.str_sets[1].strref, 3);
    EXPECT_EQ(g.str_sets[1].old_dialog.text, "x");
    EXPECT_EQ(g.str_sets[2].old_dialog.text, "s3");
    EXPECT_EQ(g.str_sets[2].old_dialogf->text, "f3");
    // The overwritten string is not handed out for its new text, so no other
    // text comes to depend on a change that an uninstall takes back.
    EXPECT_THROW(
        strings_.resolve_tlk_string_internal(false, true, g, Local_string{{"x", "", "x", ""}}),
        Util::Not_found);
}

TEST_F(DcTest, set_string_without_female_table_records_the_dialog_entry_twice) {
    Load::game g = small_game(false);
    strings_.set_string(g, 2, local("new"), false);
    EXPECT_EQ(g.dialog[2].text, "new");
    // Setting a string does not create a female table, yet the record still fills its female half,
    // here with the old main entry.
    EXPECT_FALSE(g.dialogf);
    EXPECT_FALSE(g.dialogf_mod);
    ASSERT_EQ(g.str_sets.size(), 1u);
    EXPECT_EQ(g.str_sets[0].old_dialog.text, "s2");
    EXPECT_EQ(g.str_sets[0].old_dialogf->text, "s2");
}

TEST_F(DcTest, refused_set_string_leaves_the_game_as_it_was) {
    Load::game g = small_game();
    struct bad {
        long long n;
        Dlg::tlk_string text;
        bool allow;
        const char* printed;
        const char* failure;
    };
    // The first two rows have a bad target and the others a bad source. Target 4 is just past the
    // end, as new strings cannot be made this way.
    const bad rows[] = {
        {4, local("x"), false, "SET_STRING 4 out of range 0 -- 4\n",
         "Failure(\"SET_STRING out of range\")"},
        {-1, local("x"), false, "SET_STRING -1 out of range 0 -- 4\n",
         "Failure(\"SET_STRING out of range\")"},
        {1, Tlk_index{2}, false, "", "Failure(\"SET_STRING does not allow #strrefs\")"},
        {1, Tlk_index{4}, true, "SET_STRING 4 out of range 0 -- 4\n",
         "Failure(\"SET_STRING out of range\")"},
        {1, Trans_string{3}, false, "ERROR: No translation provided for @3\n", "Not_found"},
    };
    for (const bad& r : rows) {
        Capture::screen screen;
        try {
            strings_.set_string(g, r.n, r.text, r.allow);
            ADD_FAILURE() << r.failure;
        } catch (const Util::Error& e) {
            EXPECT_EQ(e.printable(), r.failure);
        }
        EXPECT_EQ(screen.text(), r.printed);
    }
    // Checked after all rows, so it covers them together: every refusal comes before the first
    // write, and no record is left for an undo.
    EXPECT_TRUE(g.str_sets.empty());
    EXPECT_FALSE(g.dialog_mod);
    EXPECT_FALSE(g.dialogf_mod);
    EXPECT_EQ(g.dialog[1].text, "s1");
}

TEST_F(DcTest, parse_time_strings_need_a_text_target) {
    strings_.add_trans_strings({{1, Local_string{{"s2", "", "f2", ""}}}});
    // With no game bound, resolving hands the value back untouched, so a translation number can
    // wait for later, while setting a string has nothing to act on and fails.
    const Dc::text_target none;
    EXPECT_EQ(none.resolve(Trans_string{1}), Dlg::tlk_string(Trans_string{1}));
    try {
        none.set_string(0, local("x"));
        ADD_FAILURE();
    } catch (const Util::Failure& e) {
        EXPECT_EQ(e.text(), "cannot set strings at this point: no game loaded");
    }

    Load::game g = small_game();
    const Dc::text_target target(strings_, g);
    // The translated text equals entry 2 in both tables, so nothing is queued and the counter can
    // stay at 0 in this test.
    EXPECT_EQ(target.resolve(Trans_string{1}), Dlg::tlk_string(Tlk_index{2}));
    // References are allowed here: !0 #3 copies string 3.
    target.set_string(0, Tlk_index{3});
    EXPECT_EQ(g.dialog[0].text, "s3");
    EXPECT_EQ((*g.dialogf)[0].text, "f3");

    std::string out;
    strings_.test_trans([&](const std::string& s) { out += s; }, g);
    EXPECT_EQ(out, "@1 is #2\n");
}

TEST_F(DcTest, local_strings_are_recorded_once_newest_first_while_asked_for) {
    // A target handed no recording records nothing.
    EXPECT_FALSE(Dc::text_target().records());
    Dc::text_target().record(text("ignored"));

    Dlg::recording recorded;
    const Dc::text_target target(recorded);
    ASSERT_TRUE(target.records());
    // Recording alone resolves nothing.
    EXPECT_FALSE(target);
    EXPECT_EQ(target.resolve(local("a")), local("a"));
    target.record(text("a"));
    target.record(text("b"));
    target.record(text("a"));
    target.record(text("a", "S"));
    // The second "a" is ignored and does not move the first one forward, while another sound
    // counts as a new text. The result is therefore "a" with sound, "b", "a".
    EXPECT_EQ(recorded.take(),
              (std::deque<Dlg::tlk_string>{local("a", "S"), local("b"), local("a")}));
    // Taken, the recording starts over: a text seen before is new again.
    target.record(text("a"));
    EXPECT_EQ(recorded.take(), (std::deque<Dlg::tlk_string>{local("a")}));
}

}  // namespace
