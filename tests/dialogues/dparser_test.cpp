/*
 * D texts, translation texts and installation logs are parsed from strings, and the results are
 * compared as compact printed text. Small functions print each part of an action, dump joins them
 * for one action, and the test class runs a parser over a string and prints everything it built.
 * The lexer is also tested alone, by printing its tokens up to the end of the text. Messages go to
 * the screen, so tests of errors and warnings capture it before they parse. Tests that need action
 * and trigger texts checked choose a script game first, which is shared state outside the test
 * object.
 */
#include "dialogues/dparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogues/d_action.h"
#include "dialogues/dlexer.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "scripts/script_game.h"
#include "strings/dc.h"
#include "strings/local_strings.h"
#include "strings/string_game.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

// A text prints the way it is written in a D file: #5 for a string number, @3 for a translation
// and ~text~[sound] for a literal.
std::string ts(const Dlg::tlk_string& t) {
    if (auto* i = std::get_if<Dlg::Tlk_index>(&t)) {
        return "#" + std::to_string(i->index);
    }
    if (auto* n = std::get_if<Dlg::Trans_string>(&t)) {
        return "@" + std::to_string(n->number);
    }
    const Tlk::lse& l = std::get<Dlg::Local_string>(t).lse;
    std::string s = "~" + l.lse_male + "~";
    if (!l.lse_male_sound.empty()) {
        s += "[" + l.lse_male_sound + "]";
    }
    // The female half is printed only when its text or its sound differs from the male one. A text
    // with both halves equal therefore prints as ~s2~, and a difference in the sound alone still
    // shows.
    if (l.lse_female != l.lse_male || l.lse_female_sound != l.lse_male_sound) {
        s += "~" + l.lse_female + "~";
        if (!l.lse_female_sound.empty()) {
            s += "[" + l.lse_female_sound + "]";
        }
    }
    return s;
}

std::string next(const Dlg::trans_next& n) {
    if (std::holds_alternative<Dlg::Exit>(n)) {
        return "EXIT";
    }
    if (auto* s = std::get_if<Dlg::Symbolic>(&n)) {
        // GOTO stands for every symbolic target without the file condition, so EXTERN bar z prints
        // as GOTO BAR z. By then both forms have become a dialogue name and a label.
        return (s->if_file_exists ? "EXTERN? " : "GOTO ") + s->dlg + " " + s->label;
    }
    if (auto* c = std::get_if<Dlg::Copy>(&n)) {
        return "COPY " + c->dlg + " " + c->label;
    }
    // This is the last kind left, and std::get throws if a target of some other kind ever reaches
    // it.
    const Dlg::Absolute& a = std::get<Dlg::Absolute>(n);
    return "ABS " + a.dlg + " " + std::to_string(a.state);
}

// Parts that are absent are left out, but a part that is present and empty prints as ~~. An
// expected text of IF EXIT thus says that the empty condition in the source became an absent
// trigger.
std::string trans(const Dlg::trans& t) {
    std::string s = " IF";
    if (t.trigger) {
        s += " ~" + *t.trigger + "~";
    }
    if (t.reply) {
        s += " REPLY " + ts(*t.reply);
    }
    if (t.action) {
        s += " DO ~" + *t.action + "~";
    }
    if (t.journal) {
        // The kind of journal prints as its number in the enumeration, so a plain JOURNAL shows as
        // JOURNAL0 and an UNSOLVED_JOURNAL as JOURNAL2.
        s += " JOURNAL" + std::to_string(int(t.journal->first)) + " " + ts(t.journal->second);
    }
    if (t.flags != 0) {
        s += " FLAGS " + std::to_string(t.flags);
    }
    return s + " " + next(t.next) + "\n";
}

std::string transitions(const std::vector<Dlg::trans_ptr>& ts_) {
    std::string s;
    for (const Dlg::trans_ptr& t : ts_) {
        s += trans(*t);
    }
    return s;
}

std::string states(const std::vector<Dlg::state>& ss) {
    std::string s;
    for (const Dlg::state& st : ss) {
        s += "[" + st.label + "]";
        // A weight of 0 is still printed, as W0, because it is the presence that is tested and not
        // the value.
        if (st.weight) {
            s += " W" + std::to_string(*st.weight);
        }
        if (!st.trigger.empty()) {
            s += " ~" + st.trigger + "~";
        }
        s += " SAY " + ts(st.say) + "\n" + transitions(st.trans);
    }
    return s;
}

std::string words(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& w : v) {
        s += " " + w;
    }
    return s;
}

// The dash marks an absent text, so that it can be told from an empty one, which prints as ~~.
std::string opt(const std::optional<std::string>& o) {
    return o ? "~" + *o + "~" : "-";
}

