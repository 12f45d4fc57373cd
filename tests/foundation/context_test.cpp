/*
 * Feeds hand-made tokens and number texts to the parsing code and compares positions, values and
 * captured screen output with fixed expectations. Opening a lexer pushes a context onto a stack
 * shared through free functions in Util; tokens, tabs and newlines then move its line and column,
 * and a parse error prints that position before it throws. A test that opens a lexer itself has to
 * pop the context again, while parse_file removes its own, also on failure.
 */
#include "foundation/context.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>

#include "foundation/case_ins.h"
#include "foundation/util.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

class Context : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        // The capture starts after the base set-up and ends before the base tear-down, so it nests
        // inside the fresh run. A plain member would start earlier, when the fixture is
        // constructed.
        screen_.emplace();
    }
    void TearDown() override {
        screen_.reset();
        Support::fresh_run::TearDown();
    }
    std::string screen_text() const { return screen_->text(); }
    // Feeds a token as a lexer would.
    static void token(Util::lexbuf& lb, const std::string& t) {
        // adj moves the column by the lexeme, so the lexeme has to be set first.
        lb.lexeme = t;
        Util::adj(lb);
    }
    std::optional<Capture::screen> screen_;
};

TEST_F(Context, error_at_first_token_and_on_a_later_line) {
    auto lb = Util::lex_init_from_string("f.tp2", "abc\ndef");
    token(*lb, "abc");
    EXPECT_THROW(Util::parse_error("syntax error"), Parsing::Parse_error);
    Util::newline();
    token(*lb, "def");
    EXPECT_THROW(Util::parse_error("syntax error"), Parsing::Parse_error);
    // Columns count from 0 on the first line and from 1 after a newline, so three characters give
    // 0-2 and then 1-3.
    EXPECT_EQ(screen_text(),
              "\n[f.tp2] PARSE ERROR at line 1 column 0-2\nNear Text: abc\n\tsyntax error\n"
              "\n[f.tp2] PARSE ERROR at line 2 column 1-3\nNear Text: def\n\tsyntax error\n");
    Util::pop_context();
}

TEST_F(Context, tabs_and_multiline_strings_move_the_column) {
    auto lb = Util::lex_init_from_string("t", "");
    auto& c = Util::the_context();
    // A tab goes to the next multiple of 8 strictly above the column: 13 goes to 16, and 8 also
    // moves on to 16.
    const std::pair<int, int> tabs[] = {{1, 8}, {8, 16}, {13, 16}};
    for (auto [from, to] : tabs) {
        c.col = from;
        Util::tab();
        EXPECT_EQ(c.col, to);
    }
    c.col = 5;
    c.delta = 2;
    lb->lexeme = "~a\nbc\ndef~";
    Util::str_adj(*lb);
    EXPECT_EQ(c.line, 3);
    EXPECT_EQ(c.col, 1 + 4);
    EXPECT_EQ(c.delta, 4);
    Util::pop_context();
}

TEST_F(Context, internal_string_context_warns_from_the_token_start) {
    auto outer = Util::lex_init_from_string("x.d", "");
    Util::newline();
    token(*outer, "~Foo()~");
    auto inner = Util::lex_init_from_internal_string("trigger list", "Foo(");
    token(*inner, "(");
    EXPECT_THROW(Util::parse_error("syntax error"), Parsing::Parse_error);
    Util::pop_context();
    Util::pop_context();
    EXPECT_EQ(
        screen_text(),
        "\n[trigger list] PARSE WARNING at line 2 column 1-1\nNear Text: (\n\tsyntax error\n");
    Util::pop_context();  // empty: a message, nothing else
    EXPECT_NE(screen_text().find("ERROR: no current parsing context to pop!\n"), std::string::npos);
    EXPECT_THROW(Util::the_context(), Util::Failure);
}

