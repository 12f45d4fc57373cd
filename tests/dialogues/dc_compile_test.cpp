/*
 * Compiles short D texts, and a few statement lists built by hand, against fixture dialogues, then
 * compares both the printed messages and the resulting dialogues with exact text. A test passes D
 * text to the fixture, which parses it into statements paired with a file name, runs the compiler
 * on them and returns what was printed, with any failure as the last line. The compiled dialogues
 * stay in the fixture's compilation, where a test looks them up by name and renders them as text.
 * Parser and compiler share that compilation, so a second run in the same test needs a fresh setup
 * first.
 */
#include "dialogues/dc_compile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogues/d_action.h"
#include "dialogues/dlexer.h"
#include "dialogues/dlg.h"
#include "dialogues/dparser.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/game_with.h"
#include "resources/key.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "strings/local_strings.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"

namespace {

// Makes line ends visible, so a CRLF inside a trigger or action shows up in the expected text and
// cannot break the one-line-per-item layout of show.
std::string esc(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The form tells how far a text has got: #n is a string number, @n a reference to a translation,
// ~text~ a literal still without a number. std::get throws if the variant holds none of the three.
std::string ts(const Dlg::tlk_string& t) {
    if (const auto* i = std::get_if<Dlg::Tlk_index>(&t)) {
        return "#" + std::to_string(i->index);
    }
    if (const auto* n = std::get_if<Dlg::Trans_string>(&t)) {
        return "@" + std::to_string(n->number);
    }
    return "~" + std::string(std::get<Dlg::Local_string>(t).lse.male()) + "~";
}

// A resolved target prints as name and number, such as FIVE 4, while one still symbolic prints
// with GOTO or COPY in front. An expected "-> FIVE 4" therefore also proves that the label was
// resolved.
std::string next(const Dlg::trans_next& n) {
    if (std::holds_alternative<Dlg::Exit>(n)) {
        return "EXIT";
    }
    if (const auto* a = std::get_if<Dlg::Absolute>(&n)) {
        return a->dlg + " " + std::to_string(a->state);
    }
    if (const auto* s = std::get_if<Dlg::Symbolic>(&n)) {
        return "GOTO " + s->dlg + " " + s->label;
    }
    const auto& c = std::get<Dlg::Copy>(n);
    return "COPY " + c.dlg + " " + c.label;
}

// One line per state (number, label, weight, trigger, text), then one per
// transition.
std::string show(const Dlg::dlg& d) {
    // The number is the position in the dialogue and the brackets hold the label. A state read
    // from a game file has its number as label, as in 0 [0]; an appended one keeps the label it
    // was written with, as in 4 [new1].
    std::string out;
    for (std::size_t i = 0; i < d.states.size(); ++i) {
        const Dlg::state& s = d.states[i];
        out += std::to_string(i) + " [" + s.label + "]";
        // Weight is optional, and zero is a real weight: W0 is printed for it, while a state
        // without a weight prints no W.
        if (s.weight) {
            out += " W" + std::to_string(*s.weight);
        }
        if (!s.trigger.empty()) {
            out += " ~" + esc(s.trigger) + "~";
        }
        out += " SAY " + ts(s.say) + "\n";
        for (const Dlg::trans_ptr& t : s.trans) {
            out += "  ";
            // Unlike the state trigger, this one is optional, so a trigger that is present but
            // empty would still print as ~~.
            if (t->trigger) {
                out += "~" + esc(*t->trigger) + "~ ";
            }
            if (t->reply) {
                out += "R" + ts(*t->reply) + " ";
            }
            if (t->action) {
                out += "DO ~" + esc(*t->action) + "~ ";
            }
            // Only the text of the journal entry is shown; the first half of the pair does not
            // reach the output, so these tests do not check it.
            if (t->journal) {
                out += "J" + ts(t->journal->second) + " ";
            }
            out += "-> " + next(t->next) + "\n";
        }
    }
    return out;
}

// The lines of text that contain the needle.
std::string lines_with(const std::string& text, const std::string& needle) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The end lies just past the newline, so a returned line keeps it. A last line without
        // one, such as the FAILED line from compile, runs to the end of the text, which also ends
        // the loop.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        if (line.find(needle) != std::string::npos) {
            out += line;
        }
        start = end;
    }
    return out;
}

// Holds what a compilation needs: the game, the string table and the compilation itself. Tests
// read results from comp after compile returns, so everything compiled since the last SetUp can be
// seen there.
class DcompTest : public Support::fresh_run {
protected:
    Dc::strings strings_;

    // Loops over several cases call this again by hand, since a changed FIVE would otherwise stay
    // in comp and meet the next case. Numbers for new texts start again at 100, well above the
    // small numbers written in the D texts.
    void SetUp() override {
        Support::fresh_run::SetUp();
        game.override_dirs = {Pyfix::of("dialogues/dc_fixtures.py").path()};
        Load::create_dialog_search(game);
        strings_.next_strref = 100;
        comp = Dc::compilation{};
    }

    Dc::compilation comp;

    // Each statement is paired with the name x.d, the name the compiler prints in its errors, as
    // in "processing .D actions [x.d]".
    std::vector<Dc::pending_action> parse(const std::string& text) {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("x.d", text);
        Util::context_guard adopted;
        std::vector<Dc::pending_action> out;
        // Joins the compilation, whose counters the compiler's labels take
        // up after the parser's.
        for (Dc::d_action& a : Dparser::d_file(Dlexer::initial, *lb, nullptr, nullptr, {},
                                               Bafparser::unresolved_text::fail, &comp)) {
            out.emplace_back("x.d", std::move(a));
        }
        return out;
    }

