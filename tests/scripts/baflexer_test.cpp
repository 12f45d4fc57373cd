/*
 * Runs the BAF lexer over short in-memory texts and compares what it returns, where it says it
 * stands and what it reports on bad input. Most tests turn the whole token stream into one line of
 * text, so a case is just an input and the expected line. Position tests instead step token by
 * token and read the shared lexing context between calls, which is why the order of those calls
 * matters.
 */
#include "scripts/baflexer.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/failure.h"
#include "support/capture.h"

namespace {

using K = Baflexer::token_kind;

// Gives each kind its own form, so two tokens with the same text still differ: ~t~ shows as T<t>,
// but a five-tilde string shows as S<...>, like a quoted one.
std::string show(const Baflexer::token& t) {
    switch (t.kind) {
        case K::EOF_:
            return "EOF";
        case K::LPAREN:
            return "(";
        case K::RPAREN:
            return ")";
        case K::LBRACKET:
            return "[";
        case K::RBRACKET:
            return "]";
        case K::PERIOD:
            return ".";
        case K::COMMA:
            return ",";
        case K::ACTIONOVERRIDE:
            return "ACTIONOVERRIDE";
        case K::NOT:
            return "NOT";
        case K::IF:
            return "IF";
        case K::THEN:
            return "THEN";
        case K::END:
            return "END";
        case K::RESPONSE:
            return "RESPONSE";
        case K::ANYONE:
            return "ANYONE";
        case K::STRING:
            return "S<" + std::string(t.text) + ">";
        case K::SYMBOL:
            return "Y<" + std::string(t.text) + ">";
        case K::TILDE_STRING:
            return "T<" + std::string(t.text) + ">";
        case K::INTEGER:
            return "I" + std::to_string(t.number);
        case K::TRANS_REF:
            return "@" + std::to_string(t.number);
    }
    return "?";
}

// Every token of the text, then the line the context ended on.
std::string lex(const std::string& text, int* line = nullptr) {
    auto lb = Util::lex_init_from_string("test.baf", text);
    // Lives until the function returns, so the context can still be asked for its line after EOF,
    // and is released as well when the lexer throws.
    Util::context_guard adopted;
    std::string out;
    for (;;) {
        Baflexer::token t = Baflexer::initial(*lb);
        out += show(t);
        if (t.kind == K::EOF_) {
            break;
        }
        out += " ";
    }
    if (line != nullptr) {
        *line = Util::the_context().line;
    }
    return out;
}

// The longest match decides: End_ is a name, not the keyword END. Hex digits count in lower case
// only, so 0x1F is 1 followed by the name F. In the run of three tildes, a blank and a tilde, the
// first two make an empty string and the third opens one that holds the blank.
TEST(Baflexer, reads_each_token_form) {
    const struct {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"IF if If THEN END response Anyone actionoverride",
         "IF IF IF THEN END RESPONSE ANYONE ACTIONOVERRIDE EOF"},
        {"See(Player1) !See([PC.0])", "Y<See> ( Y<Player1> ) NOT Y<See> ( [ Y<PC> . I0 ] ) EOF"},
        {"Endless End_ _x #a #_b #!c #-d a#!-9",
         "Y<Endless> Y<End_> Y<_x> Y<#a> Y<#_b> Y<#!c> "
         "Y<#-d> Y<a#!-9> EOF"},
        {"12 -7 0x10 0x1F -0x10 0x 0xg", "I12 I-7 I16 I1 Y<F> I-16 I0 Y<x> I0 Y<xg> EOF"},
        {"#5 # 5 #\t 7", "I5 I5 I7 EOF"},
        {"@12 \"a\nb\" ~t~ %p% ~~ %% ~~~~~x~y\n~~~~~ ~~~ ~",
         "@12 S<a\nb> T<t> T<p> T<> T<> "
         "S<x~y\n> T<> T< > EOF"},
        {"a // note\nb /* x /* y */ z */ c", "Y<a> Y<b> Y<c> EOF"},
        {"// only", "EOF"},
        {"", "EOF"},
        // The '!' after a name character belongs to the name; after a
        // parenthesis, a digit or at the start it stands alone.
        {"a! (!b) 5!c", "Y<a!> ( NOT Y<b> ) I5 NOT Y<c> EOF"},
        {"!x", "NOT Y<x> EOF"},
        // Before '!', a comma, period, bracket, '/', '@', '$' or an unmatched
        // quote is swallowed into NOT.
        {"a,!b a.!b [!] /!x @!x $!x \"!x ~!y %!z",
         "Y<a> NOT Y<b> Y<a> NOT Y<b> NOT ] NOT Y<x> NOT "
         "Y<x> NOT Y<x> NOT Y<x> NOT Y<y> NOT Y<z> EOF"},
        // A complete string starting with '!' stays a string.
        {"\"!\" ~!~", "S<!> T<!> EOF"},
        {"!!", "NOT NOT EOF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lex(c.text), c.tokens) << c.text;
    }
}

TEST(Baflexer, counts_lines_and_loses_a_line_feed_read_with_a_bang) {
    int line = 0;
    EXPECT_EQ(lex("a\n\"x\ny\"\nb", &line), "Y<a> S<x\ny> Y<b> EOF");
    EXPECT_EQ(line, 4);
    EXPECT_EQ(lex("a\n!b\nc", &line), "Y<a> NOT Y<b> Y<c> EOF");
    EXPECT_EQ(line, 2);
    EXPECT_EQ(lex("/* a\nb */\n\n x", &line), "Y<x> EOF");
    EXPECT_EQ(line, 4);
}

TEST(Baflexer, places_a_bang_after_blanks_at_the_last_blank) {
    Capture::screen screen;
    auto lb = Util::lex_init_from_string("test.baf", "   !x $");
    Util::context_guard adopted;
    EXPECT_EQ(Baflexer::initial(*lb).kind, K::NOT);
    // The first two blanks are skipped by themselves; the third is read together with the bang.
    // Column 4 counts all four characters read so far.
    EXPECT_EQ(Util::near_text(*lb), " !");
    EXPECT_EQ(Util::the_context().col, 4);
    EXPECT_EQ(Baflexer::initial(*lb).kind, K::SYMBOL);
    EXPECT_THROW(Baflexer::initial(*lb), Parsing::Parse_error);
    EXPECT_NE(screen.text().find("[test.baf] LEXER ERROR at line 1 column 6-6\nNear Text: $\n"
                                 "\tinvalid character [$]\n"),
              std::string::npos)
        << screen.text();
}

// Blanks are read a run at a time; the context ends as after one blank at a
// time: the column past them, the last blank the width a message counts back.
TEST(Baflexer, a_run_of_blanks_leaves_the_context_of_its_last_blank) {
    auto lb = Util::lex_init_from_string("test.baf", "ab \f\r  \r");
    Util::context_guard adopted;
    EXPECT_EQ(Baflexer::initial(*lb).kind, K::SYMBOL);
    // This call skips the six blanks before it meets the end. Two letters and six blanks give
    // column 8, while the width stays 1 rather than 6.
    EXPECT_EQ(Baflexer::initial(*lb).kind, K::EOF_);
    EXPECT_EQ(Util::the_context().col, 8);
    EXPECT_EQ(Util::the_context().delta, 1);
}

// A sign must touch its digits, and a comment needs one close for each open, so a single close
// after two opens leaves it unterminated.
TEST(Baflexer, rejects_what_starts_no_token) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a $ b", "\tinvalid character [$]\n"},
        {"a; b", "\tinvalid character [;]\n"},
        {"x = 1", "\tinvalid character [=]\n"},
        {"- 5", "\tinvalid character [-]\n"},
        {"#", "\tinvalid character [#]\n"},
        {"# x", "\tinvalid character [#]\n"},
        {"\"open", "\tinvalid character [\"]\n"},
        {"/x", "\tinvalid character [/]\n"},
        {"/* a /* b */", "\tunterminated comment\n"},
        {"~~~~~ text ~~~~", "\tunterminated ~~~~~ string\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps an earlier case's message from satisfying the search.
        Capture::screen screen;
        EXPECT_THROW(lex(c.text), Parsing::Parse_error) << c.text;
        EXPECT_NE(screen.text().find(c.message), std::string::npos) << c.text << screen.text();
    }
    // Decimals must fit a signed 32-bit integer: 2147483648 is one too large. Hex may use all 32
    // bits and wraps, so 0x99999999, or 2576980377, becomes 2576980377 - 4294967296 = -1717986919.
    EXPECT_THROW(lex("4294967296"), Util::Failure);
    EXPECT_THROW(lex("2147483648"), Util::Failure);
    EXPECT_EQ(lex("0x99999999 -2147483648"), "I-1717986919 I-2147483648 EOF");
}

}  // namespace