TEST_F(Context, integers_read_as_the_platform_reads_them) {
    // The range is that of a 63-bit signed integer: 2^62 - 1 passes, and 2^62 is refused below.
    const std::pair<const char*, long long> good[] = {
        {"0", 0},     {"-17", -17},    {"0x1F", 31},   {"0o17", 15},
        {"0b101", 5}, {"1_000", 1000}, {"-0x10", -16}, {"4611686018427387903", (1LL << 62) - 1},
    };
    for (auto [text, v] : good) {
        long long got = 0;
        EXPECT_TRUE(Util::int_of_string_opt(text, got)) << text;
        EXPECT_EQ(got, v) << text;
    }
    for (const char* bad : {"", "-", "12abc", "0x", "_1", "4611686018427387904", "0b2", "+1"}) {
        long long got = 0;
        EXPECT_FALSE(Util::int_of_string_opt(bad, got)) << bad;
        EXPECT_THROW(Util::int_of_string(bad), Util::Failure) << bad;
    }
    EXPECT_EQ(Util::int_of_string("-0x10"), -16);
    // A bad number is reported as a parse error, which needs an open context for its position.
    auto lb = Util::lex_init_from_string("n", "");
    token(*lb, "12a");
    EXPECT_THROW(Util::my_int_of_string("12a"), Parsing::Parse_error);
    EXPECT_NE(screen_text().find("\tNot An Integer\n"), std::string::npos);
    // The TP2 and D numbers are 32-bit ones: a wider one is no number.
    EXPECT_THROW(Util::my_int_of_string("4294967296"), Parsing::Parse_error);
    EXPECT_EQ(Util::my_int_of_string("0xFFFFFFFF"), -1);
    EXPECT_EQ(Util::my_int_of_string("-2147483648"), INT_MIN);
    Util::pop_context();
}

TEST_F(Context, integers_read_as_32_bit_values_or_not_at_all) {
    // Decimal text must fit the signed range, while prefixed text may fill all 32 bits and wraps:
    // 0x80000000 is INT_MIN. A minus sign then negates the wrapped value, so -0xFFFFFFFF is -(-1)
    // = 1.
    const std::pair<const char*, std::int32_t> good[] = {
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"0xFFFFFFFF", -1},      {"0x80000000", INT_MIN},
        {"-0xFFFFFFFF", 1},      {"0o37777777777", -1},
        {"0b1_0000", 16},        {"-0", 0},
    };
    for (auto [text, v] : good) {
        std::int32_t got = 0;
        EXPECT_TRUE(Util::int32_of_string_opt(text, got)) << text;
        EXPECT_EQ(got, v) << text;
    }
    for (const char* bad :
         {"2147483648", "-2147483649", "4294967296", "99999999999", "0x100000000", "-0x100000000",
          "0x7FFFFFFFFFFFFFFF", "0o40000000000", "", "0x", "1e3"}) {
        // A marker value: refused text must leave the caller's variable untouched.
        std::int32_t got = 7;
        EXPECT_FALSE(Util::int32_of_string_opt(bad, got)) << bad;
        EXPECT_EQ(got, 7) << bad;
    }
}

TEST_F(Context, parse_file_prefers_memory_and_reports_failures_twice) {
    Case_ins::resolver paths;
    paths.inlined_files()["mem.tp2"] = "hello";
    std::function<std::string(Util::lexbuf&)> ok = [](Util::lexbuf& lb) { return lb.text; };
    EXPECT_EQ(Util::parse_file(paths, "mem.tp2", "parsing .tp2 files", ok), "hello");
    EXPECT_EQ(Util::context_depth(), 0u);
    EXPECT_NE(screen_text().find("[mem.tp2] parsed\n"), std::string::npos);

    std::function<int(Util::lexbuf&)> bad = [](Util::lexbuf& lb) -> int {
        lb.lexeme = "BEGIN";
        Util::adj(lb);
        Util::parse_error("syntax error");
    };
    EXPECT_THROW(Util::parse_file(paths, "mem.tp2", "parsing .tp2 files", bad),
                 Parsing::Parse_error);
    EXPECT_EQ(Util::context_depth(), 0u);
    std::string s = screen_text();
    // parse_error prints the first block, and parse_file prints the second with the exception's
    // name before passing it on. The capture also holds the earlier successful parse, hence a
    // search.
    EXPECT_NE(s.find("\n[mem.tp2] PARSE ERROR at line 1 column 0-4\nNear Text: BEGIN\n\tsyntax "
                     "error\n\n[mem.tp2]  ERROR at line 1 column 0-4\nNear Text: BEGIN\n\t"
                     "Parsing.Parse_error\nERROR: parsing [mem.tp2]: Parsing.Parse_error\n"),
              std::string::npos)
        << s;
    EXPECT_THROW(Util::parse_file(paths, "/nonexistent/x.tp2", "p", ok), Util::Sys_error);
}

}  // namespace