    // Compiles the D text; what was printed, with "FAILED: <failure>" last
    // when the compilation failed.
    std::string compile(const std::vector<Dc::pending_action>& actions) {
        // The capture must exist before the compiler runs, and the failure must be turned into
        // text inside the handler, while the exception is still the current one. The FAILED line
        // has no newline at its end, so expected texts end without one.
        Capture::screen screen;
        try {
            Dc::dc(comp, strings_, game, actions);
        } catch (const std::exception&) {
            return screen.text() + "FAILED: " + Util::printable_current();
        }
        return screen.text();
    }
    std::string compile(const std::string& text) { return compile(parse(text)); }

    // Looks the name up with find, so asking for a dialogue does not add it to the compilation.
    // "(not available)" means the compiler left no dialogue of that name there.
    std::string dlg(const std::string& name) {
        auto& table = comp.dialogues;
        auto it = table.find(name);
        return it == table.end() ? "(not available)" : show(it->second);
    }

    // The game's files are found with the test's own resolver.
    Case_ins::resolver paths_;
    // Must be declared after paths_, because members are initialised in order of declaration and
    // this one is built from the resolver.
    Load::game game = Support::game_with(paths_);
};

// FIVE as the game holds it, the base of most expectations below. It has four states, numbered 0
// to 3, so 4 is the first number out of range. State 0 has five transitions, state 1 one with an
// action but no reply, state 2 none, and state 3 one back to state 0.
const char* const five_as_read =
    "0 [0] W0 ~True()\\r\\n~ SAY #10\n"
    "  R#20 -> EXIT\n  R#21 -> EXIT\n  R#22 -> EXIT\n  R#23 -> EXIT\n  R#24 -> EXIT\n"
    "1 [1] SAY #11\n"
    "  DO ~A1()\\r\\n~ -> EXIT\n"
    "2 [2] W1 ~False()\\r\\n~ SAY #12\n"
    "3 [3] SAY #13\n"
    "  R#30 -> FIVE 0\n";

TEST_F(DcompTest, game_dialogue_without_statements_comes_back_as_read) {
    // State 3 already says #13, so the statement makes the compiler load FIVE but changes nothing
    // in it.
    std::string out = compile("REPLACE_SAY FIVE 3 #13");
    EXPECT_EQ(out, "[FIVE.DLG] loaded\n");
    EXPECT_EQ(dlg("FIVE"), five_as_read);
}

// The first statement goes to new1 before that state is appended, so labels can only be resolved
// once all statements have run. FIVE has four states, which makes new1 number 4 and new2 number 5.
TEST_F(DcompTest, labels_of_appended_states_resolve_after_every_statement) {
    std::string out = compile(R"(
EXTEND_BOTTOM FIVE 0 IF ~~ THEN REPLY #98 GOTO new1 END
APPEND FIVE
  IF ~~ THEN BEGIN new1 SAY #1 IF ~~ THEN EXIT END
  IF ~~ THEN BEGIN new2 SAY #2 IF ~~ THEN EXIT END
END
EXTEND_BOTTOM FIVE new2 IF ~~ THEN REPLY #99 GOTO 3 END
)");
    EXPECT_EQ(out, "[FIVE.DLG] loaded\n");
    // The needle #9 picks out just the two added transitions, as no other text number in FIVE
    // starts with 9.
    EXPECT_EQ(lines_with(dlg("FIVE"), "#9"), "  R#98 -> FIVE 4\n  R#99 -> FIVE 3\n");
    EXPECT_NE(dlg("FIVE").find("4 [new1] SAY #1\n  -> EXIT\n5 [new2] SAY #2\n  -> EXIT\n"),
              std::string::npos);
}

TEST_F(DcompTest, copy_trans_copies_the_state_as_it_was_after_append_early) {
    std::string out = compile(R"(
EXTEND_BOTTOM FIVE 1 IF ~~ THEN REPLY #9 EXIT END
APPEND FIVE
  IF ~~ THEN BEGIN copier SAY #5 COPY_TRANS FIVE 1 COPY_TRANS FIVE early END
END
ADD_TRANS_TRIGGER FIVE 1 ~Later()~
APPEND_EARLY FIVE
  IF ~~ THEN BEGIN early SAY #7 IF ~~ THEN REPLY #8 EXIT END
END
)");
    EXPECT_EQ(out, "[FIVE.DLG] loaded\n");
    const std::string d = dlg("FIVE");
    // The original state has the later changes, the copy none of them.
    EXPECT_NE(d.find("1 [1] SAY #11\n"
                     "  ~Later()~ DO ~A1()\\r\\n~ -> EXIT\n"
                     "  ~Later()~ R#9 -> EXIT\n"),
              std::string::npos)
        << d;
    // The state early is written last but gets number 4, ahead of copier with 5, because
    // APPEND_EARLY runs before APPEND. That is also why COPY_TRANS can find it.
    EXPECT_NE(d.find("4 [early] SAY #7\n  R#8 -> EXIT\n"
                     "5 [copier] SAY #5\n  DO ~A1()\\r\\n~ -> EXIT\n  R#8 -> EXIT\n"),
              std::string::npos)
        << d;
}

