/*
 * Dialogue files are read from prepared bytes, compared field by field with what they should hold,
 * and written back to check the bytes. The lenient reader prints its complaints and still returns
 * a dialogue, while the strict one throws, so tests of the first capture the screen before the
 * read and tests of the second expect an exception. Reads that are handed a table of origins also
 * record there which transition named which target, and the table gathers records over several
 * reads. Dialogues built by hand go through the writer first and are checked either at byte
 * offsets or by reading them again.
 */
#include "dialogues/dlg.h"

#include <gtest/gtest.h>

#include "dialogues/origins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/util.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"

namespace {

// The test framework builds a new object of this class for each test, so from_ starts empty every
// time and the origins of one test cannot show up in another.
class DlgTest : public Support::fresh_run {
protected:
    static std::string fixture(const std::string& name) {
        return Pyfix::of("dialogues/dlg_fixtures.py").read(name);
    }
    // The origins the reads of a test record.
    Dlg::origins from_;
};

// The dialogue is taken by value because save_dlg changes what it is given: it renumbers the state
// labels. The caller's states keep their own labels, though the transitions behind the copied
// pointers are still shared with the caller.
std::string saved(Dlg::dlg d) {
    std::string out;
    Dlg::save_dlg(d, out);
    return out;
}

// On an absent text value() throws, so a transition that lost its reply fails the test here and is
// not mistaken for some number.
long long reference(const std::optional<Dlg::tlk_string>& t) {
    return Dlg::tlk_ify(t.value());
}

// A target of another kind, such as an exit or a symbolic label, makes std::get throw, so the
// callers need no separate check of the kind.
Dlg::Absolute absolute(const Dlg::trans_ptr& t) {
    return std::get<Dlg::Absolute>(t->next);
}

TEST_F(DlgTest, reads_every_kind_of_transition) {
    // The capture has to exist before the read, since the loaded line is printed while load_dlg
    // runs.
    Capture::screen screen;
    Dlg::dlg d = Dlg::load_dlg("basic", fixture("basic.dlg"));
    // The message repeats the name just as the caller wrote it, while the name kept in the
    // dialogue is in upper case.
    EXPECT_EQ(screen.text(), "[basic.DLG] loaded\n");
    EXPECT_EQ(d.name, "BASIC");
    EXPECT_EQ(d.flags, 1);
    // The sizes are asserted rather than expected: the lines below index into these vectors and
    // would read past their ends if the test went on with too few elements.
    ASSERT_EQ(d.states.size(), 4u);

    const Dlg::state& s0 = d.states[0];
    EXPECT_EQ(s0.say, Dlg::tlk_string(Dlg::Tlk_index{100}));
    EXPECT_EQ(s0.trigger, "NumTimesTalkedTo(0)\r\n");
    // The weight of a state that was read is the index of its trigger in the file. State 0 has
    // trigger 0 and state 2 has trigger 1, while state 1 has no trigger and so no weight.
    EXPECT_EQ(s0.weight, 0);
    EXPECT_EQ(s0.label, "0");
    ASSERT_EQ(s0.trans.size(), 4u);

    const Dlg::trans& t0 = *s0.trans[0];
    // This transition has a reply, a trigger and an action, yet its flags are 0. The bits that
    // announce those parts are taken out on reading, because the optional fields already say the
    // same.
    EXPECT_EQ(t0.flags, 0);
    EXPECT_EQ(reference(t0.reply), 200);
    EXPECT_EQ(t0.trigger, "Global(\"x\",\"GLOBAL\",0)\r\n");
    EXPECT_EQ(t0.action, "SetGlobal(\"x\",\"GLOBAL\",1)\r\n");
    EXPECT_FALSE(t0.journal);
    EXPECT_EQ(absolute(s0.trans[0]), (Dlg::Absolute{"BASIC", 1}));

    const Dlg::trans& t1 = *s0.trans[1];
    EXPECT_TRUE(std::holds_alternative<Dlg::Exit>(t1.next));
    ASSERT_TRUE(t1.journal);
    EXPECT_EQ(t1.journal->first, Dlg::journal_kind::Journal);
    EXPECT_EQ(Dlg::tlk_ify(t1.journal->second), 300);
    // Absent and empty are different things here: this transition has no trigger at all, while the
    // last one of the state has a trigger whose text is empty. The writer needs the difference to
    // set the trigger bit.
    EXPECT_FALSE(t1.trigger);
    EXPECT_FALSE(t1.action);

    const Dlg::trans& t2 = *s0.trans[2];
    EXPECT_EQ(t2.flags, 0x200);  // carried through
    EXPECT_EQ(t2.journal->first, Dlg::journal_kind::Solved_journal);
    EXPECT_EQ(absolute(s0.trans[2]), (Dlg::Absolute{"OTHER", 4}));

    const Dlg::trans& t3 = *s0.trans[3];
    EXPECT_FALSE(t3.reply);
    EXPECT_EQ(t3.trigger, "");  // present although empty
    EXPECT_EQ(t3.journal->first, Dlg::journal_kind::Unsolved_journal);

    // A state's trigger is a plain string, so a state without one reads as the empty string, and
    // it is the absent weight that tells that no trigger was named.
    EXPECT_EQ(d.states[1].trigger, "");
    EXPECT_FALSE(d.states[1].weight);
    EXPECT_EQ(d.states[2].weight, 1);
    EXPECT_EQ(d.states[3].label, "3");
    EXPECT_TRUE(d.states[3].trans.empty());
}

// A byte-for-byte match is possible only for files laid out in the order the writer uses. Files
// with shared or displaced texts are therefore tested by their content elsewhere and not listed
// here.
TEST_F(DlgTest, fixture_files_write_back_to_the_same_bytes) {
    for (const char* name : {"basic.dlg", "empty52.dlg"}) {
        SCOPED_TRACE(name);
        std::string bytes = fixture(name);
        EXPECT_EQ(saved(Dlg::load_dlg_strict("x", bytes)), bytes);
    }
}

TEST_F(DlgTest, reads_headers_with_and_without_the_flags_word) {
    Capture::screen screen;
    // The header is 52 bytes when its last word, at offset 48, holds the flags. With no states at
    // all that word must still be read, giving 7.
    Dlg::dlg empty = Dlg::load_dlg("e", fixture("empty52.dlg"));
    EXPECT_TRUE(empty.states.empty());
    EXPECT_EQ(empty.flags, 7);

    // The state table at 48 leaves no room for flags: what lies there is the
    // first state's text.
    Dlg::dlg d = Dlg::load_dlg_strict("n", fixture("noflags.dlg"));
    // A reader that always took the word at offset 48 as flags would give 0x55 here, the text
    // number of the first state, in place of 0.
    EXPECT_EQ(d.flags, 0);
    ASSERT_EQ(d.states.size(), 1u);
    EXPECT_EQ(Dlg::tlk_ify(d.states[0].say), 0x55);
}

TEST_F(DlgTest, follows_entries_to_shared_and_displaced_texts) {
    Dlg::dlg d = Dlg::load_dlg_strict("shared", fixture("shared.dlg"));
    ASSERT_EQ(d.states.size(), 1u);
    EXPECT_EQ(Dlg::tlk_ify(d.states[0].say), 5);
    ASSERT_EQ(d.states[0].trans.size(), 2u);
    // Both transitions lead to one stored text through their own entries, so the reader has to
    // follow the entry of each and cannot assume that texts lie one after another.
    EXPECT_EQ(d.states[0].trans[0]->trigger, "A()");
    EXPECT_EQ(d.states[0].trans[1]->trigger, "A()");

    // Two states naming one transition record each get a transition of their own.
    Dlg::dlg two = Dlg::load_dlg_strict("two", fixture("sharetrans.dlg"));
    ASSERT_EQ(two.states.size(), 2u);
    ASSERT_EQ(two.states[1].trans.size(), 1u);
    // The first comparison is of the contents and the second of the pointers. Equal contents in
    // separate objects mean that changing a transition of one state leaves the other state alone.
    EXPECT_EQ(*two.states[0].trans[0], *two.states[1].trans[0]);
    EXPECT_NE(two.states[0].trans[0], two.states[1].trans[0]);
}

TEST_F(DlgTest, upper_cases_targets_and_records_their_origins) {
    Dlg::dlg d = Dlg::load_dlg("lowTarget", fixture("lowtarget.dlg"), &from_);
    EXPECT_EQ(d.name, "LOWTARGET");
    EXPECT_EQ(absolute(d.states[0].trans[0]), (Dlg::Absolute{"FOO", 3}));
    // The same bytes read under a second name add a second record for the target FOO 3, which
    // gives the list two entries whose order can be checked.
    Dlg::load_dlg("second", fixture("lowtarget.dlg"), &from_);
    // Newest first; exits record nothing.
    const std::vector<Dlg::from_origin> two{{"SECOND", 0, 0}, {"LOWTARGET", 0, 0}};
    EXPECT_EQ(Dlg::from_table_find_all(from_, "FOO", 3), two);
    Dlg::load_dlg("basic", fixture("basic.dlg"), &from_);
    // An origin is the dialogue, the state and the transition that name the target: here
    // transition 0 of state 2 in BASIC leads to state 0 of BASIC.
    EXPECT_EQ(Dlg::from_table_find_all(from_, "BASIC", 0),
              (std::vector<Dlg::from_origin>{{"BASIC", 2, 0}}));

    // Reads handed no origins (--nofrom, or reads nothing prints) record none.
    Dlg::load_dlg("third", fixture("lowtarget.dlg"));
    Dlg::load_dlg_strict("fourth", fixture("lowtarget.dlg"));
    EXPECT_EQ(Dlg::from_table_find_all(from_, "FOO", 3), two);
    // A table of its own receives only the one record, so the records belong to the table passed
    // in and are not kept in common by the reads.
    Dlg::origins fresh;
    Dlg::load_dlg("lowtarget", fixture("lowtarget.dlg"), &fresh);
    EXPECT_EQ(Dlg::from_table_find_all(fresh, "FOO", 3),
              (std::vector<Dlg::from_origin>{{"LOWTARGET", 0, 0}}));
}

// The origins recorded for every target the dialogue names.
std::vector<std::vector<Dlg::from_origin>> origins_of_targets(const Dlg::origins& from,
                                                              const Dlg::dlg& d) {
    std::vector<std::vector<Dlg::from_origin>> out;
    for (const Dlg::state& s : d.states) {
        for (const Dlg::trans_ptr& t : s.trans) {
            // Exits and other targets without a state number are passed over. A target named by
            // two transitions gives two elements, so the result lines up with the transitions in
            // file order and can be compared between two tables.
            if (const auto* a = std::get_if<Dlg::Absolute>(&t->next)) {
                out.push_back(Dlg::from_table_find_all(from, a->dlg, a->state));
            }
        }
    }
    return out;
}

// A tool that prints many dialogues reads each twice: first for its messages
// and origins, later for the dialogue itself, into one dlg that serves for
// every dialogue in turn.
TEST_F(DlgTest, a_preview_and_a_second_read_give_what_one_read_gives) {
    // The order of the files matters because reused carries over from one to the next. Damaged
    // files stand between good ones, and basic.dlg comes first, tenth and last, so a good read has
    // to follow a failed one and leave nothing of it behind.
    const char* files[] = {"basic.dlg",    "lowtarget.dlg", "shared.dlg",  "sharetrans.dlg",
                           "kindbits.dlg", "noflags.dlg",   "badtext.dlg", "badstate.dlg",
                           "short48.dlg",  "basic.dlg",     "overlap.dlg", "basic.dlg"};
    Dlg::dlg reused;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string bytes = fixture(file);
        std::string messages;
        Dlg::dlg once;
        Dlg::origins read_once;
        {
            // The inner block ends this capture before the next one begins, so the messages of the
            // single read, the preview and the second read are held apart.
            Capture::screen screen;
            once = Dlg::load_dlg("x", bytes, &read_once);
            messages = screen.text();
        }
        const auto origins = origins_of_targets(read_once, once);
        Dlg::origins previewed;
        {
            Capture::screen screen;
            Dlg::preview_dlg("x", bytes, &previewed);
            EXPECT_EQ(screen.text(), messages);
        }
        // The preview hands back no dialogue, so its table is questioned about the targets of the
        // dialogue that was read once.
        EXPECT_EQ(origins_of_targets(previewed, once), origins);

        // A transition that someone else holds is left as it is.
        Dlg::trans_ptr held;
        // The pointer in held shares the transition with reused, while before is a separate copy
        // of its value. If the second read reused that transition in place while it is still held,
        // the two would differ at the end of the round. In the first round reused is empty and
        // nothing is held.
        Dlg::trans before;
        if (!reused.states.empty() && !reused.states[0].trans.empty()) {
            held = reused.states[0].trans[0];
            before = *held;
        }
        {
            Capture::screen screen;
            Dlg::reread_dlg("x", bytes, reused);
            // The preview has already printed the messages, so the second read must stay silent
            // even for damaged files, or the user would see each warning twice.
            EXPECT_EQ(screen.text(), "");
        }
        EXPECT_EQ(origins_of_targets(previewed, once), origins);  // none recorded twice
        EXPECT_EQ(reused.name, once.name);
        EXPECT_EQ(reused.flags, once.flags);
        EXPECT_EQ(reused.states, once.states);
        if (held) {
            EXPECT_EQ(*held, before);
        }
    }
}

