/*
 * Checks the D text, the TRA text and the screen messages that come from printing dialogues.
 * Dialogues are read from fixture files or built in code, then go through the emit helper, which
 * passes the fixture's options, variables, string tables and recorded origins to the emitter. The
 * reads of a test feed the origins that later output shows as "from" comments, so their order
 * matters. TRA numbers likewise carry over from one emission to the next within a test. Most
 * expectations compare exact text, including blank lines and the newline that ends a trigger or
 * action. The last test covers the comparison of two dialogues, which prints only the states that
 * differ.
 */
#include "dialogues/dlg_emit.h"

#include <gtest/gtest.h>

#include <map>

#include "dialogues/emit_options.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/tlk.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"

namespace {

// The folder holds the two string tables and the dialogues, whose file names are in lower case.
const Pyfix::folder& fixtures() {
    return Pyfix::of("dialogues/emit_fixtures.py");
}

// Holds what an emission needs besides the dialogue, so a test changes only the option, table or
// variable it is about. GoogleTest builds a new object for each test, so those changes do not leak
// into the next.
class DlgEmitTest : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        dialog_ = Tlk::load_tlk(fixtures().path() + "/dialog.tlk");
        dialogf_ = Tlk::load_tlk(fixtures().path() + "/dialogf.tlk");
    }

    // Reads a fixture dialogue (recording its origins) without its log line.
    Dlg::dlg read(const std::string& name) {
        // Keeps the loader's message off the screen, and out of an enclosing capture when the
        // emitter asks for a dialogue in the middle of an emission.
        Capture::screen quiet;
        return Dlg::load_dlg(name, fixtures().read(Util::lowercase(name) + ".dlg"), &from_);
    }

    // The D text, with what the emitter printed on the screen in printed_.
    std::string emit(const Dlg::dlg& d, std::string* tra = nullptr,
                     std::optional<long long> single = std::nullopt, bool transitive = false,
                     bool toplevel = false,
                     const Dlg::action_rewriter& reprint = Dlg::keep_action_text) {
        Capture::screen screen;
        std::string out;
        // Stays empty when no TRA text is wanted, and the emitter then gets a null pointer and
        // prints # references instead of @ numbers. Otherwise it ties the caller's string to the
        // shared numbers, so a second call in the same test goes on counting.
        std::optional<Dlg::tra_out> to;
        if (tra != nullptr) {
            to.emplace(Dlg::tra_out{*tra, numbers_});
        }
        Dlg::emit_d(
            opts_, vars_, d, "out.d", dialog_, &dialogf_, out, to ? &*to : nullptr, single, reprint,
            transitive, toplevel,
            [this](const std::string& requester, const std::string& name) {
                // Notes who asked for what, for example "MAIN>OTHER", so a test can check both the
                // order and the number of loads.
                loads_.push_back(requester + ">" + name);
                return read(name);
            },
            &from_);
        printed_ = screen.text();
        return out;
    }

    // The male texts and sounds; dialogf_ holds the female ones under the same reference numbers.
    Tlk::table dialog_;
    Tlk::table dialogf_;
    Dlg::emit_options opts_;  // the run's, fresh for each test
    Dlg::origins from_;       // what the reads of the test recorded
    // Variables that are put in for %name% in triggers and actions.
    Var::store vars_;
    // The TRA numbers given so far. A test that needs numbering to start at @1 again has to
    // replace this.
    Dlg::tra_numbers numbers_;
    // Screen output of the latest emit call only; each call overwrites it.
    std::string printed_;
    std::vector<std::string> loads_;
};

// A dialogue built in code: one state per say text, each with one exit.
Dlg::dlg says(std::vector<long long> texts) {
    Dlg::dlg d;
    d.name = "CODE";
    for (long long n : texts) {
        Dlg::state s;
        // The states get no trigger, so they print as IF ~~ and do not count when weights are
        // compared.
        s.say = Dlg::Tlk_index{n};
        s.trans.push_back(Dlg::make_trans_of_next(Dlg::Exit{}));
        d.states.push_back(std::move(s));
    }
    return d;
}