TEST_F(DcompTest, extend_puts_transitions_where_the_position_says) {
    struct row {
        const char* statement;
        const char* replies;  // of the state extended
        const char* printed;
    };
    // EXTEND_TOP counts positions from the front and EXTEND_BOTTOM from the back: #2 on state 0
    // puts N after 20 21, or before 23 24. With five transitions, position 5 is already too high
    // and gives the result of position 4. The upper end of a range in the warnings is not part of
    // it, so "0-4" means states 0 to 3. A state out of range is skipped with a warning, and the
    // others named in the statement are still extended.
    const row rows[] = {
        {"EXTEND_BOTTOM FIVE 0", "20 21 22 23 24 N", ""},
        {"EXTEND_TOP FIVE 0", "N 20 21 22 23 24", ""},
        {"EXTEND_TOP FIVE 0 #2", "20 21 N 22 23 24", ""},
        {"EXTEND_BOTTOM FIVE 0 #2", "20 21 22 N 23 24", ""},
        {"EXTEND_TOP FIVE 0 #5", "20 21 22 23 N 24",
         "WARNING: EXTEND_TOP #position 5 out of range 0-5\n"},
        {"EXTEND_BOTTOM FIVE 0 #5", "20 N 21 22 23 24",
         "WARNING: EXTEND_BOTTOM #position 5 out of range 0-5\n"},
        // No transitions to count from: the new ones become the state's.
        {"EXTEND_TOP FIVE 2 #1", "N", "WARNING: EXTEND_TOP #position 1 out of range 0-0\n"},
        {"EXTEND_BOTTOM FIVE 2 #3", "N", "WARNING: EXTEND_BOTTOM #position 3 out of range 0-0\n"},
        {"EXTEND_BOTTOM FIVE 4", "",
         "WARNING: internal label [4] not found in processed DLG [FIVE]\n"
         "WARNING: EXTEND_BOTTOM state #4 out of range 0-4, SKIPPED\n"},
        {"EXTEND_TOP FIVE 2 4 ~-1~", "N",
         "WARNING: internal label [4] not found in processed DLG [FIVE]\n"
         "WARNING: EXTEND_TOP state #4 out of range 0-4, SKIPPED\n"
         "WARNING: internal label [-1] not found in processed DLG [FIVE]\n"
         "WARNING: EXTEND_TOP state #-1 out of range 0-4, SKIPPED\n"},
    };
    for (const row& r : rows) {
        SetUp();
        std::string out = compile(std::string(r.statement) + " IF ~~ THEN REPLY #77 EXIT END");
        // Only the state number follows a space directly; a position has # before it. So " 2" does
        // not match "#2", and the rows with #2 are read from state 0.
        const std::string extended =
            std::string(r.statement).find(" 2") != std::string::npos ? "2" : "0";
        std::string replies;
        for (const Dlg::trans_ptr& t :
             comp.dialogues.at("FIVE").states[std::stoul(extended)].trans) {
            // Both dereferences rely on the states examined: in 0 and 2 each transition has a
            // numbered reply. State 1 could not be read this way, as its transition has no reply.
            const long long n = std::get<Dlg::Tlk_index>(*t->reply).index;
            replies += (replies.empty() ? "" : " ") + (n == 77 ? "N" : std::to_string(n));
        }
        // The statement names only a state that does not exist, so there is no extended state to
        // read. The whole dialogue must be unchanged instead.
        if (std::string(r.statement) == "EXTEND_BOTTOM FIVE 4") {
            EXPECT_EQ(dlg("FIVE"), five_as_read);
        } else {
            EXPECT_EQ(replies, r.replies) << r.statement;
        }
        EXPECT_EQ(out, std::string("[FIVE.DLG] loaded\n") + r.printed) << r.statement;
    }
}

// A position too high only brings a warning, but a negative one stops the compilation. The
// statement is built directly, and its file name neg.d appears in the error. FIVE is loaded before
// the position is checked.
TEST_F(DcompTest, negative_extend_position_fails) {
    auto t = Dlg::make_trans_of_next(Dlg::Exit{});
    std::vector<Dc::pending_action> actions{{"neg.d", Dc::Extend_top{"FIVE", {"0"}, -1, {t}}}};
    EXPECT_EQ(compile(actions),
              "[FIVE.DLG] loaded\n"
              "ERROR: processing .D actions [neg.d]: Failure(\"EXTEND_TOP #position must be "
              "non-negative\")\n"
              "FAILED: Failure(\"EXTEND_TOP #position must be non-negative\")");
}

TEST_F(DcompTest, trigger_and_action_statements_join_texts_with_crlf) {
    // Transition numbers after DO limit ADD_TRANS_TRIGGER to those transitions, here 1 and 3. In
    // ADD_TRANS_ACTION the first list holds states and the second transitions; 7 and -2 exist in
    // neither state and are passed over without a message.
    std::string out = compile(R"(
ADD_STATE_TRIGGER FIVE 1 ~New()~
ADD_STATE_TRIGGER FIVE 0 ~Also()~
REPLACE_STATE_TRIGGER FIVE 2 ~Other()~
ADD_TRANS_TRIGGER FIVE 0 ~T()~ DO 1 3
ADD_TRANS_ACTION FIVE BEGIN 0 1 END BEGIN 0 7 ~-2~ END ~Do()~
SET_WEIGHT FIVE 3 #4
REPLACE_SAY FIVE 1 #66
)");
    EXPECT_EQ(out, "[FIVE.DLG] loaded\n");
    // An added text goes in front of the old one with CRLF between, as in Also() before True(). A
    // state trigger gets the CRLF even where the old one was empty, as in state 1, but a
    // transition without a trigger or action gets the bare new text. A replaced state trigger is
    // stored as written.
    EXPECT_EQ(dlg("FIVE"),
              "0 [0] W0 ~Also()\\r\\nTrue()\\r\\n~ SAY #10\n"
              "  R#20 DO ~Do()~ -> EXIT\n"
              "  ~T()~ R#21 -> EXIT\n"
              "  R#22 -> EXIT\n"
              "  ~T()~ R#23 -> EXIT\n"
              "  R#24 -> EXIT\n"
              "1 [1] ~New()\\r\\n~ SAY #66\n"
              "  DO ~Do()\\r\\nA1()\\r\\n~ -> EXIT\n"
              "2 [2] W1 ~Other()~ SAY #12\n"
              "3 [3] W4 SAY #13\n"
              "  R#30 -> FIVE 0\n");
}