TEST_F(DlgTest, keeps_origins_of_many_targets_and_lists_each_once) {
    // Two thousand targets make the table grow several times.
    Dlg::dlg many{"MANY", {}, 0};
    std::vector<Dlg::trans_ptr> ts;
    for (int k = 0; k < 2000; ++k) {
        // Names repeat every seven targets but the state numbers do not, so the 2000 pairs are all
        // different. For k = 9 the target is T2 state 9, and its single origin is transition 9 of
        // state 0 in MANY.
        ts.push_back(Dlg::make_trans_of_next(Dlg::Absolute{"T" + std::to_string(k % 7), k}));
    }
    many.states.push_back(Dlg::make_state_trans(Dlg::Tlk_index{1}, "0", ts));
    const std::string bytes = saved(many);
    Capture::screen screen;
    Dlg::load_dlg("many", bytes, &from_);
    for (int k = 0; k < 2000; ++k) {
        ASSERT_EQ(Dlg::from_table_find_all(from_, "T" + std::to_string(k % 7), k),
                  (std::vector<Dlg::from_origin>{{"MANY", 0, k}}))
            << k;
    }
    // T1 is a known name and 0 a known state, but state 0 was only ever paired with T0. A lookup
    // that compared just one half of the key would find something here.
    EXPECT_TRUE(Dlg::from_table_find_all(from_, "T1", 0).empty());
    EXPECT_TRUE(Dlg::from_table_find_all(from_, "NONE", 0).empty());

    // An origin read again is listed once, where it was recorded last; past
    // sixteen origins the repeats are still found.
    const std::string low = fixture("lowtarget.dlg");
    // The list is printed as dialogue:state.transition with a space after each, newest first, so
    // that both the order and the repeats can be checked in one string.
    auto once = [this] {
        std::vector<Dlg::origin_ref> refs;
        Dlg::origins_once(from_, "FOO", 3, refs);
        std::string names;
        for (const Dlg::origin_ref& r : refs) {
            names += *r.dlg + ":" + std::to_string(r.state) + "." + std::to_string(r.trans) + " ";
        }
        return names;
    };
    // Three records are made, A, B and A again. Newest first they are A, B, A, and dropping the
    // older repeat leaves A and B.
    for (const char* name : {"a", "b", "a"}) {
        Dlg::load_dlg(name, low, &from_);
    }
    EXPECT_EQ(once(), "A:0.0 B:0.0 ");
    // With these twenty reads and the two after them there are 25 records of 22 different origins.
    // Reading B and N3 again moves them to the front, N3 first as the latest, and A ends up last
    // because nothing recorded it again.
    for (int k = 0; k < 20; ++k) {
        Dlg::load_dlg("n" + std::to_string(k), low, &from_);
    }
    Dlg::load_dlg("b", low, &from_);
    Dlg::load_dlg("n3", low, &from_);
    std::string want = "N3:0.0 B:0.0 ";
    for (int k = 19; k >= 0; --k) {
        if (k != 3) {
            want += "N" + std::to_string(k) + ":0.0 ";
        }
    }
    EXPECT_EQ(once(), want + "A:0.0 ");
}