TEST_F(DlgEmitTest, prints_a_fixture_dialogue_with_comments) {
    // An origin is written as state.transition: "2.0" on state 0 stands for transition 0 of state
    // 2, which ends in GOTO 0. State 2 has an empty list because OTHER, which links to it, has not
    // been read here.
    Dlg::dlg d = read("MAIN");
    EXPECT_EQ(emit(d), R"(BEGIN ~MAIN~

IF ~NumTimesTalkedTo(0)
~ THEN BEGIN 0 // from: 2.0
  SAY #1 /* ~Hello there.~ [HELLO1] */
  IF ~Global("x","GLOBAL",0)
~ THEN REPLY #3 /* ~Tell me more.~ */ DO ~SetGlobal("x","GLOBAL",1)
DisplayStringHead(Myself,4)
~ GOTO 1
  IF ~~ THEN REPLY #2 /* ~Goodbye.~ ~Farewell, lady.~ */ SOLVED_JOURNAL #4 /* ~Quest started.~ */ EXIT
  IF ~~ THEN REPLY #5 /* "I have a ~tilde~" */ FLAGS 512 EXTERN ~OTHER~ 0
END

IF ~~ THEN BEGIN 1 // from: 0.0
  SAY #2 /* ~Goodbye.~ ~Farewell, lady.~ */
  IF ~~ THEN DO ~EscapeArea()~ UNSOLVED_JOURNAL #4 /* ~Quest started.~ */ EXIT
END

IF ~True()
~ THEN BEGIN 2 // from:
  SAY #6 /* ~Hello there.~ [HELLO1] */
  IF ~~ THEN REPLY #3 /* ~Tell me more.~ */ GOTO 0
END
)");
    EXPECT_EQ(printed_, "[out.d] created from [MAIN.DLG]\n");
}

TEST_F(DlgEmitTest, prints_origins_in_other_dialogues_newest_first_and_once) {
    Dlg::dlg d = read("MAIN");
    // OTHER 0 links to MAIN 2 by its transition 0. Reading it twice records the same origin twice,
    // and it must still be printed once.
    read("OTHER");
    read("OTHER");
    std::string out = emit(d, nullptr, 2);
    // The text before SAY is the state's heading, which is where the origins appear.
    EXPECT_EQ(out.substr(0, out.find("\n  SAY")),
              "\nIF ~True()\n~ THEN BEGIN 2 // from: OTHER:0.0");

    opts_.emit_from = false;
    out = emit(d, nullptr, 2);
    EXPECT_EQ(out.substr(0, out.find("\n  SAY")), "\nIF ~True()\n~ THEN BEGIN 2");
}

TEST_F(DlgEmitTest, texts_by_comment_and_text_settings) {
    struct row {
        bool comments, text;
        const char* say;
    };
    // Entry 2 has a female text of its own; entry 1 has the same in both.
    const row rows[] = {
        {true, false, "  SAY #2 /* ~Goodbye.~ ~Farewell, lady.~ */\n"},
        {true, true, "  SAY ~Goodbye.~ ~Farewell, lady.~ /* #2 */\n"},
        {false, true, "  SAY ~Goodbye.~ ~Farewell, lady.~\n"},
        {false, false, "  SAY #2\n"},
    };
    // The two options choose what stands outside the comment: the text if emit_text is on,
    // otherwise the number. The comment then carries the other one, and disappears if comments are
    // off.
    for (const row& r : rows) {
        SCOPED_TRACE(r.say);
        opts_.comments = r.comments;
        opts_.emit_text = r.text;
        std::string out = emit(says({2}));
        EXPECT_NE(out.find(r.say), std::string::npos) << out;
    }
    opts_.comments = true;
    EXPECT_NE(emit(says({1})).find("  SAY #1 /* ~Hello there.~ [HELLO1] */\n"), std::string::npos);
    // Without a female table, only the male text.
    Capture::screen quiet;
    std::string out;
    // Calls the emitter directly, because the helper passes a female table each time.
    Dlg::emit_d(opts_, vars_, says({2}), "x", dialog_, nullptr, out, nullptr);
    EXPECT_NE(out.find("  SAY #2 /* ~Goodbye.~ */\n"), std::string::npos);
}