// Where EXTEND skips an unknown state with a warning, these statements fail. In the fourth, a
// valid state 0 does not help, because the 4 at the end is a further state. In the fifth, 5 is one
// past the last transition of state 0; ADD_TRANS_ACTION would pass over such a number, but fails
// on an unknown state.
TEST_F(DcompTest, statements_on_a_state_the_dialogue_lacks_fail) {
    const char* const statements[] = {
        "REPLACE_SAY FIVE 4 #1",
        "SET_WEIGHT FIVE ~-1~ #1",
        "REPLACE_STATE_TRIGGER FIVE 9 ~X()~",
        "ADD_STATE_TRIGGER FIVE 0 ~X()~ 4",
        "ADD_TRANS_TRIGGER FIVE 0 ~X()~ DO 5",
        "ADD_TRANS_ACTION FIVE BEGIN 4 END BEGIN END ~X()~",
    };
    for (const char* s : statements) {
        SetUp();
        const std::string out = compile(s);
        EXPECT_EQ(lines_with(out, "ERROR") + lines_with(out, "FAILED"),
                  "ERROR: processing .D actions [x.d]: Invalid_argument(\"index out of bounds\")\n"
                  "FAILED: Invalid_argument(\"index out of bounds\")")
            << s;
    }
    // A transition that is not a number fails in its own way, before any range matters.
    SetUp();
    EXPECT_EQ(lines_with(compile("ADD_TRANS_TRIGGER FIVE 0 ~X()~ DO one"), "FAILED"),
              "FAILED: Failure(\"Not An Integer\")");
}

// Dialogue names are compared without regard to case, so twice and TWICE collide. Both are
// announced before the second is refused, and the failure comes in the step that creates
// dialogues, ahead of other statements.
TEST_F(DcompTest, begin_twice_for_one_name_is_an_invalid_d_file) {
    EXPECT_EQ(compile("BEGIN twice BEGIN TWICE"),
              "Adding TWICE to internal list of available DLGs\n"
              "Adding TWICE to internal list of available DLGs\n"
              "BEGIN TWICE when TWICE is already loaded/created\n"
              "(you should say BEGIN TWICE exactly once and before APPEND TWICE, etc.)\n"
              "ERROR: preprocessing CREATE [x.d]: Failure(\"invalid D file\")\n"
              "FAILED: Failure(\"invalid D file\")");
}

// REPLACE changes text, trigger and transitions but leaves the weight found in the game. FIVE has
// weights 0 and 1 in state order, which the messages call trivial, so only a given weight brings a
// warning. WEIGHTED has 1 and then 0, so a missing weight is reported too. Label 9, which FIVE
// lacks, only brings warnings.
TEST_F(DcompTest, replace_keeps_the_weights_of_the_dialogue) {
    std::string out = compile(R"(
REPLACE FIVE
  IF WEIGHT #3 ~X()~ THEN BEGIN 0 SAY #50 IF ~~ THEN EXIT END
  IF ~~ THEN BEGIN 9 SAY #51 IF ~~ THEN EXIT END
END
REPLACE WEIGHTED
  IF ~Y()~ THEN BEGIN 0 SAY #52 IF ~~ THEN EXIT END
  IF WEIGHT #5 ~Z()~ THEN BEGIN 1 SAY #53 IF ~~ THEN EXIT END
END
)");
    EXPECT_EQ(out,
              "[FIVE.DLG] loaded\n"
              "[WEIGHTED.DLG] loaded\n"
              "WARNING: REPLACE ignoring specified WEIGHT for state 0 (3).  DLG has trivial "
              "weights, using weight from DLG (0).  Use SET_WEIGHT if you want to change state "
              "weights.\n"
              "WARNING: internal label [9] not found in processed DLG [FIVE]\n"
              "WARNING: REPLACE 9 out of range 0-4\n"
              "WARNING: REPLACE specifies no WEIGHT for state 0 and DLG uses non-trivial "
              "weights.  Using weight from DLG (1). [2]\n"
              "WARNING: REPLACE ignoring specified WEIGHT for state 1 (5).  Using weight from "
              "DLG (0).  Use SET_WEIGHT if you want to change state weights. [2]\n");
    EXPECT_EQ(lines_with(dlg("FIVE"), "#50"), "0 [0] W0 ~X()~ SAY #50\n");
    EXPECT_EQ(dlg("WEIGHTED"),
              "0 [0] W1 ~Y()~ SAY #52\n  -> EXIT\n1 [1] W0 ~Z()~ SAY #53\n  -> EXIT\n");
}

// Each line becomes a state in its speaker's dialogue, with a transition to the state of the next
// line, and the last line gets the exit. The first line keeps the given label but still uses up a
// number, so the second is !chain_2. A condition and weight on the chain go to its first state.
TEST_F(DcompTest, chain3_makes_one_state_per_line_in_its_speakers_dialogue) {
    std::string out = compile(R"(
BEGIN A BEGIN B
CHAIN3 A x #1 == B #2 == A #3 EXIT
CHAIN3 IF WEIGHT #2 ~T()~ THEN A y #4 END FIVE 3
)");
    EXPECT_EQ(lines_with(out, "WARNING"), "");
    EXPECT_EQ(dlg("A"),
              "0 [x] SAY #1\n  -> B 0\n"
              "1 [!chain_3] SAY #3\n  -> EXIT\n"
              "2 [y] W2 ~T()~ SAY #4\n  -> FIVE 3\n");
    EXPECT_EQ(dlg("B"), "0 [!chain_2] SAY #2\n  -> A 1\n");
}