TEST_F(DlgTest, drops_journal_kind_bits_without_a_journal) {
    // Other bits such as 0x200 are carried through a read, but the bits for the kind of journal
    // mean nothing without a journal entry. They are dropped, which leaves the flags at 0.
    Dlg::dlg d = Dlg::load_dlg_strict("k", fixture("kindbits.dlg"));
    for (const Dlg::trans_ptr& t : d.states[0].trans) {
        EXPECT_EQ(t->flags, 0);
        EXPECT_FALSE(t->journal);
    }
}

// Damaged files: what the lenient reader prints, and the strict reader's failure.
TEST_F(DlgTest, damaged_files_read_empty_for_display_and_fail_for_changes) {
    struct row {
        const char* file;
        std::string lenient_output;
        std::size_t lenient_states;
        std::string strict_failure;
    };
    // A state that cannot be read empties the whole dialogue: badstate.dlg fails at state 1, yet
    // state 0 is not kept and lenient_states is 0. In badtext.dlg only a text is replaced, so its
    // one state stays. printable() puts a failure's text in quotation marks, and a failure quoted
    // inside another has its own marks escaped once more.
    const row rows[] = {
        {"badsig.dlg", "[bad.DLG] loaded\n", 0,
         "Failure(\"BAD is not a valid DLG file (wrong signature)\")"},
        {"short48.dlg", "WARNING: BAD is not a valid DLG file (too small)\n[bad.DLG] loaded\n", 0,
         "Failure(\"BAD is not a valid DLG file (too small)\")"},
        {"badstate.dlg",
         "ERROR: problem loading state 1: Invalid_argument(\"index out of bounds\")\n"
         "[bad.DLG] loaded\n",
         0,
         "Failure(\"BAD: problem loading state 1: Invalid_argument(\\\"index out of "
         "bounds\\\")\")"},
        {"hugecount.dlg",
         "ERROR: problem loading state 1: Invalid_argument(\"index out of bounds\")\n"
         "[bad.DLG] loaded\n",
         0,
         "Failure(\"BAD: problem loading state 1: Invalid_argument(\\\"index out of "
         "bounds\\\")\")"},
        // States sharing transition records many times over.
        {"overlap.dlg",
         "ERROR: problem loading state 24: Failure(\"the states name more than 248 "
         "transitions\")\n[bad.DLG] loaded\n",
         0,
         "Failure(\"BAD: problem loading state 24: Failure(\\\"the states name more than 248 "
         "transitions\\\")\")"},
        // A text outside the file reads as "" for display only.
        {"badtext.dlg",
         "WARNING: BAD has an invalid trigger/action (0), defaulting to \"\"\n[bad.DLG] loaded\n",
         1,
         "Failure(\"BAD: problem loading state 0: Failure(\\\"invalid trigger/action (0)\\\")\")"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        std::string bytes = fixture(r.file);
        {
            Capture::screen screen;
            Dlg::dlg d = Dlg::load_dlg("bad", bytes);
            EXPECT_EQ(screen.text(), r.lenient_output);
            EXPECT_EQ(d.name, "BAD");
            EXPECT_EQ(d.states.size(), r.lenient_states);
            if (d.states.empty()) {
                // The flags are cleared together with the states. A sound file without states is
                // different, as it keeps the flags of its header.
                EXPECT_EQ(d.flags, 0);
            }
        }
        // This capture starts after the one for the lenient read has ended, so a loaded line found
        // in it could only come from the strict read, which must throw before printing one.
        Capture::screen screen;
        try {
            Dlg::load_dlg_strict("bad", bytes);
            ADD_FAILURE() << "strict read succeeded";
        } catch (const Util::Failure& f) {
            EXPECT_EQ(f.printable(), r.strict_failure);
        }
        EXPECT_EQ(screen.text().find("loaded"), std::string::npos);
    }
}

TEST_F(DlgTest, every_truncation_fails_strictly_and_reads_safely) {
    std::string bytes = fixture("basic.dlg");
    Capture::screen screen;
    // Every length from 0 up to one byte short of the whole is tried. That the strict read fails
    // for all of them shows that the file has no bytes at its end that the reader leaves
    // unchecked.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        EXPECT_THROW(Dlg::load_dlg_strict("basic", bytes.substr(0, len), &from_), Util::Failure)
            << len;
    }
    // Failed reads leave no origins behind.
    EXPECT_TRUE(Dlg::from_table_find_all(from_, "BASIC", 1).empty());
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        // Nothing is compared here: the lenient reader has to return from every cut without
        // throwing, whatever it could make of the bytes.
        Dlg::load_dlg("basic", bytes.substr(0, len), &from_);
    }
}