// One action: its kind, its fields, then its states or transitions.
std::string dump(const Dc::d_action& a) {
    std::string s = Dc::action_to_str(a);
    // The lambda is compiled once for each kind of action, and if constexpr drops the branches for
    // the other kinds. Without it the fields named in those branches would have to exist in every
    // kind.
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Dc::Create>) {
                s += " " + x.dlg.name + " flags=" + std::to_string(x.dlg.flags) + "\n" +
                     states(x.dlg.states);
            } else if constexpr (std::is_same_v<T, Dc::Append> ||
                                 std::is_same_v<T, Dc::Append_early>) {
                s += " " + x.dlg + (x.if_file_exists ? " ?" : "") + "\n" + states(x.states);
            } else if constexpr (std::is_same_v<T, Dc::Extend_bottom> ||
                                 std::is_same_v<T, Dc::Extend_top>) {
                // The position is printed even when none was written: it is 0 then, and shows as
                // #0 after the labels.
                s += " " + x.dlg + words(x.labels) + " #" + std::to_string(x.position) + "\n" +
                     transitions(x.transitions);
            } else if constexpr (std::is_same_v<T, Dc::Replace>) {
                s += " " + x.dlg + "\n" + states(x.states);
            } else if constexpr (std::is_same_v<T, Dc::Replace_say>) {
                s += " " + x.dlg + " " + x.label + " " + ts(x.text) + "\n";
            } else if constexpr (std::is_same_v<T, Dc::Add_trans_trigger>) {
                // The transition numbers are held as strings in this action and as integers in the
                // next, which is why the two print them in different ways.
                s += " " + x.dlg + words(x.labels) + " ~" + x.trigger + "~ DO" + words(x.trans) +
                     "\n";
            } else if constexpr (std::is_same_v<T, Dc::Add_trans_action>) {
                s += " " + x.dlg + words(x.labels) + " :";
                for (long long n : x.trans) {
                    s += " " + std::to_string(n);
                }
                s += " ~" + x.action + "~\n";
            } else if constexpr (std::is_same_v<T, Dc::Replace_state_trigger> ||
                                 std::is_same_v<T, Dc::Add_state_trigger>) {
                s += " " + x.dlg + words(x.labels) + " ~" + x.trigger + "~\n";
            } else if constexpr (std::is_same_v<T, Dc::Set_weight>) {
                s += " " + x.dlg + " " + x.label + " #" + std::to_string(x.weight) + "\n";
            } else if constexpr (std::is_same_v<T, Dc::Chain>) {
                s += " " + x.chain.dlg + " " + x.chain.label + " ->" + " " + x.chain.exit_dlg +
                     " " + x.chain.exit_label + "\n";
                for (const auto& [who, text] : x.chain.lines) {
                    s += "  " + who + ": " + ts(text) + "\n";
                }
            } else if constexpr (std::is_same_v<T, Dc::Replace_action_text>) {
                s += words(x.dlgs) + " ~" + x.pattern + "~ ~" + x.replacement + "~" +
                     (x.names_are_patterns ? " regexp" : "") + "\n";
            } else if constexpr (std::is_same_v<T, Dc::Replace_trigger_text>) {
                s += " " + x.dlg + " ~" + x.pattern + "~ ~" + x.replacement + "~" +
                     (x.name_is_pattern ? " regexp" : "") + "\n";
            } else {
                // Every kind not named above ends here and must have a chain of this type. A new
                // kind of action without one stops the build at this line, which is the reminder
                // to give it a branch.
                const Dc::chain3_info& c = x.chain;
                s += " " + c.dlg + (c.if_file_exists ? " ?" : "") + " " + c.label + " if " +
                     opt(c.trigger) + (c.weight ? " W" + std::to_string(*c.weight) : "") + " var " +
                     opt(c.variable) + (c.keep_first_do ? " keep" : "") +
                     (c.all_suffixes ? " all" : "") + "\n";
                for (const Dc::chain_line& l : c.lines) {
                    // The number is printed because it does not simply follow the order of the
                    // lines, and the tests of chains check it.
                    s += "  " + std::to_string(l.number) + " " + l.speaker +
                         (l.speaker_if_file_exists ? "?" : "") + ": " + opt(l.condition) + " " +
                         ts(l.text) + " " + opt(l.action) + "\n";
                }
                s += transitions(c.ending);
            }
        },
        a);
    return s;
}

class DparserTest : public Support::fresh_run {
protected:
    // The D entry point checking texts against the test's game, if one is loaded.
    static std::vector<Dc::d_action> d_file(Dparser::lexer lex, Util::lexbuf& lb) {
        // This is a static member with just the lexer and the buffer as parameters, so that it can
        // be passed to parse as an entry point.
        return Dparser::d_file(lex, lb, script_game::loaded().get(),
                               script_game::loaded_ids().get(), {});
    }

    template <class F>
    auto parse(const std::string& text, F entry) {
        // The buffer lives only until parse returns, so whatever entry gives back has to own its
        // texts and must not point into the buffer.
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("x.d", text);
        Util::context_guard adopted;
        return entry(Dlexer::initial, *lb);
    }
    std::string d(const std::string& text) {
        std::string out;
        // The actions are printed in the order the parser returns them, which is not always the
        // order in the text: the blocks written inside a BEGIN come after it, newest first.
        for (const Dc::d_action& a : parse(text, d_file)) {
            out += dump(a);
        }
        return out;
    }
    // A TRA text, its values resolved against texts.
    std::string tra(const std::string& text, Dc::text_target texts = {}) {
        std::string out;
        // The lambda carries the third argument, as parse calls its entry with the lexer and the
        // buffer only.
        const auto entry = [texts](Dparser::lexer lex, Util::lexbuf& lb) {
            return Dparser::tra_file(lex, lb, texts);
        };
        // The pairs come in file order with repeats kept, so a number defined twice is printed
        // twice.
        for (const auto& [n, v] : parse(text, entry)) {
            out += "@" + std::to_string(n) + "=" + ts(v) + "\n";
        }
        return out;
    }
};