TEST_F(DcompTest, chain3_line_goes_to_each_conditional_line_then_the_first_plain_one) {
    // A null condition leaves the field unset, which makes a plain line. The number also names the
    // action, so Act2() in the result belongs to the line with number 2.
    auto line = [](const char* cond, long long text, long long number) {
        Dc::chain_line l;
        l.speaker = "A";
        if (cond != nullptr) {
            l.condition = cond;
        }
        l.action = "Act" + std::to_string(number) + "()";
        l.text = Dlg::Tlk_index{text};
        l.number = number;
        return l;
    };
    Dc::chain3_info c;
    c.dlg = "A";
    c.label = "x";
    c.lines = {line(nullptr, 1, 0), line("C2()", 2, 1), line(nullptr, 3, 2), line("C4()", 4, 3)};
    auto exit = Dlg::make_trans_of_next(Dlg::Exit{});
    exit->action = "End()";
    c.ending = {exit};
    std::vector<Dc::pending_action> actions{{"c.d", Dc::Create{Dlg::dlg{"A", {}, 0}}},
                                            {"c.d", Dc::Chain3{c}}};
    EXPECT_EQ(compile(actions), "Adding A to internal list of available DLGs\n");
    EXPECT_EQ(dlg("A"),
              "0 [x] SAY #1\n  DO ~Act0()~ -> A 2\n  ~C2()~ DO ~Act0()~ -> A 1\n"
              "1 [!chain_2] SAY #2\n  DO ~Act1()~ -> A 2\n"
              "2 [!chain_3] SAY #3\n  DO ~End()\\nAct2()~ -> EXIT\n  ~C4()~ DO ~Act2()~ -> A 3\n"
              "3 [!chain_4] SAY #4\n  DO ~End()\\nAct3()~ -> EXIT\n");
}

TEST_F(DcompTest, interject_enters_from_the_bottom_of_the_interjection_point) {
    std::string out = compile(R"(
BEGIN B
INTERJECT FIVE 3 V == B #2 END FIVE 1
)");
    EXPECT_EQ(lines_with(out, "WARN"), "");
    // The variable guards the interjection: the entry needs V to be 0 and sets it to 1, so it is
    // not taken again while V stays 1.
    EXPECT_EQ(lines_with(dlg("FIVE"), "Global"),
              "  ~Global(\"V\",\"GLOBAL\",0)~ DO ~SetGlobal(\"V\",\"GLOBAL\",1)~ -> B 0\n");
    // The entry must stand after the state's own transition, not before it.
    EXPECT_NE(dlg("FIVE").find("  R#30 -> FIVE 0\n  ~Global"), std::string::npos);
    EXPECT_EQ(dlg("B"), "0 [!chain_1] SAY #2\n  -> FIVE 1\n");
}

TEST_F(DcompTest, interject_copy_trans2_moves_the_first_action_to_the_entry) {
    std::string out = compile(R"(
BEGIN B
INTERJECT_COPY_TRANS2 ICT 0 V == B #5 DO ~Mine()~ END
)");
    EXPECT_EQ(lines_with(out, "Action") + lines_with(out, "WARNING"),
              "First Action: X()\r\n"
              "Other Action: Y()\r\n"
              "WARNING: I_C_T2: the interjection point (ICT 0) has multiple exit transitions "
              "that have different actions!\n");
    // The copied transitions in B have only Mine(): X() has moved to the entry, next to the
    // SetGlobal, so it runs before the interjection is spoken. Y() is not carried over, which is
    // what the warning is about. The original transitions in ICT keep their actions.
    EXPECT_EQ(
        dlg("ICT"),
        "0 [0] SAY #1\n"
        "  R#2 DO ~X()\\r\\n~ -> EXIT\n"
        "  R#3 DO ~Y()\\r\\n~ -> ICT 1\n"
        "  ~Global(\"V\",\"GLOBAL\",0)~ DO ~SetGlobal(\"V\",\"GLOBAL\",1)\\nX()\\r\\n~ -> B 0\n"
        "1 [1] SAY #4\n  -> EXIT\n");
    EXPECT_EQ(dlg("B"),
              "0 [!chain_1] SAY #5\n  R#2 DO ~Mine()~ -> EXIT\n  R#3 DO ~Mine()~ -> ICT 1\n");
}

TEST_F(DcompTest, interject_copy_trans3_builds_a_chain_for_every_tail) {
    // The two kinds of trace line checked below are printed only under this flag. The game holds
    // just a pointer to the flags, so they must outlive the compile call.
    const Util::flags traced{.debug_vexil = true};
    game.flags = &traced;
    std::string out = compile(R"(
BEGIN B BEGIN C
INTERJECT_COPY_TRANS3 ICT 1 V == B IF ~P1()~ THEN #11 == C IF ~P2()~ THEN #12 == B IF ~P3()~ THEN #13 END
)");
    EXPECT_EQ(lines_with(out, "entries") + lines_with(out, "one long"),
              "2 appended has have 1 entries\n1 appended has have 2 entries\n"
              "0 appended has have 3 entries\n"
              "Processing the one long 1\nProcessing the one long 2\nProcessing the one long 3\n");
    // Three conditional lines give three chains, one for each line that may be the first to hold:
    // P3 alone, then P2 P3, then P1 P2 P3. That makes 1 + 2 + 3 = 6 states, !chain_1 to !chain_6.
    // The three entries stand in that order in ICT, each with the guard on V and the condition of
    // its first line.
    EXPECT_EQ(lines_with(dlg("ICT"), "Global"),
              "  ~Global(\"V\",\"GLOBAL\",0) P3()~ DO ~SetGlobal(\"V\",\"GLOBAL\",1)~ -> B 0\n"
              "  ~Global(\"V\",\"GLOBAL\",0) P2()~ DO ~SetGlobal(\"V\",\"GLOBAL\",1)~ -> C 0\n"
              "  ~Global(\"V\",\"GLOBAL\",0) P1()~ DO ~SetGlobal(\"V\",\"GLOBAL\",1)~ -> B 2\n");
    // Every line's state ends with the copied exits of ICT state 1.
    EXPECT_EQ(dlg("B"),
              "0 [!chain_1] SAY #13\n  -> EXIT\n"
              "1 [!chain_3] SAY #13\n  -> EXIT\n"
              "2 [!chain_4] SAY #11\n  -> EXIT\n  ~P3()~ -> B 3\n  ~P2()~ -> C 1\n"
              "3 [!chain_6] SAY #13\n  -> EXIT\n");
    EXPECT_EQ(dlg("C"),
              "0 [!chain_2] SAY #12\n  -> EXIT\n  ~P3()~ -> B 1\n"
              "1 [!chain_5] SAY #12\n  -> EXIT\n  ~P3()~ -> B 3\n");
}