// An empty trigger stands for a state without one, and an absent weight for a state that takes its
// place after the weighted ones. The label is the same for all, since the writer gives out new
// ones.
Dlg::state triggered(long long say, std::string trigger, std::optional<long long> weight) {
    Dlg::state s =
        Dlg::make_state_trans(Dlg::Tlk_index{say}, "L", {Dlg::make_trans_of_next(Dlg::Exit{})});
    s.trigger = std::move(trigger);
    s.weight = weight;
    return s;
}

// The state-trigger index of state i in a written file.
long long trigger_index(const std::string& bytes, long long i) {
    // The state table starts after the 52-byte header and has 16 bytes per state, with the trigger
    // index in the last four. For state 3 that is 52 + 48 + 12 = 112.
    return Util::int_of_str_off(bytes, 52 + 16 * i + 12);
}

TEST_F(DlgTest, numbers_state_triggers_by_weight) {
    Dlg::dlg d{"W", {}, 0};
    d.states.push_back(triggered(0, "A()", std::nullopt));
    d.states.push_back(triggered(1, "", std::nullopt));
    d.states.push_back(triggered(2, "C()", 5));
    d.states.push_back(triggered(3, "D()", 2));
    d.states.push_back(triggered(4, "E()", std::nullopt));
    std::string bytes = saved(d);
    // Weighted states come first, lowest weight first: D() with 2 gets index 0 and C() with 5 gets
    // index 1. A() and E() have no weight and follow in state order as 2 and 3. State 1 has no
    // trigger, which is written as -1.
    EXPECT_EQ(trigger_index(bytes, 3), 0);
    EXPECT_EQ(trigger_index(bytes, 2), 1);
    EXPECT_EQ(trigger_index(bytes, 0), 2);
    EXPECT_EQ(trigger_index(bytes, 4), 3);
    EXPECT_EQ(trigger_index(bytes, 1), -1);

    Dlg::dlg back = Dlg::load_dlg_strict("w", bytes);
    // Only the order of the weights survives a write, not their values. The weight 2 comes back as
    // 0, and state 0, which had none, comes back with its index 2.
    EXPECT_EQ(back.states[3].weight, 0);
    EXPECT_EQ(back.states[0].trigger, "A()");
    EXPECT_EQ(back.states[0].weight, 2);
    EXPECT_FALSE(back.states[1].weight);
}