// Every token of the text as KIND or KIND:value, up to EOF.
std::string tokens(const std::string& text) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("x.d", text);
    Util::context_guard adopted;
    std::string out;
    for (;;) {
        // One call reads one token. The loop ends at the end of the text or when the lexer throws,
        // so a text with an error never gives a partial list.
        Dlexer::token t = Dlexer::initial(*lb);
        if (!out.empty()) {
            out += ' ';
        }
        switch (t.kind) {
            case Dlexer::token_kind::EOF_:
                return out + "EOF";
            case Dlexer::token_kind::STRING:
                out += "S[" + std::string(t.text) + "]";
                break;
            case Dlexer::token_kind::SOUND:
                out += "SOUND[" + std::string(t.text) + "]";
                break;
            case Dlexer::token_kind::STRING_REF:
                out += "#" + std::to_string(t.number);
                break;
            case Dlexer::token_kind::TRANS_REF:
                out += "@" + std::to_string(t.number);
                break;
            case Dlexer::token_kind::FORCED_STRING_REF:
                out += "!" + std::to_string(t.number);
                break;
            case Dlexer::token_kind::EQUALS:
                out += "=";
                break;
            case Dlexer::token_kind::EQUALSEQUALS:
                out += "==";
                break;
            case Dlexer::token_kind::PLUS:
                out += "+";
                break;
            case Dlexer::token_kind::STRING_CONCAT:
                out += "^";
                break;
            default:
                // A keyword is printed as K and its place in the enumeration, so BEGIN is K6 and
                // CHAIN is K9. Adding a token kind ahead of these shifts the numbers expected in
                // the rows below.
                out += "K" + std::to_string(int(t.kind));
                break;
        }
    }
}