TEST_F(DcompTest, keep_first_do_needs_an_exit) {
    // State 2 of FIVE has no transitions, so there is nothing to copy and no first action to move
    // to the entry.
    std::string out = compile("BEGIN B INTERJECT_COPY_TRANS2 FIVE 2 V == B #5 END");
    EXPECT_EQ(lines_with(out, "FAILED"),
              "FAILED: Failure(\"ERROR: CHAIN3: 'keep first do with first speaker' requires that "
              "you have at least one exit transition\")");
    EXPECT_NE(out.find("ERROR: processing .D actions [x.d]: Failure("), std::string::npos);
}

// The sign == hands over to the other of the two speakers, while = lets the same one go on, so #2
// and #3 both land in FIVE as states 4 and 5. Here the named first line uses no number, unlike in
// CHAIN3, and the generated labels start at !chain_1.
TEST_F(DcompTest, chain2_alternates_speakers_and_ends_at_the_exit) {
    std::string out = compile(R"(
BEGIN B
APPEND FIVE
  CHAIN2 B c1 #1 == #2 = #3 END FIVE 0
END
)");
    EXPECT_EQ(dlg("B"), "0 [c1] SAY #1\n  -> FIVE 4\n");
    EXPECT_NE(
        dlg("FIVE").find("4 [!chain_1] SAY #2\n  -> FIVE 5\n5 [!chain_2] SAY #3\n  -> FIVE 0\n"),
        std::string::npos);
}

TEST_F(DcompTest, if_file_exists_drops_what_names_a_missing_dialogue) {
    std::string out = compile(R"(
APPEND IF_FILE_EXISTS MISSING IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXIT END END
APPEND_EARLY IF_FILE_EXISTS EMPTY IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXIT END END
CHAIN3 IF_FILE_EXISTS MISSING x #1 EXIT
BEGIN B
  IF ~~ THEN BEGIN s SAY #1
    IF ~~ THEN REPLY #2 EXTERN IF_FILE_EXISTS MISSING 0
    IF ~~ THEN REPLY #3 EXTERN MISSING 0
    IF ~~ THEN REPLY #4 EXTERN IF_FILE_EXISTS FIVE 2
  END
INTERJECT FIVE 0 V == IF_FILE_EXISTS MISSING #7 END FIVE 1
CHAIN3 B c #8 == IF_FILE_EXISTS MISSING #9 == B #10 EXIT
)");
    // An empty file counts as missing.
    EXPECT_NE(out.find("EMPTY.DLG] is a 0 byte file\n"), std::string::npos) << out;
    // Everything before "Adding" concerns the empty file and is cut off. The one warning left is
    // for reply #3, the EXTERN without IF_FILE_EXISTS, whose transition is kept.
    EXPECT_EQ(out.substr(out.find("Adding")),
              "Adding B to internal list of available DLGs\n"
              "[FIVE.DLG] loaded\n"
              "WARNING: couldn't find the file MISSING.DLG for EXTERN\n");
    EXPECT_EQ(dlg("MISSING"), "(not available)");
    EXPECT_EQ(dlg("EMPTY"), "(not available)");
    // INTERJECT caused FIVE to be loaded, but its only line was dropped, so not even an entry
    // guarded by V is added.
    EXPECT_EQ(dlg("FIVE"), five_as_read);
    // Reply #2 is gone and #4 stays because FIVE exists. The chain closes over the dropped line:
    // #8 goes straight to #10, and no label number is spent on #9.
    EXPECT_EQ(dlg("B"),
              "0 [s] SAY #1\n  R#3 -> MISSING 0\n  R#4 -> FIVE 2\n"
              "1 [c] SAY #8\n  -> B 2\n"
              "2 [!chain_2] SAY #10\n  -> EXIT\n");
}

TEST_F(DcompTest, missing_or_damaged_dialogue_fails_without_if_file_exists) {
    std::string out = compile("APPEND MISSING IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXIT END END");
    EXPECT_NE(out.find("ERROR locating resource for 'APPEND'\n"), std::string::npos) << out;
    EXPECT_EQ(lines_with(out, "FAILED"),
              "FAILED: Failure(\"resource [MISSING.DLG] not found for 'APPEND'\")");
    // The dialogue of a plain APPEND is already loaded in the APPEND_EARLY step, so its absence is
    // reported under that name.
    EXPECT_NE(out.find("ERROR: preprocessing APPEND_EARLY [x.d]: "), std::string::npos);

    // IF_FILE_EXISTS only covers a file that is absent or empty. BROKEN has content that cannot be
    // read, so it fails despite the condition.
    SetUp();
    out = compile("APPEND IF_FILE_EXISTS BROKEN IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXIT END END");
    EXPECT_NE(out.find("ERROR: preprocessing APPEND_EARLY [x.d]: Failure(\"BROKEN"),
              std::string::npos)
        << out;
}