TEST_F(DlgTest, writes_derived_flags_and_reads_back_the_same_dialogue) {
    Dlg::dlg d{"RT", {}, 0x10};
    auto reply = Dlg::make_trans_of_next(Dlg::Absolute{"OTHER", 2});
    reply->reply = Dlg::Tlk_index{7};
    reply->trigger = "See(Player1)  \n\t";
    reply->action = "SetGlobal(\"a\",\"LOCALS\",1) ActionOverride(Myself,Wait(1))";
    reply->flags = 0x201;  // a stale reply bit must not carry into the trigger bit
    auto blank = Dlg::make_trans_of_next(Dlg::Exit{});
    // An action of nothing but white space counts as no action for the flags, though the writer
    // still gives it an entry in the action table.
    blank->action = " \r\n ";
    blank->journal =
        std::make_pair(Dlg::journal_kind::Unsolved_journal, Dlg::tlk_string(Dlg::Tlk_index{9}));
    d.states.push_back(Dlg::make_state_trans(Dlg::Tlk_index{-1}, "start", {reply, blank}));
    d.states.push_back(Dlg::make_state_trans(Dlg::Tlk_index{3}, "next", {}));

    Capture::screen screen;
    std::string bytes;
    Dlg::save_dlg(d, bytes);
    // The two actions counted are the real one and the blank one. Neither state has a trigger, so
    // the count of state triggers is 0.
    EXPECT_EQ(screen.text(), "[RT.DLG] saved\t2 states, 2 trans, 0 strig, 1 ttrig, 2 actions\n");
    EXPECT_EQ(d.states[0].label, "0");  // the writer renumbers the labels
    EXPECT_EQ(d.states[1].label, "1");

    // The transition table follows the two state records, at 52 + 32 = 84. A transition record
    // takes 32 bytes, so the second one starts at 116.
    long long t0 = 52 + 16 * 2;
    // The bits 0x1, 0x2 and 0x4 stand for the reply, the trigger and the action that are present.
    // With the carried 0x200 the word is 0x207.
    EXPECT_EQ(Util::int_of_str_off(bytes, t0), 0x201 | 0x2 | 0x4);
    EXPECT_EQ(Util::int_of_str_off(bytes, t0 + 32), 0x8 | 0x10 | 0x40);  // no action bit
    EXPECT_EQ(Util::int_of_str_off(bytes, t0 + 32 + 16), 1);             // but its entry
    EXPECT_EQ(Util::int_of_str_off(bytes, 44), 2);

    Dlg::dlg back = Dlg::load_dlg_strict("rt", bytes);
    EXPECT_EQ(back.flags, 0x10);
    const Dlg::trans& r = *back.states[0].trans[0];
    // Reading takes the derived bits out of 0x207 again and leaves 0x200. The stale 0x1 set before
    // writing is therefore gone as well.
    EXPECT_EQ(r.flags, 0x200);
    EXPECT_EQ(reference(r.reply), 7);
    // The two spaces, the line feed and the tab after the parenthesis have become a single line
    // end. In the action below, the parentheses at the end have no white space after them and gain
    // no line end.
    EXPECT_EQ(r.trigger, "See(Player1)\r\n");
    EXPECT_EQ(r.action, "SetGlobal(\"a\",\"LOCALS\",1)\r\nActionOverride(Myself,Wait(1))");
    EXPECT_EQ(r.next, Dlg::trans_next(Dlg::Absolute{"OTHER", 2}));
    const Dlg::trans& b = *back.states[0].trans[1];
    EXPECT_FALSE(b.action);
    EXPECT_EQ(b.journal->first, Dlg::journal_kind::Unsolved_journal);
    EXPECT_EQ(Dlg::tlk_ify(b.journal->second), 9);
    EXPECT_EQ(back.states[0].say, Dlg::tlk_string(Dlg::Tlk_index{-1}));
}