// D comments nest: a text shown inside a comment has its "/*" and "*/" broken
// up, and only there; in ~...~ strings and in the TRA text it stays as it is.
// A reference past the table keeps its number where D or TRA text is due and
// says it is invalid only in the comment.
TEST_F(DlgEmitTest, comments_and_invalid_references_read_back) {
    Tlk::tlk_entry opens, closes, both;
    opens.text = "a /* b";
    opens.sound = "S*/";
    closes.text = "*/";
    both.text = "/*/ //";
    // The empty entry 0 shifts the texts to references 1 to 3, and 9 lies past the end.
    dialog_ = {Tlk::tlk_entry{}, opens, closes, both};
    // With equal tables no female text is printed, so each expected line shows one text only.
    dialogf_ = dialog_;
    struct row {
        bool comments, text, trans, transref;
        const char* d;
        const char* tra;
    };
    const row rows[] = {
        {true, false, false, false,
         "  SAY #1 /* ~a / * b~ [S* /] */\n  SAY #2 /* ~* /~ */\n  SAY #3 /* ~/ * / //~ */\n"
         "  SAY #9 /* <Invalid Strref 9> */\n",
         ""},
        {true, true, false, false,
         "  SAY ~a /* b~ [S*/] /* #1 */\n  SAY ~*/~ /* #2 */\n  SAY ~/*/ //~ /* #3 */\n"
         "  SAY #9 /* <Invalid Strref 9> */\n",
         ""},
        {false, true, false, false, "  SAY ~a /* b~ [S*/]\n  SAY ~*/~\n  SAY ~/*/ //~\n  SAY #9\n",
         ""},
        {true, false, true, false,
         "  SAY @1 /* ~a / * b~ [S* /] #1 */\n  SAY @2 /* ~* /~ #2 */\n"
         "  SAY @3 /* ~/ * / //~ #3 */\n  SAY @4 /* <Invalid Strref 9> #9 */\n",
         "// CODE translation file\n@1   = ~a /* b~ [S*/]\n@2   = ~*/~\n@3   = ~/*/ //~\n"
         "@4   = #9\n"},
        {false, false, true, true, "  SAY @1\n  SAY @2\n  SAY @3\n  SAY @4\n",
         "@1   = #1 /* ~a / * b~ [S* /] */\n@2   = #2 /* ~* /~ */\n@3   = #3 /* ~/ * / //~ */\n"
         "@4   = #9 /* <Invalid Strref 9> */\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.d);
        // Each row expects its numbers to start at @1 and the TRA heading to be written again.
        numbers_ = Dlg::tra_numbers{};
        opts_.comments = r.comments;
        opts_.emit_text = r.text;
        opts_.emit_transref = r.transref;
        std::string tra;
        const std::string out = emit(says({1, 2, 3, 9}), r.trans ? &tra : nullptr);
        std::string said;
        // Collects just the SAY lines, each with its newline, so the rows need not repeat the rest
        // of every state.
        for (std::size_t p = out.find("  SAY"); p != std::string::npos;
             p = out.find("  SAY", p + 1)) {
            said += out.substr(p, out.find('\n', p) + 1 - p);
        }
        EXPECT_EQ(said, r.d);
        EXPECT_EQ(tra, r.tra);
    }
    // A female table without the entry: the male text alone.
    dialogf_ = {Tlk::tlk_entry{}, opens, closes};
    opts_.comments = true;
    opts_.emit_text = true;
    EXPECT_NE(emit(says({3})).find("  SAY ~/*/ //~ /* #3 */\n"), std::string::npos);
}

// Where D reads a word (the flags, FLAGS, a target state), a negative number
// goes between tildes, since no word begins with "-"; and a text holding a NUL
// byte is printed whole.
TEST_F(DlgEmitTest, negative_numbers_and_nul_bytes_read_back) {
    Dlg::dlg d = says({1, 1});
    d.flags = -1;
    // A link that names the dialogue itself prints as GOTO, and one that names another as EXTERN;
    // both kinds must put a negative state between tildes.
    d.states[0].trans[0]->next = Dlg::Absolute{"CODE", -1};
    d.states[0].trans[0]->flags = -2147483616;
    d.states[1].trans[0]->next = Dlg::Absolute{"ELSE", -2};
    // The length is given because a string built from the bare literal would stop at the NUL after
    // three characters.
    d.states[1].trans[0]->trigger = std::string("A()\0B()", 7);
    opts_.comments = false;
    EXPECT_EQ(emit(d),
              "BEGIN ~CODE~ ~-1~\n"
              "\nIF ~~ THEN BEGIN 0\n  SAY #1\n  IF ~~ THEN FLAGS ~-2147483616~ GOTO ~-1~\nEND\n"
              "\nIF ~~ THEN BEGIN 1\n  SAY #1\n  IF ~" +
                  std::string("A()\0B()", 7) + "~ THEN EXTERN ~ELSE~ ~-2~\nEND\n");
}

TEST_F(DlgEmitTest, header_carries_the_flags) {
    // Zero flags are left out of the header, and the explanation after other flags depends on the
    // comments option.
    Dlg::dlg d = says({});
    EXPECT_EQ(emit(d), "BEGIN ~CODE~\n");
    d.flags = 1;
    EXPECT_EQ(emit(d), "BEGIN ~CODE~ 1 // non-zero flags may indicate non-pausing dialogue\n");
    opts_.comments = false;
    EXPECT_EQ(emit(d), "BEGIN ~CODE~ 1\n");
}

TEST_F(DlgEmitTest, weights_in_order_are_trivial) {
    Dlg::dlg d = says({1, 2, 3});
    for (long long i = 0; i < 3; ++i) {
        // The triggers are needed: states without one are ignored when weights are compared, and
        // the test would then pass whatever the weights were.
        d.states[static_cast<std::size_t>(i)].trigger = "True()";
        d.states[static_cast<std::size_t>(i)].weight = i;
    }
    EXPECT_EQ(emit(d).find("WEIGHT"), std::string::npos);
    // A negative first weight is a decrease from 0.
    d.states[0].weight = -1;
    EXPECT_NE(emit(d).find("non-trivial WEIGHTs"), std::string::npos);
}

TEST_F(DlgEmitTest, weights_out_of_order_print_weight_clauses) {
    // The weights printed are 2, 0 and 1, so state 0 is tried after both later states and carries
    // a note that lists them. States 1 and 2 have no later state with a lower weight and get no
    // note.
    EXPECT_EQ(emit(read("WEIGHTS")), R"(BEGIN ~WEIGHTS~
//////////////////////////////////////////////////
// WARNING: this file contains non-trivial WEIGHTs
//////////////////////////////////////////////////

IF WEIGHT #2 /* Triggers after states #: 1 2 even though they appear after this state */
~A()~ THEN BEGIN 0 // from:
  SAY #1 /* ~Hello there.~ [HELLO1] */
  IF ~~ THEN EXIT
END

IF WEIGHT #0 ~B()~ THEN BEGIN 1 // from:
  SAY #2 /* ~Goodbye.~ ~Farewell, lady.~ */
  IF ~~ THEN EXIT
END

IF WEIGHT #1 ~C()~ THEN BEGIN 2 // from:
  SAY #3 /* ~Tell me more.~ */
  IF ~~ THEN EXIT
END
)");
    // Without comments the warning and the note go, but the WEIGHT clauses stay, since they carry
    // the order.
    opts_.comments = false;
    std::string out = emit(read("WEIGHTS"));
    EXPECT_EQ(out.substr(0, out.find("SAY")),
              "BEGIN ~WEIGHTS~\n\nIF WEIGHT #2 ~A()~ THEN BEGIN 0\n  ");
}

TEST_F(DlgEmitTest, weight_comments_list_every_later_state_that_triggers_first) {
    // State 3 has no trigger and does not count, whatever its weight.
    const std::optional<long long> weights[] = {5, 1, 9, -7, 0, 7, 2};
    Dlg::dlg d = says({1, 1, 1, 1, 1, 1, 1});
    for (std::size_t i = 0; i < d.states.size(); ++i) {
        d.states[i].trigger = i == 3 ? "" : "True()";
        d.states[i].weight = weights[i];
    }
    std::string out = emit(d);
    std::vector<std::string> lists;
    // Cuts out the numbers between "#:" and " even" in each note, with the leading space kept.
    for (std::size_t p = out.find("#:"); p != std::string::npos; p = out.find("#:", p + 1)) {
        lists.push_back(out.substr(p + 2, out.find(" even", p) - p - 2));
    }
    // Four lists for seven states: they belong to states 0, 1, 2 and 5. State 3 is skipped, and
    // states 4 and 6 have no lower weight after them.
    EXPECT_EQ(lists, (std::vector<std::string>{" 1 4 6", " 4", " 4 5 6", " 6"})) << out;
    EXPECT_NE(out.find("IF WEIGHT #0 ~True()~ THEN BEGIN 4"), std::string::npos);
    // State 3 prints without a WEIGHT clause although it has a weight, because it has no trigger.
    EXPECT_NE(out.find("\nIF ~~ THEN BEGIN 3"), std::string::npos);
}

TEST_F(DlgEmitTest, tra_output_numbers_each_text_once_across_dialogues) {
    std::string tra;
    // Entries 1 and 6 are the same text with the same sound: one number.
    EXPECT_EQ(emit(says({1, 6, 1}), &tra),
              "BEGIN ~CODE~\n"
              "\nIF ~~ THEN BEGIN 0 // from:\n  SAY @1 /* ~Hello there.~ [HELLO1] #1 */\n"
              "  IF ~~ THEN EXIT\nEND\n"
              "\nIF ~~ THEN BEGIN 1 // from:\n  SAY @1 /* ~Hello there.~ [HELLO1] #6 */\n"
              "  IF ~~ THEN EXIT\nEND\n"
              "\nIF ~~ THEN BEGIN 2 // from:\n  SAY @1 /* ~Hello there.~ [HELLO1] #1 */\n"
              "  IF ~~ THEN EXIT\nEND\n");
    EXPECT_EQ(tra, "// CODE translation file\n@1   = ~Hello there.~ [HELLO1]\n");

    // The next dialogue goes on counting and reuses what was written. With
    // transref a TRA value is the reference, so the same text under another
    // reference (1 and 6) takes a number of its own.
    std::string tra2;
    opts_.comments = false;
    opts_.emit_transref = true;
    // Reference 2 is new and takes @2, then 1 and 6 take @3 and @4, and the second 2 finds @2
    // again.
    std::string out = emit(says({2, 1, 6, 2}), &tra2);
    std::vector<std::string> said;
    for (std::size_t p = out.find("SAY "); p != std::string::npos; p = out.find("SAY ", p + 1)) {
        said.push_back(out.substr(p + 4, out.find('\n', p) - p - 4));
    }
    EXPECT_EQ(said, (std::vector<std::string>{"@2", "@3", "@4", "@2"}));
    // The heading line is not repeated in this second text, since numbers_ remembers the first
    // emission.
    EXPECT_EQ(tra2,
              "@2   = #2 /* ~Goodbye.~ ~Farewell, lady.~ */\n"
              "@3   = #1 /* ~Hello there.~ [HELLO1] */\n"
              "@4   = #6 /* ~Hello there.~ [HELLO1] */\n");
    // The counter holds the last number given, not the next free one.
    EXPECT_EQ(numbers_.tra_counter, 4);
}

TEST_F(DlgEmitTest, tra_numbers_journal_then_action_strings_then_reply) {
    // The state's own text is numbered before those of its transitions, so it takes @1 here.
    Dlg::dlg d = says({1});
    auto t = std::make_shared<Dlg::trans>();
    t->reply = Dlg::Tlk_index{3};
    t->journal = std::make_pair(Dlg::journal_kind::Journal, Dlg::tlk_string(Dlg::Tlk_index{4}));
    t->action = "DisplayStringHead(Myself,5)";
    t->next = Dlg::Exit{};
    d.states[0].trans = {t};
    // A stand-in for the script printer: renders the one string it finds
    // (without its comment: the emitter turns them off for action texts).
    auto reprint = [&](const std::string& action, const Dlg::string_printer& print) {
        return action.substr(0, action.find(',') + 1) + print(5) + ")";
    };
    std::string tra;
    std::string out = emit(d, &tra, std::nullopt, false, false, reprint);
    // The numbers do not follow the order on the line: REPLY is printed first but numbered last,
    // as @4, after the journal @2 and the action string @3.
    EXPECT_NE(out.find("  IF ~~ THEN REPLY @4 /* ~Tell me more.~ #3 */ DO "
                       "~DisplayStringHead(Myself,@3)~ JOURNAL @2 /* ~Quest started.~ #4 */ "
                       "EXIT\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(tra,
              "// CODE translation file\n@1   = ~Hello there.~ [HELLO1]\n@2   = ~Quest started.~\n"
              "@3   = \"I have a ~tilde~\"\n@4   = ~Tell me more.~\n");
}

TEST_F(DlgEmitTest, actions_and_triggers_substitute_variables_and_keep_their_tildes) {
    vars_.set_string("who", "Imoen");
    Dlg::dlg d = says({1});
    // The blanks and the line end after the trigger are there on purpose: they must come out as a
    // single newline.
    d.states[0].trigger = "See(\"%who%\")  \r\n";
    d.states[0].trans[0]->action = "SetGlobal(\"a~b\",\"LOCALS\",1) ";
    opts_.comments = false;
    std::string out = emit(d);
    EXPECT_NE(out.find("IF ~See(\"Imoen\")\n~ THEN BEGIN 0\n"), std::string::npos) << out;
    // The action contains a tilde, so it is enclosed in percent signs instead. Its trailing blank
    // becomes a newline, as in the trigger.
    EXPECT_NE(out.find(" DO %SetGlobal(\"a~b\",\"LOCALS\",1)\n%"), std::string::npos) << out;
}

TEST_F(DlgEmitTest, selects_states) {
    Dlg::dlg d = read("MAIN");
    opts_.comments = false;
    // Shared by the first and the last check, which differ in whether the header comes before it.
    const std::string state2 =
        "\nIF ~True()\n~ THEN BEGIN 2\n  SAY #6\n  IF ~~ THEN REPLY #3 GOTO 0\nEND\n";
    // One state alone: no header, no log line.
    EXPECT_EQ(emit(d, nullptr, 2), state2);
    EXPECT_EQ(printed_, "");
    // Top-level only: the states with triggers.
    std::string top = emit(d, nullptr, std::nullopt, false, true);
    EXPECT_NE(top.find("BEGIN 0\n"), std::string::npos);
    EXPECT_EQ(top.find("BEGIN 1\n"), std::string::npos);
    EXPECT_NE(top.find("BEGIN 2\n"), std::string::npos);
    // States named on the command line.
    opts_.only_selected_states = true;
    // MAIN has no state 5; the number is passed over without an error. Unlike a request for a
    // single state, this selection keeps the header.
    opts_.selected_states = {{2, 5}};
    EXPECT_EQ(emit(d), "BEGIN ~MAIN~\n" + state2);
}

TEST_F(DlgEmitTest, transitive_follows_links_out_once_each) {
    opts_.emit_from = false;
    opts_.comments = false;
    // MAIN 0 leads to OTHER 0, which leads to MAIN 2 and THIRD 0, which leads
    // back to OTHER 0. Without comments nothing is commented out.
    std::string out = emit(read("MAIN"), nullptr, std::nullopt, true);
    EXPECT_EQ(out, R"(BEGIN ~MAIN~

IF ~NumTimesTalkedTo(0)
~ THEN BEGIN 0
  SAY #1
  IF ~Global("x","GLOBAL",0)
~ THEN REPLY #3 DO ~SetGlobal("x","GLOBAL",1)
DisplayStringHead(Myself,4)
~ GOTO 1
  IF ~~ THEN REPLY #2 SOLVED_JOURNAL #4 EXIT
  IF ~~ THEN REPLY #5 FLAGS 512 EXTERN ~OTHER~ 0
END

IF ~~ THEN BEGIN OTHER 0
  SAY #3
  IF ~~ THEN EXTERN ~MAIN~ 2
  IF ~~ THEN EXTERN ~THIRD~ 0
END

IF ~~ THEN BEGIN THIRD 0
  SAY #4
  IF ~~ THEN EXTERN ~OTHER~ 0
END

IF ~True()
~ THEN BEGIN MAIN 2
  SAY #6
  IF ~~ THEN REPLY #3 GOTO 0
END

IF ~~ THEN BEGIN 1
  SAY #2
  IF ~~ THEN DO ~EscapeArea()~ UNSOLVED_JOURNAL #4 EXIT
END

IF ~True()
~ THEN BEGIN 2
  SAY #6
  IF ~~ THEN REPLY #3 GOTO 0
END
)");
    // Each dialogue is read once per emission, named by the one printed.
    EXPECT_EQ(loads_, (std::vector<std::string>{"MAIN>OTHER", "MAIN>THIRD", "MAIN>MAIN"}));

    opts_.comments = true;
    out = emit(read("THIRD"), nullptr, std::nullopt, true);
    // With comments on, a linked state is wrapped whole in a comment, so that it can be read
    // without becoming part of the dialogue. The text comment inside it relies on D comments being
    // able to nest.
    EXPECT_NE(out.find("\n/* IF ~~ THEN BEGIN OTHER 0\n  SAY #3 /* ~Tell me more.~ */\n"
                       "  IF ~~ THEN EXTERN ~MAIN~ 2\n  IF ~~ THEN EXTERN ~THIRD~ 0\nEND */\n"),
              std::string::npos)
        << out;
}

TEST_F(DlgEmitTest, transitive_links_are_checked_before_loading) {
    Dlg::dlg d = says({1});
    // The name comes from the dialogue's data and must be refused before the loader sees it, so
    // the loader below reports a test failure if it is called.
    d.states[0].trans[0]->next = Dlg::Absolute{"../X", 0};
    std::string out = "kept";
    Capture::screen screen;
    EXPECT_THROW(
        {
            try {
                Dlg::emit_d(opts_, vars_, d, "x", dialog_, nullptr, out, nullptr, std::nullopt,
                            Dlg::keep_action_text, true, false,
                            [](const std::string&, const std::string&) -> Dlg::dlg {
                                ADD_FAILURE() << "loaded";
                                return {};
                            });
            } catch (const Util::Failure& f) {
                EXPECT_EQ(f.text(), "invalid resource name [../X] in CODE.DLG");
                // Thrown on so that the outer check sees the exception too; this way both its type
                // and its text are tested.
                throw;
            }
        },
        Util::Failure);
    // The failure came after the emission had begun, and the caller's text must still be as it
    // was.
    EXPECT_EQ(out, "kept");

    // A state the other dialogue lacks prints nothing more.
    d.states[0].trans[0]->next = Dlg::Absolute{"THIRD", 9};
    // The search is for the heading "THIRD 9" of a linked state. The link itself prints as ~THIRD~
    // 9, with a tilde in between, and does not match.
    EXPECT_EQ(emit(d, nullptr, std::nullopt, true).find("THIRD 9"), std::string::npos);
}

TEST_F(DlgEmitTest, failures_name_the_state_and_transition_and_leave_the_buffer) {
    // Each row damages state 1 in its own way and gives the screen lines and the failure text
    // expected from it.
    struct row {
        std::function<void(Dlg::dlg&)> spoil;
        std::string screen;
        std::string failure;
    };
    // A fault in a transition is reported twice, innermost first: once for the transition and once
    // for its state. A fault in the state's own text gives only the state line.
    const row rows[] = {
        {[](Dlg::dlg& d) { d.states[1].say = Dlg::Local_string{}; },
         "ERROR: problem emitting state 1: Failure(\"emit_d:ts: lse\")\n", "emit_d:ts: lse"},
        {[](Dlg::dlg& d) { d.states[1].trans[0]->reply = Dlg::Trans_string{3}; },
         "ERROR: problem emitting trans 0: Failure(\"emit_d:ts: ts\")\n"
         "ERROR: problem emitting state 1: Failure(\"emit_d:ts: ts\")\n",
         "emit_d:ts: ts"},
        {[](Dlg::dlg& d) {
             d.states[1].trans[0]->next = Dlg::Symbolic{"CODE", "a", false};
         },
         "ERROR: problem emitting trans 0: Failure(\"emit_d : symbolic next\")\n"
         "ERROR: problem emitting state 1: Failure(\"emit_d : symbolic next\")\n",
         "emit_d : symbolic next"},
        {[](Dlg::dlg& d) {
             d.states[1].trans[0]->next = Dlg::Copy{"CODE", "a"};
         },
         "ERROR: problem emitting trans 0: Failure(\"emit_d : unresolved COPY_TRANS\")\n"
         "ERROR: problem emitting state 1: Failure(\"emit_d : unresolved COPY_TRANS\")\n",
         "emit_d : unresolved COPY_TRANS"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.failure);
        // State 0 is left intact and comes first, so there is valid output to discard when state 1
        // fails.
        Dlg::dlg d = says({1, 2});
        r.spoil(d);
        // Both buffers start with some text, which shows that a failed emission neither appends to
        // them nor clears them.
        std::string out = "kept", tra = "kept";
        Dlg::tra_out to{tra, numbers_};
        Capture::screen screen;
        try {
            Dlg::emit_d(opts_, vars_, d, "x", dialog_, nullptr, out, &to);
            ADD_FAILURE() << "no failure";
        } catch (const Util::Failure& f) {
            EXPECT_EQ(f.text(), r.failure);
        }
        EXPECT_EQ(screen.text(), r.screen);
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(tra, "kept");
    }
}

TEST_F(DlgEmitTest, compare_replaces_the_states_that_differ) {
    Dlg::dlg a = read("MAIN");
    // Copies the states but shares the transition records, which are held by pointer. Changing the
    // say text below therefore affects b alone.
    Dlg::dlg b = a;
    b.states[0].say = Dlg::Tlk_index{2};
    opts_.comments = false;
    std::string out;
    {
        Capture::screen quiet;
        Dlg::dlg_compare(opts_, vars_, out, a, b, dialog_, &dialogf_);
        EXPECT_EQ(quiet.text(), "");
    }
    EXPECT_EQ(out, R"(REPLACE ~MAIN~


IF ~NumTimesTalkedTo(0)
~ THEN BEGIN 0
  SAY #2
  IF ~Global("x","GLOBAL",0)
~ THEN REPLY #3 DO ~SetGlobal("x","GLOBAL",1)
DisplayStringHead(Myself,4)
~ GOTO 1
  IF ~~ THEN REPLY #2 SOLVED_JOURNAL #4 EXIT
  IF ~~ THEN REPLY #5 FLAGS 512 EXTERN ~OTHER~ 0
END

END
)");
    // A changed transition counts as well, shared records compared by value.
    b = a;
    // The transition needs a record of its own before it is changed, otherwise the new flags would
    // appear in a as well and no difference would be found. At this point the two records are
    // equal but separate, so only the empty frame is printed.
    b.states[2].trans[0] = Dlg::duplicate_trans(*a.states[2].trans[0]);
    out.clear();
    Dlg::dlg_compare(opts_, vars_, out, a, b, dialog_, &dialogf_);
    EXPECT_EQ(out, "REPLACE ~MAIN~\n\n\nEND\n");
    // State 2 now differs in a single field of one transition and must be printed, while state 0,
    // equal again since the copy above, must not.
    b.states[2].trans[0]->flags = 4096;
    out.clear();
    Dlg::dlg_compare(opts_, vars_, out, a, b, dialog_, &dialogf_);
    EXPECT_NE(out.find("BEGIN 2\n"), std::string::npos);
    EXPECT_EQ(out.find("BEGIN 0\n"), std::string::npos);

    // States are compared by position, so dialogues of different length are refused.
    b.states.pop_back();
    try {
        Dlg::dlg_compare(opts_, vars_, out, a, b, dialog_, &dialogf_);
        ADD_FAILURE() << "no failure";
    } catch (const Util::Failure& f) {
        EXPECT_EQ(f.text(), "different number of states");
    }
}

}  // namespace