TEST_F(DcompTest, unresolvable_labels_fail_after_saying_why) {
    struct row {
        const char* d;
        const char* printed;
    };
    // A label found twice is as useless as one not found, but is reported differently. FIVE counts
    // as external until a statement loads it: the third row gets the short message, while the
    // empty EXTEND_TOP in the fourth makes it internal and lists its labels. A dialogue without a
    // file brings a warning first.
    const row rows[] = {
        {"BEGIN A IF ~~ THEN BEGIN s SAY #1 IF ~~ THEN GOTO t END "
         "IF ~~ THEN BEGIN t SAY #1 IF ~~ THEN EXIT END IF ~~ THEN BEGIN t SAY #2 IF ~~ THEN EXIT "
         "END",
         "ERROR: internal label [t] appears 2 times in processed DLG [A]\n"},
        {"BEGIN A IF ~~ THEN BEGIN s SAY #1 IF ~~ THEN GOTO nope END "
         "IF ~~ THEN BEGIN t SAY #1 IF ~~ THEN EXIT END",
         "ERROR: Cannot resolve internal symbolic label [nope] for DLG [A]\nKnown labels: s t\n"},
        {"BEGIN A IF ~~ THEN BEGIN s SAY #1 IF ~~ THEN EXTERN FIVE far END",
         "ERROR: Cannot resolve external symbolic label [far] for DLG [FIVE]\n"},
        {"BEGIN A IF ~~ THEN BEGIN s SAY #1 IF ~~ THEN EXTERN FIVE far END EXTEND_TOP FIVE 0 END",
         "[FIVE.DLG] loaded\n"
         "ERROR: Cannot resolve internal symbolic label [far] for DLG [FIVE]\n"
         "Known labels: 0 1 2 3\n"},
        {"BEGIN A IF ~~ THEN BEGIN s SAY #1 IF ~~ THEN EXTERN OTHER far END",
         "WARNING: couldn't find the file OTHER.DLG for EXTERN\n"
         "ERROR: Cannot resolve external symbolic label [far] for DLG [OTHER]\n"},
    };
    for (const row& r : rows) {
        SetUp();
        std::string out = compile(r.d);
        // The failure is reported for A, which holds the transition, even when the label belongs
        // to another dialogue.
        EXPECT_EQ(out, std::string("Adding A to internal list of available DLGs\n") + r.printed +
                           "ERROR: postprocessing [A]: Failure(\"cannot resolve label\")\n"
                           "FAILED: Failure(\"cannot resolve label\")")
            << r.d;
    }
}

TEST_F(DcompTest, numeric_labels_resolve_to_their_number) {
    // With modder mode off, the EXTERN to OTHER brings no warning about a missing file, though the
    // test above expects one.
    Util::set_modder_mode(false);
    std::string out = compile(R"(
BEGIN A
  IF ~~ THEN BEGIN s SAY #1
    IF ~~ THEN EXTERN ICT 12
    IF ~~ THEN EXTERN OTHER 0x10
    IF ~~ THEN GOTO 0
  END
EXTEND_BOTTOM FIVE 2 IF ~~ THEN GOTO 3 IF ~~ THEN GOTO 9 END
)");
    // A target is looked up as a label first and read as a number only if that fails. GOTO 3
    // matches the label FIVE had from its file, so it is silent; 0 and 9 match no label and bring
    // a warning. Targets in dialogues not loaded, such as ICT 12, are not checked.
    EXPECT_EQ(out,
              "Adding A to internal list of available DLGs\n"
              "[FIVE.DLG] loaded\n"
              "WARNING: internal label [0] not found in processed DLG [A]\n"
              "WARNING: internal label [9] not found in processed DLG [FIVE]\n");
    // Hexadecimal is accepted, so 0x10 becomes 16.
    EXPECT_EQ(dlg("A"), "0 [s] SAY #1\n  -> ICT 12\n  -> OTHER 16\n  -> A 0\n");
    EXPECT_EQ(lines_with(dlg("FIVE"), "-> FIVE"), "  -> FIVE 3\n  -> FIVE 9\n  R#30 -> FIVE 0\n");
}

TEST_F(DcompTest, copy_trans_outside_the_dialogue_fails) {
    std::string out = compile("BEGIN A IF ~~ THEN BEGIN s SAY #1 COPY_TRANS FIVE 4 END");
    // The message says SKIPPED, but the compilation stops here, since the state would be left
    // without the transitions it asked for. FIVE has states 0 to 3, so 4 is one too far.
    EXPECT_EQ(out,
              "Adding A to internal list of available DLGs\n"
              "[FIVE.DLG] loaded\n"
              "ERROR: COPY_TRANS FIVE state #4 out of range 0-4, SKIPPED\n"
              "ERROR: Cannot process COPY_TRANS\n"
              "ERROR: processing COPY_TRANS [x.d]: Failure(\"COPY_TRANS out of range\")\n"
              "FAILED: Failure(\"COPY_TRANS out of range\")");
}