TEST_F(DlgTest, refuses_to_write_unresolved_texts_and_targets) {
    // Each row changes one field of a sound state into something that has no number in the file
    // format yet, and names the text of the failure the writer then raises.
    struct row {
        std::function<void(Dlg::state&)> spoil;
        const char* failure;
    };
    const row rows[] = {
        {[](Dlg::state& s) { s.say = Dlg::Local_string{}; }, "tlk_ify: ls"},
        {[](Dlg::state& s) { s.trans[0]->reply = Dlg::Trans_string{4}; }, "tlk_ify: ts"},
        {[](Dlg::state& s) {
             s.trans[0]->next = Dlg::Symbolic{"X", "l", false};
         },
         "emit_dlg symbolic transition"},
        {[](Dlg::state& s) {
             s.trans[0]->next = Dlg::Copy{"X", "l"};
         },
         "unresolved COPY_TRANS"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.failure);
        Dlg::dlg d{"U", {}, 0};
        d.states.push_back(
            Dlg::make_state_trans(Dlg::Tlk_index{1}, "a", {Dlg::make_trans_of_next(Dlg::Exit{})}));
        r.spoil(d.states[0]);
        // The buffer starts with some contents so that a write that fails half way would be
        // noticed: save_dlg must leave it as it was when it throws.
        std::string buffer = "kept";
        try {
            Dlg::save_dlg(d, buffer);
            ADD_FAILURE() << "written";
        } catch (const Util::Failure& f) {
            EXPECT_EQ(f.text(), r.failure);
        }
        EXPECT_EQ(buffer, "kept");
    }
}