TEST_F(DparserTest, lexer_reads_every_token_form) {
    struct row {
        const char* text;
        const char* tokens;
    };
    // The rows show where one form ends and another begins. A string ends only at the mark that
    // opened it, so ~ may stand between quotation marks, and five tildes allow single ones inside.
    // Digits alone are a string, not a number. A # in the middle of a word belongs to the word,
    // while at the start it opens a reference. Comments nest, so the d after the inner end mark is
    // still skipped.
    const row rows[] = {
        {"~a b~ \"c~\" %d\"%", "S[a b] S[c~] S[d\"] EOF"},
        {"~~~~~a ~b~ c~~~~~ ~~", "S[a ~b~ c] S[] EOF"},
        {"~line\none~", "S[line\none] EOF"},
        {"begin 12 a12.x _x#-1", "S[begin] S[12] S[a12.x] S[_x#-1] EOF"},
        {"#-1 @7 !12 #0", "#-1 @7 !12 #0 EOF"},
        {"[snd] = == + ^", "SOUND[snd] = == + ^ EOF"},
        {"a /* b /* c */ d */ e // f\ng", "S[a] S[e] S[g] EOF"},
        {"x // to the end", "S[x] EOF"},
        {"BEGIN", "K6 EOF"},
        {"CHAIN I_C_T EXTEND", "K9 K24 K13 EOF"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(tokens(r.text), r.tokens) << r.text;
    }
}

// Words of another shape than the keywords' are strings without a look in
// the keyword table: each keyword must still be read as its token.
TEST_F(DparserTest, every_keyword_is_read_as_its_token) {
// The list of keywords applies this macro to each name, both as text and as enumerator: for BEGIN
// it checks that the word BEGIN gives token_kind::BEGIN. A keyword added to the list is tested
// without a new line here.
#define QUENK_D_CHECK(name) \
    EXPECT_EQ(Dlexer::keyword_or_string(#name), Dlexer::token_kind::name) << #name;
    QUENK_D_KEYWORD_TOKENS(QUENK_D_CHECK)
#undef QUENK_D_CHECK
    EXPECT_EQ(Dlexer::keyword_or_string("I_C_T4"), Dlexer::token_kind::INTERJECT_COPY_TRANS4);
    // These are near misses: a letter in the wrong case, one character too many at either end, or
    // a digit that no keyword has. Each must come out as an ordinary string.
    for (const char* word : {"If", "iF", "BEGIN_", "I_C_T5", "A_S_T.", "0IF", "_IF", "END-"}) {
        EXPECT_EQ(Dlexer::keyword_or_string(word), Dlexer::token_kind::STRING) << word;
    }
}

TEST_F(DparserTest, lexer_errors_are_located) {
    struct row {
        const char* text;
        const char* message;
    };
    // The character named is the one at which no token could be formed. For a string that is never
    // closed this is the opening mark, not the end of the text. A comment or a five-tilde string
    // left open has a message of its own.
    const row rows[] = {
        {"# x", "Near Text: #\n\tinvalid character [#]\n"},
        {"a ~open", "Near Text: ~\n\tinvalid character [~]\n"},
        {"@ 1", "invalid character [@]\n"},
        {"!x", "invalid character [!]\n"},
        {"[a", "invalid character [[]\n"},
        {"a } b", "invalid character [}]\n"},
        {"/* a /* b */", "unterminated comment\n"},
        {"~~~~~ a ~~~~", "unterminated ~~~~~ string\n"},
    };
    for (const row& r : rows) {
        // A capture for each row keeps the output of one error from satisfying the search for
        // another.
        Capture::screen screen;
        EXPECT_THROW(tokens(r.text), Parsing::Parse_error) << r.text;
        const std::string out = screen.text();
        EXPECT_NE(out.find("[x.d] LEXER ERROR at line 1"), std::string::npos) << out;
        EXPECT_NE(out.find(r.message), std::string::npos) << r.text << "\n" << out;
    }
    // The number has twenty digits, more than a 64-bit integer holds. It must end in a failure and
    // not wrap round to some other string number.
    EXPECT_THROW(tokens("#99999999999999999999"), Util::Failure);
    // A token over several lines leaves the column right for the next one.
    Capture::screen screen;
    // Columns count from 0 on the first line and from 1 on later ones. After the line feed come b,
    // c, ~ and a space in columns 1 to 4, so the bad character is in column 5.
    EXPECT_THROW(tokens("~a\nbc~ }"), Parsing::Parse_error);
    EXPECT_NE(screen.text().find("LEXER ERROR at line 2 column 5-5\n"), std::string::npos)
        << screen.text();
}

TEST_F(DparserTest, statements_build_their_actions) {
    struct row {
        const char* d;
        const char* dump;
    };
    // Some things the expected texts show: dialogue names are put in upper case, even when they
    // are patterns, while labels keep their case. A GOTO takes the name of the dialogue around it,
    // so GOTO y in foo becomes FOO y. The short form with + fills in the same fields as IF with
    // REPLY. EXTEND means the bottom form, and texts joined by ^ arrive as one, so ~x~ ^ ~y~ ^ ~z~
    // is ~xyz~.
    const row rows[] = {
        {"BEGIN foo IF ~~ THEN BEGIN x SAY ~a~ IF ~~ THEN EXIT END",
         "CREATE FOO flags=0\n[x] SAY ~a~\n IF EXIT\n"},
        {"BEGIN ~foo~ 3 IF WEIGHT #2 ~True()~ x SAY #5 IF ~C()~ THEN REPLY @3 GOTO y "
         "+ ~~ + ~r~ [snd] ~f~ EXTERN bar z + ~T()~ + #1 + w COPY_TRANS baz 7 END",
         "CREATE FOO flags=3\n[x] W2 ~True()~ SAY #5\n IF ~C()~ REPLY @3 GOTO FOO y\n"
         " IF REPLY ~r~[snd]~f~ GOTO BAR z\n IF ~T()~ REPLY #1 GOTO FOO w\n IF COPY BAZ 7\n"},
        {"APPEND IF_FILE_EXISTS foo IF ~~ a SAY ~a~ IF ~~ EXIT END END APPEND_EARLY bar END",
         "APPEND FOO ?\n[a] SAY ~a~\n IF EXIT\nAPPEND_EARLY BAR\n"},
        {"EXTEND_TOP foo 1 a #2 IF ~~ EXTERN IF_FILE_EXISTS x 3 END EXTEND bar 4 END",
         "EXTEND_TOP FOO 1 a #2\n IF EXTERN? X 3\nEXTEND_BOTTOM BAR 4 #0\n"},
        {"REPLACE foo IF ~~ 3 SAY ~x~ ^ ~y~ ^ ~z~ IF ~~ DO ~A()~ JOURNAL ~j~ FLAGS 0x10 EXIT END "
         "END",
         "REPLACE FOO\n[3] SAY ~xyz~\n IF DO ~A()~ JOURNAL0 ~j~ FLAGS 16 EXIT\n"},
        {"REPLACE_SAY foo 3 ~t~ SET_WEIGHT foo 4 #-2",
         "REPLACE_SAY FOO 3 ~t~\nSET_WEIGHT FOO 4 #-2\n"},
        {"R_S_T foo 1 ~T()~ 2 3 A_S_T foo 4 ~U()~ A_T_T foo 5 ~V()~ DO 0 2 "
         "ADD_TRANS_ACTION foo BEGIN 1 2 END BEGIN 0 3 END ~W()~",
         "REPLACE_STATE_TRIGGER FOO 1 2 3 ~T()~\nADD_STATE_TRIGGER FOO 4 ~U()~\n"
         "ADD_TRANS_TRIGGER FOO 5 ~V()~ DO 0 2\nADD_TRANS_ACTION FOO 1 2 : 0 3 ~W()~\n"},
        {"R_T_T foo ~a~ ~b~ REPLACE_TRIGGER_TEXT_REGEXP ~f.*~ ~a~ ~b~ R_A_T foo ~a~ ~b~ bar baz "
         "REPLACE_ACTION_TEXT_PROCESS foo ~a~ ~B()~ R_A_T_P_R foo ~a~ ~b~ "
         "REPLACE_ACTION_TEXT_REGEXP ~f.*~ ~a~ ~b~",
         "REPLACE_TRIGGER_TEXT FOO ~a~ ~b~\nREPLACE_TRIGGER_TEXT F.* ~a~ ~b~ regexp\n"
         "REPLACE_ACTION_TEXT FOO BAR BAZ ~a~ ~b~\nREPLACE_ACTION_TEXT FOO ~a~ ~B()~\n"
         "REPLACE_ACTION_TEXT FOO ~a~ ~b~ regexp\nREPLACE_ACTION_TEXT F.* ~a~ ~b~ regexp\n"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(d(r.d), r.dump) << r.d;
    }
}

TEST_F(DparserTest, say_lists_chain_states_under_fresh_labels) {
    // Three texts make three states. The first keeps the label, weight and trigger that were
    // written, the next two get generated labels, and each leads to the one after it by an
    // unconditional transition. The transitions written in the source belong to the last state, so
    // ~c~ is the one that exits.
    EXPECT_EQ(d("BEGIN x IF WEIGHT #1 ~T()~ s SAY ~a~ = ~b~ = ~c~ IF ~~ EXIT END"),
              "CREATE X flags=0\n[s] W1 ~T()~ SAY ~a~\n IF GOTO X !chain_1\n"
              "[!chain_1] SAY ~b~\n IF GOTO X !chain_2\n[!chain_2] SAY ~c~\n IF EXIT\n");
}

TEST_F(DparserTest, appendi_and_chain2_blocks_follow_the_statements_newest_first) {
    // The source has the blocks for y and z and then the chain, and they come out after CREATE as
    // chain, Z, Y. The loose state d, written between them, still joins dialogue x. In CHAIN2 a
    // single = keeps the speaker and == changes between the named dialogue and the one around it:
    // W says a and b, X says c and d, then W says e.
    EXPECT_EQ(d("BEGIN x APPENDI y IF ~~ a SAY ~1~ IF ~~ GOTO b END END "
                "APPENDI z IF ~~ c SAY ~2~ IF ~~ EXIT END END IF ~~ d SAY ~3~ IF ~~ GOTO e END "
                "CHAIN2 w l ~a~ = ~b~ == ~c~ = ~d~ == ~e~ END q r"),
              "CREATE X flags=0\n[d] SAY ~3~\n IF GOTO X e\n"
              "CHAIN W l -> Q r\n  W: ~a~\n  W: ~b~\n  X: ~c~\n  X: ~d~\n  W: ~e~\n"
              "APPEND Z\n[c] SAY ~2~\n IF EXIT\n"
              "APPEND Y\n[a] SAY ~1~\n IF GOTO Y b\n");
}

TEST_F(DparserTest, chains_carry_conditions_speakers_and_endings) {
    // A speaker's first condition also applies to the lines after it, so ~two~ carries C1() as
    // well, while the action stays with ~one~ alone. A line with its own condition has it added:
    // C3() and C4() are joined by a line feed, but the condition of a BRANCH is put in front with
    // a space. The numbers rise within one speaker's lines, and the speaker written last has the
    // lowest ones: C has 0 and 1, B has 2 and 3, A has 4 and 5.
    EXPECT_EQ(d("CHAIN IF WEIGHT #4 ~T()~ THEN a s1 IF ~C1()~ THEN ~one~ DO ~A()~ = ~two~ "
                "== b IF ~C3()~ ~three~ = IF ~C4()~ ~four~ "
                "BRANCH ~B()~ BEGIN == IF_FILE_EXISTS c ~five~ = IF ~C6()~ ~six~ END "
                "END d s2"),
              "CHAIN3 A s1 if ~T()~ W4 var -\n"
              "  4 A: ~C1()~ ~one~ ~A()~\n  5 A: ~C1()~ ~two~ -\n"
              "  2 B: ~C3()~ ~three~ -\n  3 B: ~C3()\nC4()~ ~four~ -\n"
              "  0 C?: ~B()~ ~five~ -\n  1 C?: ~B() C6()~ ~six~ -\n IF GOTO D s2\n");
}

// A game of four strings "s0".."s3" without a female table.
Load::game small_game() {
    return Support::string_game(4, "s");
}

TEST_F(DparserTest, tra_values_keep_references_without_a_game) {
    // Without a game a value such as @1 or #4 has nothing to be resolved against and is kept as a
    // reference. The second definition of @1 does not replace the first in the list, and its three
    // pieces, each with different marks, are joined into ~bcd~.
    EXPECT_EQ(tra("@1 = ~a~ [s] @2 = @1 @-3 = #4 @4 = ~m~ ~f~ [fs] @1 = ~b~ ^ \"c\" ^ %d% "
                  "// comment\n@5 = ~~~~~x~y~~~~~"),
              "@1=~a~[s]\n@2=@1\n@-3=#4\n@4=~m~~f~[fs]\n@1=~bcd~\n@5=~x~y~\n");
    EXPECT_EQ(tra(""), "");
    // A forced reference writes its text into the game's strings while it is read, so without a
    // game it has to be refused and cannot be put off.
    try {
        tra("@1 = !2 ~x~");
        ADD_FAILURE() << "a forced string without a game";
    } catch (const Util::Failure& e) {
        EXPECT_EQ(e.printable(), "Failure(\"cannot set strings at this point: no game loaded\")");
    }
}

TEST_F(DparserTest, tra_values_resolve_at_once_with_a_game) {
    Load::game g = small_game();
    Dc::strings strings_;
    // The game has strings 0 to 3, so 4 is the first free number.
    strings_.next_strref = 4;
    strings_.add_trans_strings(
        {{1, Dlg::Local_string{{"s2", "", "s2", ""}}}, {2, Dlg::Tlk_index{3}}});
    const Dc::text_target texts(strings_, g);
    // @1 and @2 are read against the table in force before the file; !3 writes string 3.
    EXPECT_EQ(tra("@7 = @1 @8 = @2 @9 = !3 ~new~ @10 = ~fresh~", texts),
              "@7=#2\n@8=#3\n@9=#3\n@10=~fresh~\n");
    EXPECT_EQ(g.dialog[3].text, "new");
    // Reading the literal did not put it on the list of strings to add: a translation text that is
    // only defined takes up no number.
    EXPECT_TRUE(strings_.strings_to_add.empty());
    {
        Capture::screen screen;
        // The reason is printed to the screen and the exception carries only its type, so both are
        // checked.
        EXPECT_THROW(tra("@1 = @99", texts), Util::Not_found);
        EXPECT_NE(screen.text().find("ERROR: No translation provided for @99\n"),
                  std::string::npos);
    }
    {
        Capture::screen screen;
        // String 4 is one past the last, which is 3. Setting a string can replace one but cannot
        // make the table longer.
        EXPECT_THROW(tra("@1 = !4 ~x~", texts), Util::Failure);
        EXPECT_NE(screen.text().find("SET_STRING 4 out of range 0 -- 4\n"), std::string::npos);
    }
}

TEST_F(DparserTest, interjections_and_their_flags) {
    // An interjection that names no way out gets a transition that copies those of the state it
    // interrupts, as in COPY E 4. The form ending in 2 sets keep, the one ending in 3 sets all and
    // the one ending in 4 sets both. Line numbers go on through the whole file and do not start
    // again with each chain: A has 0, C has 1 and H has 2.
    EXPECT_EQ(d("CHAIN IF_FILE_EXISTS a s ~x~ EXIT INTERJECT b 2 v == c ~y~ EXTERN d 3 "
                "I_C_T2 e 4 w END I_C_T3 f 5 w END I_C_T4 g 6 w == h ~z~ END"),
              "CHAIN3 A ? s if - var -\n  0 A: - ~x~ -\n IF EXIT\n"
              "CHAIN3 B 2 if - var ~v~\n  1 C: - ~y~ -\n IF GOTO D 3\n"
              "CHAIN3 E 4 if - var ~w~ keep\n IF COPY E 4\n"
              "CHAIN3 F 5 if - var ~w~ all\n IF COPY F 5\n"
              "CHAIN3 G 6 if - var ~w~ keep all\n  2 H: - ~z~ -\n IF COPY G 6\n");
}

TEST_F(DparserTest, installation_log_entries) {
    auto log = parse(
        "// header\n~SETUP-A.TP2~ #0 #2 // Armour -> Doors\n"
        "// Recently Uninstalled: ~B.TP2~ #1 #3\n~c.tp2~ #1 #-4 ~name~ ~D~ #0 #1 ~E~ #2 #3 x",
        Dparser::log_file);
    // A name is told from the next entry's file by the number after it.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], (Dparser::log_line{"SETUP-A.TP2", 0, 2, std::nullopt}));
    EXPECT_EQ(log[1], (Dparser::log_line{"c.tp2", 1, -4, std::string("name")}));
    // After the numbers of c.tp2 come two strings. ~name~ is followed by another string and so is
    // its name, while ~D~ is followed by #0 and so starts the next entry.
    EXPECT_EQ(log[2], (Dparser::log_line{"D", 0, 1, std::nullopt}));
    EXPECT_EQ(log[3], (Dparser::log_line{"E", 2, 3, std::string("x")}));
    EXPECT_TRUE(parse("", Dparser::log_file).empty());
    Capture::screen screen;
    // With ~n~ taken as the name, ~m~ has to start a new entry, and the text ends before its
    // numbers.
    EXPECT_THROW(parse("~a~ #1 #2 ~n~ ~m~", Dparser::log_file), Parsing::Parse_error);
}

TEST_F(DparserTest, literal_texts_are_recorded_while_asked_for) {
    Dlg::recording recorded;
    parse("BEGIN x IF ~~ a SAY ~one~ IF ~~ REPLY ~two~ EXIT + ~~ + ~one~ EXIT END",
          [&recorded](Dparser::lexer lex, Util::lexbuf& lb) {
              return Dparser::d_file(lex, lb, script_game::loaded().get(),
                                     script_game::loaded_ids().get(), Dc::text_target(recorded));
          });
    // The text ~one~ is written twice in the dialogue but recorded once, and ~two~ comes out ahead
    // of it.
    auto got = recorded.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(ts(got.front()), "~two~");

    // The texts inside an action text are checked by the script grammar, which
    // records into the same recording, in the order they are read.
    script_game::use("bg");
    parse("BEGIN x IF ~~ a SAY ~one~ IF ~~ DO ~DisplayStringHead(Myself,%two%)~ EXIT END",
          [&recorded](Dparser::lexer lex, Util::lexbuf& lb) {
              // No strings are loaded that could give the inner text a number, so it is read as
              // zero. Otherwise the check of the action would fail on it.
              return Dparser::d_file(lex, lb, script_game::loaded().get(),
                                     script_game::loaded_ids().get(), Dc::text_target(recorded),
                                     Bafparser::unresolved_text::zero);
          });
    got = recorded.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(ts(got[0]), "~two~");
    EXPECT_EQ(ts(got[1]), "~one~");
}

TEST_F(DparserTest, second_features_win_and_warn_in_modder_mode) {
    // A game whose actions the texts name, so that checking them is silent.
    script_game::use("bg");
    // The short form with + already gives the transition a reply, so the REPLY after it is the
    // second one.
    const char* text =
        "BEGIN x IF ~~ a SAY ~s~ + ~~ + ~r~ REPLY ~q~ DO ~NoAction()~ DO ~RandomFly()~ "
        "JOURNAL ~j~ UNSOLVED_JOURNAL ~k~ EXIT END";
    // The second reply and the second journal replace the first. The two actions are both kept,
    // with the later one in front: RandomFly() comes before NoAction().
    const char* built =
        "CREATE X flags=0\n[a] SAY ~s~\n IF REPLY ~q~ DO ~RandomFly()\nNoAction()\n~ JOURNAL2 ~k~ "
        "EXIT\n";
    {
        Capture::screen screen;
        // The mode decides only whether the repeats are reported. Both blocks compare with the
        // same built text, and with the mode off the screen must stay empty.
        Util::set_modder_mode(true);
        EXPECT_EQ(d(text), built);
        const std::string out = screen.text();
        for (const char* what : {"REPLY", "DO", "JOURNAL"}) {
            EXPECT_NE(out.find(std::string("PARSE ERROR at line 1")), std::string::npos);
            EXPECT_NE(out.find("You may only have one " + std::string(what) +
                               " per transition.  Recovering."),
                      std::string::npos)
                << out;
        }
    }
    {
        Capture::screen screen;
        Util::set_modder_mode(false);
        EXPECT_EQ(d(text), built);
        EXPECT_EQ(screen.text(), "");
    }
    script_game::forget();
}

TEST_F(DparserTest, refused_texts_and_their_messages) {
    struct row {
        const char* d;
        const char* message;
    };
    const row rows[] = {
        {"begin x", "[x.d] PARSE ERROR at line 1 column 0-4\nNear Text: begin\n\tsyntax error\n"},
        {"BEGIN x y", "Near Text: y\n\tNot An Integer\n"},
        {"BEGIN x IF ~~ a SAY ~s~ IF ~~ FLAGS z EXIT END", "Not An Integer\n"},
        {"A_T_T x 1 ~~ DO 2 ADD_TRANS_ACTION x BEGIN 1 END BEGIN q END ~~", "Not An Integer\n"},
        {"APPEND x IF ~~ a SAY ~s~ IF ~~ EXIT END END IF ~~ b SAY ~t~ IF ~~ GOTO c END",
         "syntax error\n"},
        {"APPEND x END EXTEND_BOTTOM_REGEXP x 1 END",
         "Near Text: EXTEND_BOTTOM_REGEXP\n\tsyntax error\n"},
        {"BEGIN x IF ~~ a SAY ~s~ IF ~~ EXIT", "syntax error\n"},
        {"APPEND x\n  IF a SAY END END", "PARSE ERROR at line 2 column 8-10\nNear Text: SAY\n"},
        {"REPLACE_SAY x 1 !2 ~t~", "cannot set strings at this point: no game loaded"},
        // The near text of each form of token, cut from the text when printed.
        {"BEGIN x ~two\nlines~", "PARSE ERROR at line 2 column 1-6\nNear Text: ~two\nlines~\n"},
        {"BEGIN x ~~~~~a\nb~~~~~", "at line 2 column 1-6\nNear Text: ~~~~~a\nb~~~~~\n"},
        {"BEGIN x #12", "at line 1 column 8-10\nNear Text: #12\n\tsyntax error\n"},
        {"BEGIN x [snd]", "at line 1 column 8-12\nNear Text: [snd]\n\tsyntax error\n"},
        {"BEGIN x @3 y", "at line 1 column 8-9\nNear Text: @3\n\tsyntax error\n"},
    };
    for (const row& r : rows) {
        Capture::screen screen;
        std::string out;
        try {
            d(r.d);
            ADD_FAILURE() << "accepted: " << r.d;
        } catch (const Util::Error& e) {
            // Syntax errors are printed to the screen, while other failures carry their text in
            // the exception. Putting the two together lets one search serve every row.
            out = screen.text() + e.printable();
        }
        EXPECT_NE(out.find(r.message), std::string::npos) << r.d << "\n" << out;
    }
}

TEST_F(DparserTest, the_script_grammar_normalises_texts_and_failures_keep_them) {
    script_game::use("bg");
    Capture::screen screen;
    // A text that parses is replaced by its normal form, so True( ) becomes True() and a line
    // feed. One that does not parse stays exactly as written and gives a warning, and the dialogue
    // is built all the same.
    EXPECT_EQ(d("BEGIN x IF ~True( )~ a SAY ~s~\n  IF ~bad~ DO ~NoAction( )~ EXIT + ~~ + ~r~ EXIT "
                "END"),
              "CREATE X flags=0\n[a] ~True()\n~ SAY ~s~\n IF ~bad~ DO ~NoAction()\n~ EXIT\n IF "
              "REPLY ~r~ EXIT\n");
    EXPECT_EQ(d("BEGIN y IF ~~ b SAY ~s~ IF ~~ DO ~bad~ EXIT END"),
              "CREATE Y flags=0\n[b] SAY ~s~\n IF DO ~bad~ EXIT\n");
    const std::string out = screen.text();
    script_game::forget();
    // The place given for a script text is the column just after its closing mark. On the second
    // line ~bad~ takes columns 6 to 10, which gives 11.
    EXPECT_NE(out.find("[trigger list near line 2, column 11 of x.d] PARSE WARNING at line 2"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("WARNING: cannot verify trigger ~bad~: Parsing.Parse_error\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[action list near line 1, column 38 of x.d] PARSE WARNING at line 1"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("WARNING: cannot verify action ~bad~: Parsing.Parse_error\n"),
              std::string::npos)
        << out;
    // The failed script texts were parsed inside the parse of the D text. Whatever context they
    // had entered must be left again, or later messages would name the wrong place.
    EXPECT_EQ(Util::context_depth(), 0u);
}

TEST_F(DparserTest, a_traify_parse_takes_unresolved_script_texts_as_zero) {
    // No game resolves texts: a ~text~ in an action text fails its check,
    // except in a parse read only for its texts.
    script_game::use("bg");
    const std::string text =
        "BEGIN x IF ~~ a SAY ~s~ IF ~~ DO ~DisplayStringHead(Myself,%none%)~ EXIT END";
    // The same text is parsed twice, and only the way of treating an unresolved text changes, so
    // the warning can depend on nothing else.
    for (const auto unresolved :
         {Bafparser::unresolved_text::fail, Bafparser::unresolved_text::zero}) {
        Capture::screen screen;
        parse(text, [unresolved](Dparser::lexer lex, Util::lexbuf& lb) {
            return Dparser::d_file(lex, lb, &script_game::game(), &script_game::ids(), {},
                                   unresolved);
        });
        // The comparison works in both directions: the warning has to appear with fail and has to
        // be absent with zero.
        EXPECT_EQ(screen.text().find("WARNING: cannot verify action") != std::string::npos,
                  unresolved == Bafparser::unresolved_text::fail)
            << screen.text();
    }
    script_game::forget();
}

TEST_F(DparserTest, a_script_text_that_fails_part_way_leaves_nothing_for_the_next) {
    // The texts of a file share one script parser: what a failed text had
    // read (two triggers, two actions) must not reach the texts after it.
    script_game::use("bg");
    Capture::screen screen;
    // The failed texts keep both of their good calls as written. The texts after them print one
    // True() and one NoAction(), where leftovers from the failed ones would show as extra lines.
    EXPECT_EQ(d("BEGIN x IF ~True() True() bad~ a SAY ~s~ IF ~True()~ DO ~NoAction()~ EXIT "
                "IF ~~ DO ~NoAction() NoAction() bad~ EXIT IF ~~ DO ~NoAction()~ EXIT END"),
              "CREATE X flags=0\n[a] ~True() True() bad~ SAY ~s~\n IF ~True()\n~ DO ~NoAction()\n~ "
              "EXIT\n IF DO ~NoAction() NoAction() bad~ EXIT\n IF DO ~NoAction()\n~ EXIT\n");
    script_game::forget();
}

TEST_F(DparserTest, repeated_script_texts_print_alike_and_warn_every_time) {
    // Texts checked once are remembered: a repeat must still print as the
    // first did, and one whose check said something must say it again.
    script_game::use("bg");
    Capture::screen screen;
    const std::string text =
        "BEGIN x IF ~Kind(NOSUCH)~ a SAY ~s~ IF ~True( )~ DO ~NoAction( )~ EXIT "
        "IF ~Kind(NOSUCH)~ DO ~NoAction( )~ EXIT IF ~True( )~ EXIT END";
    // The unknown name in Kind(NOSUCH) is read as 0 after a warning, so this text does parse and
    // is printed in its normal form with Kind(0).
    const std::string first = d(text);
    EXPECT_EQ(first,
              "CREATE X flags=0\n[a] ~Kind(0)\n~ SAY ~s~\n IF ~True()\n~ DO ~NoAction()\n~ "
              "EXIT\n IF ~Kind(0)\n~ DO ~NoAction()\n~ EXIT\n IF ~True()\n~ EXIT\n");
    // The second parse takes its script texts from what was remembered, whether they were clean or
    // gave a warning, and must build the same result.
    EXPECT_EQ(d(text), first);
    const std::string out = screen.text();
    script_game::forget();
    std::size_t warnings = 0;
    // The text has Kind(NOSUCH) twice and is parsed twice, so the warning must be found four
    // times. Each search starts one character after the last match, which lets the loop move on to
    // the next.
    for (std::size_t at = out.find("argument [NOSUCH] not found"); at != std::string::npos;
         at = out.find("argument [NOSUCH] not found", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 4u) << out;
}

}  // namespace