TEST_F(DcompTest, copy_trans_of_a_dialogue_not_named_elsewhere_reads_the_game) {
    std::string out = compile("BEGIN A IF ~~ THEN BEGIN s SAY #1 COPY_TRANS ICT 0 END");
    // ICT is read only as a source for the copy and does not join the compilation's dialogues. The
    // copied transition still points to ICT 1.
    EXPECT_EQ(dlg("ICT"), "(not available)");
    EXPECT_EQ(dlg("A"),
              "0 [s] SAY #1\n  R#2 DO ~X()\\r\\n~ -> EXIT\n  R#3 DO ~Y()\\r\\n~ -> ICT 1\n");
}

TEST_F(DcompTest, text_replacement_statements_change_every_trigger_or_action) {
    // The REGEXP statements choose dialogues by name pattern, so the three fixtures are entered in
    // the game's resource list for the patterns to find.
    for (const char* name : {"FIVE", "ICT", "WEIGHTED"}) {
        Key::resource_entry e;
        e.name = name;
        e.res_type = Key::key_of_ext("DLG");
        game.key.resources.push_back(e);
    }
    // Groups are written \( \| \) and \1 puts the matched part back, so True() becomes NotTru()
    // and False() becomes NotFals(). Name patterns ignore case: i.* finds ICT and w finds
    // WEIGHTED.
    std::string out = compile(R"(
REPLACE_TRIGGER_TEXT FIVE ~\(Tru\|Fals\)e~ ~Not\1~
REPLACE_ACTION_TEXT_REGEXP ~i.*~ ~[A-Z]()~ ~Z()~ ~nothing~
REPLACE_TRIGGER_TEXT_REGEXP ~w~ ~T~ ~U~
)");
    EXPECT_EQ(out, "[FIVE.DLG] loaded\n[ICT.DLG] loaded\n[WEIGHTED.DLG] loaded\n");
    // The dialogue A1() belongs to matches no name pattern.
    EXPECT_EQ(lines_with(dlg("FIVE"), "~"),
              "0 [0] W0 ~NotTru()\\r\\n~ SAY #10\n  DO ~A1()\\r\\n~ -> EXIT\n"
              "2 [2] W1 ~NotFals()\\r\\n~ SAY #12\n");
    EXPECT_EQ(lines_with(dlg("ICT"), "DO"),
              "  R#2 DO ~Z()\\r\\n~ -> EXIT\n  R#3 DO ~Z()\\r\\n~ -> ICT 1\n");
    EXPECT_EQ(lines_with(dlg("WEIGHTED"), "~"),
              "0 [0] W1 ~U1()\\r\\n~ SAY #1\n1 [1] W0 ~U0()\\r\\n~ SAY #2\n");
}

TEST_F(DcompTest, new_texts_take_numbers_in_dialogue_name_order) {
    // ZED is written first, but ABLE gets number 100, so numbering follows the names and not the
    // order of the text. Within a state the order is text, reply, journal: 101, 102, 103.
    std::string out = compile(R"(
BEGIN ZED IF ~~ THEN BEGIN z SAY ~last~ IF ~~ THEN REPLY ~reply~ JOURNAL ~journal~ EXIT END
BEGIN ABLE IF ~~ THEN BEGIN a SAY ~first~ IF ~~ THEN EXIT END
)");
    EXPECT_EQ(dlg("ABLE"), "0 [a] SAY #100\n  -> EXIT\n");
    EXPECT_EQ(dlg("ZED"), "0 [z] SAY #101\n  R#102 J#103 -> EXIT\n");
}

TEST_F(DcompTest, every_compiled_dialogue_can_be_written_and_read_back) {
    std::string out = compile(R"(
BEGIN B
  IF ~True()~ THEN BEGIN s SAY ~hello~ = ~again~
    IF ~~ THEN REPLY ~yes~ GOTO t
    IF ~~ THEN REPLY ~no~ EXTERN FIVE 3
    COPY_TRANS ICT 0
  END
  IF ~~ THEN BEGIN t SAY #1 IF ~~ THEN EXIT END
APPEND FIVE
  IF ~~ THEN BEGIN more SAY ~more~ IF ~~ THEN GOTO 0 END
END
INTERJECT_COPY_TRANS4 FIVE 0 V == B ~b~ == FIVE ~f~ END
CHAIN3 IF ~Talk()~ THEN B c ~c1~ == FIVE ~c2~ EXTERN B t
)");
    EXPECT_EQ(lines_with(out, "ERROR"), "");
    // Covers all dialogues the run left behind, including FIVE, which came from the game and was
    // then changed.
    for (auto& [name, d] : comp.dialogues) {
        std::string bytes;
        Dlg::save_dlg(d, bytes);
        Dlg::dlg back = Dlg::load_dlg_strict(name, bytes);
        // The file orders state triggers by weight and the reader numbers
        // them; the rest must come back as compiled.
        for (Dlg::dlg* x : {&back, &d}) {
            for (Dlg::state& st : x->states) {
                st.weight.reset();
            }
        }
        EXPECT_EQ(show(back), show(d)) << name;
    }
    // The nine are the literal texts: hello, again, yes, no, more, b, f, c1 and c2. Texts given as
    // #n already have a number and add nothing.
    EXPECT_EQ(strings_.strings_to_add.size(), 9u);
}

// No translation is loaded, so @5 cannot be found. Parsing and the statements succeed; the failure
// comes only when texts get their numbers, in the step after all statements.
TEST_F(DcompTest, a_text_without_translation_fails_the_dialogue_that_holds_it) {
    EXPECT_EQ(compile("BEGIN A IF ~~ THEN BEGIN s SAY @5 IF ~~ THEN EXIT END"),
              "Adding A to internal list of available DLGs\n"
              "ERROR: No translation provided for @5\n"
              "ERROR: cannot resolve strings in A\n"
              "ERROR: postprocessing [A]: Not_found\n"
              "FAILED: Not_found");
}

}  // namespace