TEST_F(DlgTest, converts_white_space_after_closing_parentheses) {
    struct row {
        const char* in;
        const char* dlg_form;  // convert_raw_text
        const char* d_form;    // append_converted_out
    };
    // A run of white space right after a closing parenthesis becomes one line end, two bytes long
    // in the dialogue form and one in the other. White space elsewhere is kept, and quotation
    // marks make no difference: the space after x) inside the quoted text is converted too. A
    // parenthesis with nothing after it gains nothing.
    const row rows[] = {
        {"A()", "A()", "A()"},
        {"A() B()", "A()\r\nB()", "A()\nB()"},
        {"A()\r\n\r\n\t B()\n", "A()\r\nB()\r\n", "A()\nB()\n"},
        {"A(\"x) \") B()", "A(\"x)\r\n\")\r\nB()", "A(\"x)\n\")\nB()"},
        {"A\r\nB) ", "A\r\nB)\r\n", "A\r\nB)\n"},
        {"))", "))", "))"},
        {" X ", " X ", " X "},
        {"", "", ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(Dlg::convert_raw_text(r.in), r.dlg_form) << r.in;
        // The text already in the string must survive, since the function adds to its argument
        // rather than replacing it.
        std::string appended = "kept ";
        Dlg::append_converted_out(appended, r.in);
        EXPECT_EQ(appended, std::string("kept ") + r.d_form) << r.in;
    }
    // The substitution answers only to the text with its two spaces untouched. Had the white space
    // been converted first, it would be handed a line feed in their place and %v% would remain in
    // the result.
    auto subst = [](const std::string& s) { return s == "%v%()  Y()" ? "Z()  Y()" : s; };
    EXPECT_EQ(Dlg::convert_raw_text_out("%v%()  Y()", subst), "Z()\nY()");
    EXPECT_EQ(Dlg::convert_raw_text_out("A()\r\n", subst), "A()\n");
}

TEST_F(DlgTest, builds_states_and_independent_transition_copies) {
    Dlg::state s = Dlg::make_state(Dlg::Trans_string{3}, "lab", "TARGET", "there");
    EXPECT_EQ(s.label, "lab");
    EXPECT_EQ(s.trigger, "");
    EXPECT_FALSE(s.weight);
    ASSERT_EQ(s.trans.size(), 1u);
    EXPECT_EQ(*s.trans[0],
              (Dlg::trans{0, {}, {}, {}, {}, Dlg::Symbolic{"TARGET", "there", false}}));

    // The copy is equal in content but is an object of its own, so giving it an action leaves the
    // transition in s without one.
    Dlg::trans_ptr copy = Dlg::duplicate_trans(*s.trans[0]);
    EXPECT_EQ(*copy, *s.trans[0]);
    copy->action = "A()";
    EXPECT_FALSE(s.trans[0]->action);

    // Copying a state copies the pointers to its transitions, not the transitions. Putting another
    // pointer into other changes only its own list, and the states then differ because the
    // contents of the transitions are compared.
    Dlg::state other = s;
    EXPECT_EQ(other, s);
    other.trans[0] = copy;
    EXPECT_FALSE(other == s);
}

}  // namespace
