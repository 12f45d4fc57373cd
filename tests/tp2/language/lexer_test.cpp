#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "foundation/context.h"
#include "foundation/util.h"
#include "support/capture.h"
#include "tp2/language/tlexer.h"

namespace {

using Tlexer::token_kind;

std::string shown(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

std::string render(const Tlexer::token& t) {
    std::string out = Tlexer::token_name(t.kind);
    switch (t.kind) {
        case token_kind::STRING:
        case token_kind::SOUND:
            return out + "[" + shown(t.text) + "]";
        case token_kind::INLINED_FILE:
            return out + "[" + shown(t.text) + "|" + shown(t.contents) + "]";
        case token_kind::STRING_REF:
        case token_kind::TRANS_REF:
        case token_kind::FORCED_STRING_REF:
            return out + "(" + std::to_string(t.number) + ")";
        default:
            return out;
    }
}

struct lexed {
    std::string tokens;     // every token up to EOF or the error, rendered
    std::string positions;  // after each token: line:first-last, as an error would print
    std::string error;      // what the printers showed
    bool failed = false;
};

lexed lex(const std::string& text) {
    Capture::screen screen;
    lexed out;
    const std::size_t depth = Util::context_depth();
    {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tp2", text);
        Util::context_guard adopted;
        try {
            for (;;) {
                Tlexer::token t = Tlexer::initial(*lb);
                const Util::parse_context& c = Util::the_context();
                const char* sep = out.tokens.empty() ? "" : " ";
                out.tokens += sep + render(t);
                out.positions += sep + std::to_string(c.line) + ":" +
                                 std::to_string(c.col - c.delta) + "-" + std::to_string(c.col - 1);
                if (t.kind == token_kind::EOF_) {
                    break;
                }
            }
        } catch (const Parsing::Parse_error&) {
            out.failed = true;
        }
    }
    EXPECT_EQ(Util::context_depth(), depth);
    out.error = screen.text();
    return out;
}

struct row {
    const char* text;
    const char* tokens;
};

TEST(Tlexer, reads_the_tokens_of_each_rule) {
    const row rows[] = {
        // Keywords are exact and case-sensitive; aliases give another token.
        {"COPY copy Copy", "COPY STRING[copy] STRING[Copy] EOF"},
        {"ACTION_INCLUDE MAKE_BIFF BIFF A_B_P R_B_B_RE EXTEND",
         "INCLUDE BIFF STRING[BIFF] APPLY_BCS_PATCH REPLACE_BCS_BLOCK_REGEXP EXTEND_BOTTOM EOF"},
        {"WRITE_ASCIIT WRITE_ASCII_TERMINATE WRITE_ASCII_TERMINATED",
         "WRITE_ASCII_TERMINATED WRITE_ASCII_TERMINATED STRING[WRITE_ASCII_TERMINATED] EOF"},
        {"LOOKUP_IDS_SYMBOL_OF_INT SET_IDS_SYMBOL_OF_INT IF_FILE_EXISTS",
         "SET_IDS_SYMBOL_OF_INT STRING[SET_IDS_SYMBOL_OF_INT] IF_FILE_EXISTS EOF"},
        {"AND OR NOT BAND BOR BXOR BNOT BLSL BLSR BASR",
         "AND OR NOT BAND BOR BXOR BNOT BLSL BLSR BASR EOF"},
        // Punctuation, and the longest match at each position.
        {"()?$:;+-***/ =><^",
         "LPAREN RPAREN QUESTION DOLLARS COLON SEMICOLON PLUS MINUS "
         "TIMESTIMES TIMES DIVIDE EQUALS GT LT STRING_CONCAT EOF"},
        {"+= -= *= /= |= &= <<= >>= ^^=",
         "PLUS_EQUALS MINUS_EQUALS TIMES_EQUALS DIVIDE_EQUALS OR_EQUALS AND_EQUALS BLSL_EQUALS "
         "BLSR_EQUALS BXOR_EQUALS EOF"},
        {"! & | ^^ && || << >> ` >= <= == !=",
         "NOT BAND BOR BXOR AND OR BLSL BLSR BNOT GTE LTE EQUALSEQUALS NOTEQUALS EOF"},
        {"<<< >>> **= &&& ^^^ <<<= |||",
         "BLSL LT BLSR GT TIMESTIMES EQUALS AND BAND BXOR "
         "STRING_CONCAT BLSL LTE OR BOR EOF"},
        // Words: digits are words, a hyphen before digits is MINUS.
        {"a-b x.y foo#bar 1.5 _x 0x1F COPY-x",
         "STRING[a-b] STRING[x.y] STRING[foo#bar] "
         "STRING[1.5] STRING[_x] STRING[0x1F] STRING[COPY-x] EOF"},
        {"a=-5", "STRING[a] EQUALS MINUS STRING[5] EOF"},
        // Valued references.
        {"#5 #-5 @12 @-0 !3 #0012",
         "STRING_REF(5) STRING_REF(-5) TRANS_REF(12) TRANS_REF(0) "
         "FORCED_STRING_REF(3) STRING_REF(12) EOF"},
        {"#1073741823 @-1073741824", "STRING_REF(1073741823) TRANS_REF(-1073741824) EOF"},
        {"#12abc !x !-x !-=",
         "STRING_REF(12) STRING[abc] NOT STRING[x] NOT MINUS STRING[x] NOT "
         "MINUS_EQUALS EOF"},
        // Delimited strings are verbatim; three tildes are an empty string and
        // a tilde opening another string; four are two empty strings.
        {"~a b~ \"c~d\" %e% ~~ ~~~~",
         "STRING[a b] STRING[c~d] STRING[e] STRING[] STRING[] "
         "STRING[] EOF"},
        {"~~~ ~ \"x\\n\" ~l1\nl2\r\n~",
         "STRING[] STRING[ ] STRING[x\\n] STRING[l1\\nl2\\r\\n] EOF"},
        {"[a b] [x\ny] [~]", "SOUND[a b] SOUND[x\\ny] SOUND[~] EOF"},
        // Long strings.
        {"~~~~~a~~~~b\n\"~~~~~", "STRING[a~~~~b\\n\"] EOF"},
        {"~~~~~~~~~~ ~~~~~~x~~~~~~~", "STRING[] STRING[~x] STRING[] EOF"},
        // Comments nest; a line comment on the last line ends the text.
        {"a/* x /* y */ z */b", "STRING[a] STRING[b] EOF"},
        {"a/*/ */b /**/c /* // */d", "STRING[a] STRING[b] STRING[c] STRING[d] EOF"},
        {"a // c */\nb // end", "STRING[a] STRING[b] EOF"},
        {"a//", "STRING[a] EOF"},
        // Inlined files: only spaces are skipped before the name; the body keeps
        // carriage returns, and what follows the end mark is read again.
        {"<<<<<<<<  dir/a.txt\nline1\r\nx>>>>>>>> y",
         "INLINED_FILE[dir/a.txt|line1\\r\\nx] STRING[y] EOF"},
        {"<<<<<<<<\tn \r\nbody\n>>>>>>>>", "INLINED_FILE[\\tn |body\\n] EOF"},
        {"<<<<<<<<\n>> >>>>>>>>>", "INLINED_FILE[|>> ] GT EOF"},
        // A header line ended by a lone carriage return is no header.
        {"<<<<<<<< a\rb", "BLSL BLSL BLSL BLSL STRING[a] STRING[b] EOF"},
        {"<<<<<<<< a\rb\n", "BLSL BLSL BLSL BLSL STRING[a] STRING[b] EOF"},
        {"<<<<<<< a\n", "BLSL BLSL BLSL LT STRING[a] EOF"},
        {"<<<<<<<<<< a\r <<<<<<<< b\nc>>>>>>>>",
         "BLSL BLSL BLSL BLSL BLSL STRING[a] INLINED_FILE[b|c] EOF"},
        // Blanks.
        {"\f\r\t a\n", "STRING[a] EOF"},
        {"", "EOF"},
    };
    for (const row& r : rows) {
        lexed l = lex(r.text);
        EXPECT_FALSE(l.failed) << shown(r.text) << "\n" << l.error;
        EXPECT_EQ(l.tokens, r.tokens) << shown(r.text);
    }
}

TEST(Tlexer, keeps_lines_and_columns_as_the_located_errors_print_them) {
    const row rows[] = {
        {"COPY", "1:0-3 1:0-3"},
        {"a\nbcd", "1:0-0 2:1-3 2:1-3"},
        {"a\n  bcd  ", "1:0-0 2:3-5 2:7-7"},
        // Tab stops every 8 columns.
        {"\tx", "1:8-8 1:8-8"},
        {"abcdefg\tx", "1:0-6 1:8-8 1:8-8"},
        {"abcdefgh\tx abcd\tx", "1:0-7 1:16-16 1:18-21 1:24-24 1:24-24"},
        // A string's width grows from what the blank before it left.
        {"COPY ~a~", "1:0-3 1:4-7 1:4-7"},
        {"~a~~b~", "1:0-2 1:0-5 1:0-5"},
        // A string over three lines: two more lines, then the characters after
        // its last line feed.
        {"~a\nbc\nd~ e", "3:1-2 3:4-4 3:4-4"},
        {"[x\ny] z", "2:1-2 2:4-4 2:4-4"},
        // Comments and long strings move the position over every character.
        {"/* a\n b */ x", "2:7-7 2:7-7"},
        {"// a\n x", "2:2-2 2:2-2"},
        {"~~~~~a\nb\tc~~~~~ x", "2:4-8 2:10-10 2:10-10"},
        {"<<<<<<<< f\nab\n>>>>>>>> x", "3:1-8 3:10-10 3:10-10"},
        {"#12 @3 !-4", "1:0-2 1:4-5 1:7-9 1:7-9"},
    };
    for (const row& r : rows) {
        lexed l = lex(r.text);
        EXPECT_FALSE(l.failed) << shown(r.text) << "\n" << l.error;
        EXPECT_EQ(l.positions, r.tokens) << shown(r.text);
    }
}

TEST(Tlexer, reports_lexer_errors_where_they_stand) {
    struct bad {
        const char* text;
        const char* message;
    };
    const bad rows[] = {
        // An unterminated delimited string is not a string: its delimiter is
        // the bad character.
        {"COPY ~abc",
         "\n[test.tp2] LEXER ERROR at line 1 column 4-4\nNear Text: ~\n\t"
         "invalid character [~]\n"},
        {"\"abc",
         "\n[test.tp2] LEXER ERROR at line 1 column 0--1\nNear Text: \"\n\t"
         "invalid character [\"]\n"},
        {"x %abc",
         "\n[test.tp2] LEXER ERROR at line 1 column 1-1\nNear Text: %\n\t"
         "invalid character [%]\n"},
        {"x\n[abc",
         "\n[test.tp2] LEXER ERROR at line 2 column 1-0\nNear Text: [\n\t"
         "invalid character [[]\n"},
        {"~~~",
         "\n[test.tp2] LEXER ERROR at line 1 column 0-1\nNear Text: ~\n\t"
         "invalid character [~]\n"},
        {"#x",
         "\n[test.tp2] LEXER ERROR at line 1 column 0--1\nNear Text: #\n\t"
         "invalid character [#]\n"},
        {"ab @-",
         "\n[test.tp2] LEXER ERROR at line 1 column 2-2\nNear Text: @\n\t"
         "invalid character [@]\n"},
        {"/* a /* b */",
         "\n[test.tp2] LEXER ERROR at line 1 column 10-11\nNear Text: \n\t"
         "unterminated comment\n"},
        {"/* a\n",
         "\n[test.tp2] LEXER ERROR at line 2 column 1-0\nNear Text: \n\t"
         "unterminated comment\n"},
        {"x ~~~~~ab\n~~~~",
         "\n[test.tp2] LEXER ERROR at line 2 column 4-4\nNear Text: \n\t"
         "unterminated ~~~~~ string\n"},
        {"<<<<<<<< f\nabc",
         "\n[test.tp2] LEXER ERROR at line 2 column 3-3\nNear Text: \n\t"
         "unterminated inlined file\n"},
    };
    for (const bad& r : rows) {
        lexed l = lex(r.text);
        EXPECT_TRUE(l.failed) << shown(r.text);
        EXPECT_EQ(l.error, r.message) << shown(r.text);
    }
    // Characters no rule starts with, outside strings and comments.
    const bad strays[] = {{",", ","},       {"'", "'"},      {"\\", "\\"},  {"{", "{"},
                          {"}", "}"},       {"]", "]"},      {"a .b", "."}, {"\x7f", "\x7f"},
                          {"\xe9", "\xe9"}, {"\x01", "\x01"}};
    for (const bad& r : strays) {
        lexed l = lex(r.text);
        EXPECT_TRUE(l.failed) << shown(r.text);
        EXPECT_NE(l.error.find(std::string("\tinvalid character [") + r.message + "]\n"),
                  std::string::npos)
            << shown(r.text) << "\n"
            << l.error;
    }
}

TEST(Tlexer, a_long_line_of_less_than_signs_lexes_in_linear_time) {
    // Each pair of signs used to look for the line's end again.
    const std::string text = std::string(400000, '<') + "\r";
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tp2", text);
    Util::context_guard adopted;
    int blsl = 0;
    while (Tlexer::initial(*lb).kind == token_kind::BLSL) {
        ++blsl;
    }
    EXPECT_EQ(blsl, 200000);
}

TEST(Tlexer, reference_numbers_out_of_31_bits_end_the_parse) {
    for (const char* text : {"#1073741824", "@-1073741825", "!99999999999999999999999"}) {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tp2", text);
        Util::context_guard adopted;
        try {
            Tlexer::initial(*lb);
            ADD_FAILURE() << text;
        } catch (const Util::Failure& f) {
            EXPECT_EQ(f.printable(), "Failure(\"int_of_string\")");
            EXPECT_EQ(lb->lexeme, text);
        }
    }
}

// The token list read again, entry by entry: a WORD is a keyword for its own
// token, an ALIAS for the token it names, and a TOKEN is spelt by no keyword.
struct listed {
    const char* text;
    token_kind kind;
    bool keyword;
};
#define LISTED_TOKEN(kind) {#kind, token_kind::kind, false},
#define LISTED_WORD(kind) {#kind, token_kind::kind, true},
#define LISTED_ALIAS(word, kind) {#word, token_kind::kind, true},
constexpr listed token_list[] = {QUENK_TP2_TOKENS(LISTED_TOKEN, LISTED_WORD, LISTED_ALIAS)};
#undef LISTED_TOKEN
#undef LISTED_WORD
#undef LISTED_ALIAS

TEST(Tlexer, keyword_table_holds_every_keyword_once_under_its_token) {
    const Tlexer::keyword_map& table = Tlexer::keyword_table();
    // Every keyword of the list, and nothing else: two equal keywords would
    // leave the table smaller.
    EXPECT_EQ(table.size(), static_cast<std::size_t>(Tlexer::keyword_count));
    int keywords = 0;
    for (const listed& entry : token_list) {
        auto it = table.find(entry.text);
        if (entry.keyword) {
            ++keywords;
            ASSERT_NE(it, table.end()) << entry.text;
            EXPECT_EQ(it->second, entry.kind) << entry.text;
        } else {
            EXPECT_EQ(it, table.end()) << entry.text;
        }
    }
    EXPECT_EQ(keywords, Tlexer::keyword_count);
    // Each kind has a name of its own.
    std::set<std::string> names;
    for (int i = 0; i < Tlexer::token_kind_count; ++i) {
        const auto kind = static_cast<token_kind>(i);
        const std::string name = Tlexer::token_name(kind);
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    // The kinds spelt by their own name, and the aliases: none is a token name
    // of its own.
    int own = 0;
    int aliases = 0;
    for (const auto& [text, kind] : table) {
        if (text == Tlexer::token_name(kind)) {
            ++own;
        } else {
            ++aliases;
            EXPECT_EQ(names.count(text), 0u) << text;
        }
    }
    EXPECT_EQ(own, Tlexer::own_keyword_count);
    EXPECT_EQ(aliases, Tlexer::alias_count);
}

// The grammar's fuzz dictionary is typed by hand beside the marks, so a
// keyword added to or dropped from the list must be mirrored there: say which.
TEST(Tlexer, grammar_fuzz_dictionary_holds_exactly_the_listed_keywords) {
    const std::string path = std::string(QUENK_TEST_DATA) + "/../fuzz/tp2_grammar.dict";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    // A keyword's line is the word and a blank in quotes; the marks' lines
    // hold no such word.
    std::set<std::string> in_dictionary;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 4 || line.front() != '"' || !line.ends_with(" \"")) {
            continue;
        }
        const std::string word = line.substr(1, line.size() - 3);
        if (std::all_of(word.begin(), word.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            })) {
            in_dictionary.insert(word);
        }
    }
    std::set<std::string> listed_keywords;
    for (const listed& entry : token_list) {
        if (entry.keyword) {
            listed_keywords.insert(entry.text);
        }
    }
    std::string missing;
    for (const std::string& word : listed_keywords) {
        if (in_dictionary.count(word) == 0) {
            missing += "\n\"" + word + " \"";
        }
    }
    std::string stale;
    for (const std::string& word : in_dictionary) {
        if (listed_keywords.count(word) == 0) {
            stale += "\n\"" + word + " \"";
        }
    }
    EXPECT_EQ(missing, "")
        << "fuzz/tp2_grammar.dict lacks keywords of QUENK_TP2_TOKENS; add these lines:" << missing;
    EXPECT_EQ(stale, "")
        << "fuzz/tp2_grammar.dict holds words QUENK_TP2_TOKENS no longer lists; remove these lines:"
        << stale;
}

TEST(Tlexer, a_nested_lex_leaves_the_outer_position_alone) {
    std::unique_ptr<Util::lexbuf> outer = Util::lex_init_from_string("outer.tp2", "COPY\n  ~a~ b");
    Util::context_guard outer_context;
    EXPECT_EQ(Tlexer::initial(*outer).kind, token_kind::COPY);
    {
        std::unique_ptr<Util::lexbuf> inner =
            Util::lex_init_from_string("inner.tp2", "x\ny\nz OUTER_SET");
        Util::context_guard inner_context;
        while (Tlexer::initial(*inner).kind != token_kind::EOF_) {
        }
        EXPECT_EQ(Util::the_context().line, 3);
    }
    Tlexer::token t = Tlexer::initial(*outer);
    EXPECT_EQ(t.text, "a");
    const Util::parse_context& c = Util::the_context();
    EXPECT_EQ(c.filename, "outer.tp2");
    EXPECT_EQ(c.line, 2);
    EXPECT_EQ(c.col, 6);
    EXPECT_EQ(Tlexer::initial(*outer).text, "b");
}

}  // namespace
