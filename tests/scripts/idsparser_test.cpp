#include "scripts/idsparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/parsing.h"
#include "scripts/ids.h"
#include "scripts/idslexer.h"
#include "scripts/idslexer2.h"
#include "support/capture.h"

namespace {

// Every token of the text as KIND or KIND:value, up to EOF.
std::string tokens(const std::string& text, Idsparser::lexer lex) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("TEST", text);
    Util::context_guard adopted;
    std::string out;
    for (;;) {
        Idslexer::token t = lex(*lb);
        if (!out.empty()) {
            out += ' ';
        }
        out += Idslexer::token_name(t.kind);
        if (t.kind == Idslexer::token_kind::INTEGER) {
            out += ":" + std::to_string(t.number);
        } else if (t.kind == Idslexer::token_kind::STRING) {
            out += ":[" + t.text + "]";
        } else if (t.kind == Idslexer::token_kind::EOF_) {
            return out;
        }
    }
}

// The entries as "number symbol(kind name*file,...)", one a line.
std::string dump(const std::vector<Ids::ids_entry>& entries) {
    std::string out;
    for (const Ids::ids_entry& e : entries) {
        out += std::to_string(e.number) + " [" + e.symbol + "]";
        if (!e.args.empty()) {
            out += "(";
            for (std::size_t i = 0; i < e.args.size(); ++i) {
                const Ids::formal_arg& a = e.args[i];
                out += (i > 0 ? "," : "") + std::string(Ids::print_arg_kind(a.kind)) + " " +
                       a.name + "*" + a.ids_file;
            }
            out += ")";
        }
        out += "\n";
    }
    return out;
}

std::vector<Ids::ids_entry> parse(const std::string& text,
                                  Idsparser::lexer lex = Idslexer::initial) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("TEST", text);
    Util::context_guard adopted;
    return Idsparser::ids_file(lex, *lb);
}

// What a failing parse printed; the parse must fail with Parse_error and leave
// the context stack and the parser engine as they were.
std::string failure_of(const std::string& text, Idsparser::lexer lex = Idslexer::initial) {
    Capture::screen screen;
    const std::size_t contexts = Util::context_depth();
    const std::size_t parses = Parsing::depth();
    EXPECT_THROW(parse(text, lex), Parsing::Parse_error) << text;
    EXPECT_EQ(Util::context_depth(), contexts);
    EXPECT_EQ(Parsing::depth(), parses);
    return screen.text();
}

TEST(Idslexer, reads_tokens_of_both_lexers) {
    struct row {
        const char* text;
        const char* first;   // Idslexer::initial
        const char* second;  // Idslexer2::initial, when it differs
    };
    const row rows[] = {
        {"0x1F -12 Foo Bar  \n", "INTEGER:31 INTEGER:-12 STRING:[Foo Bar] EOF", nullptr},
        {"0xffffffff 0x80000000 0xAbC", "INTEGER:-1 INTEGER:-2147483648 INTEGER:2748 EOF", nullptr},
        {"2147483647 -2147483648 0x0000000ff",
         "INTEGER:2147483647 INTEGER:-2147483648 INTEGER:255 EOF", nullptr},
        // "0x" needs a hexadecimal digit, and only a small x makes it.
        {"0x\n0xg\n0X10", "INTEGER:0 STRING:[x] INTEGER:0 STRING:[xg] INTEGER:0 STRING:[X10] EOF",
         nullptr},
        {"12abc\t-0x5", "INTEGER:12 STRING:[abc] INTEGER:0 STRING:[x5] EOF", nullptr},
        // A name takes blanks and digits in.
        {"Foo -1 2", "STRING:[Foo -1 2] EOF", nullptr},
        {"IDS V1.0", "STRING:[IDS V1.0] EOF", nullptr},
        {"#a_b!'-./c9 _x", "STRING:[#a_b!'-./c9 _x] EOF", nullptr},
        {"(O:Obj*,I:X*Y)",
         "LPAREN STRING:[O] COLON STRING:[Obj] STAR COMMA STRING:[I] COLON STRING:[X] STAR "
         "STRING:[Y] RPAREN EOF",
         "LPAREN STRING:[O] COLON STRING:[Obj] STAR COMMA STRING:[I] COLON STRING:[X] STAR "
         "STRING:[Y)] EOF"},
        {"Foo(3)", "STRING:[Foo] LPAREN INTEGER:3 RPAREN EOF", "STRING:[Foo(3)] EOF"},
        {"Foo(1, 2) x ,",
         "STRING:[Foo] LPAREN INTEGER:1 COMMA INTEGER:2 RPAREN STRING:[x] COMMA EOF",
         "STRING:[Foo(1, 2) x ,] EOF"},
        // A name never starts with a parenthesis or a comma.
        {"(Foo ,Bar", "LPAREN STRING:[Foo] COMMA STRING:[Bar] EOF", "LPAREN STRING:[Foo ,Bar] EOF"},
        {"1 // one\n2 /* a /* b */\nc */ 3", "INTEGER:1 INTEGER:2 INTEGER:3 EOF", nullptr},
        {"1 // up to the end", "INTEGER:1 EOF", nullptr},
        // Inside a name, slashes are name characters.
        {"Foo//bar /*x", "STRING:[Foo//bar /] STAR STRING:[x] EOF", nullptr},
        {"\f\r 5\t6\r\n", "INTEGER:5 INTEGER:6 EOF", nullptr},
        {"A\tB", "STRING:[A] STRING:[B] EOF", nullptr},
        {"", "EOF", nullptr},
    };
    for (const row& r : rows) {
        EXPECT_EQ(tokens(r.text, Idslexer::initial), r.first) << r.text;
        EXPECT_EQ(tokens(r.text, Idslexer2::initial), r.second ? r.second : r.first) << r.text;
    }
}

TEST(Idslexer, reports_bad_characters_where_they_stand) {
    struct row {
        std::string text;
        const char* message;
    };
    const row rows[] = {
        {"1 %",
         "\n[TEST] LEXER ERROR at line 1 column 2-2\nNear Text: %\n\tinvalid character [%]\n"},
        // A tab at column 1 moves to column 8; a comment's line feeds count.
        {"1 Foo\n\t;",
         "\n[TEST] LEXER ERROR at line 2 column 8-8\nNear Text: ;\n\tinvalid character [;]\n"},
        {"/* a\n b */ =",
         "\n[TEST] LEXER ERROR at line 2 column 7-7\nNear Text: =\n\tinvalid character [=]\n"},
        {"1 -x",
         "\n[TEST] LEXER ERROR at line 1 column 2-2\nNear Text: -\n\tinvalid character [-]\n"},
        {"/ 1",
         "\n[TEST] LEXER ERROR at line 1 column 0-0\nNear Text: /\n\tinvalid character [/]\n"},
        {"/* /* */\n",
         "\n[TEST] LEXER ERROR at line 2 column 1-0\nNear Text: \n\tunterminated comment\n"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(failure_of(r.text), r.message) << r.text;
    }
    for (const char* bad : {"[", "~", "\"", "\x01", "\xe9", "{", "`", "\x7f"}) {
        const std::string text = std::string("1 ") + bad;
        EXPECT_NE(failure_of(text).find(std::string("\tinvalid character [") + bad + "]\n"),
                  std::string::npos)
            << text;
    }
}

TEST(Idslexer, refuses_numbers_beyond_32_bits) {
    for (const char* text : {"2147483648", "-2147483649", "0x100000000", "99999999999999999999"}) {
        try {
            parse(text);
            ADD_FAILURE() << text;
        } catch (const Util::Failure& e) {
            EXPECT_EQ(e.printable(), "Failure(\"int_of_string\")") << text;
        }
        EXPECT_EQ(Util::context_depth(), 0u);
    }
}

TEST(Idsparser, reads_entries_and_prototypes) {
    struct row {
        const char* text;
        const char* entries;
    };
    const row rows[] = {
        // A leading name (a version header) is dropped; trailing blanks go.
        {"IDS V1.0\n0 NONE\n1 Foo Bar  \n", "0 [NONE]\n1 [Foo Bar]\n"},
        // A lone count is an entry without a name.
        {"53\n0 A\n", "53 []\n0 [A]\n"},
        {"1 Foo\tBar\t\tBaz", "1 [FooBarBaz]\n"},
        {"0x4000 X\n-1 Y\n0x4000 Z", "16384 [X]\n-1 [Y]\n16384 [Z]\n"},
        {"30 SetGlobal(S:Name*,S:Area*,I:Value*)",
         "30 [SetGlobal](string Name*,string Area*,integer Value*)\n"},
        // The IDS file comes after the star; a comma may follow.
        {"31 Spell(I:Spell*Spell,O:Target*)", "31 [Spell](integer Spell*Spell,object Target*)\n"},
        {"32 NoAction()", "32 [NoAction]\n"},
        // A number in the kind position means object.
        {"33 A(0:Who*,P:Where*,A:What*)", "33 [A](object Who*,point Where*,action What*)\n"},
        {"34 B(I:*) 35 C(O:)", "34 [B](integer *)\n35 [C](object *)\n"},
        // Formals need no comma where the next one starts with a number.
        {"36 D(I:X*Y\t0:Z)", "36 [D](integer X*Y,object Z*)\n"},
        // Layout is free.
        {"37\nE\n(\nO\n:\nWho\n*\n)\n38 F", "37 [E](object Who*)\n38 [F]\n"},
        {"", ""},
        {"IDS V1.0", ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(dump(parse(r.text)), r.entries) << r.text;
    }
}

TEST(Idsparser, iwd_symbol_names_with_parentheses_need_the_second_lexer) {
    EXPECT_EQ(dump(parse("0x4001 Foo(3)\n0x4002 Bar(1,2)", Idslexer2::initial)),
              "16385 [Foo(3)]\n16386 [Bar(1,2)]\n");
    EXPECT_EQ(failure_of("0x4001 Foo(3)"),
              "\n[TEST] PARSE ERROR at line 1 column 12-12\nNear Text: )\n\tsyntax error\n");
}

TEST(Idsparser, rejects_bad_entries_with_located_messages) {
    struct row {
        const char* text;
        const char* message;
    };
    const row rows[] = {
        {"1 Foo(o:X*)",
         "\n[TEST] PARSE ERROR at line 1 column 10-10\nNear Text: )\n\tunknown argument type "
         "[o]\n"},
        {"1 Foo(Obj:X*)",
         "\n[TEST] PARSE ERROR at line 1 column 12-12\nNear Text: )\n\tunknown argument type "
         "[Obj]\n"},
        {"A\tB", "\n[TEST] PARSE ERROR at line 1 column 8-8\nNear Text: B\n\tsyntax error\n"},
        {"1 Foo)", "\n[TEST] PARSE ERROR at line 1 column 5-5\nNear Text: )\n\tsyntax error\n"},
        {"1 Foo(O:X*\n",
         "\n[TEST] PARSE ERROR at line 2 column 1-0\nNear Text: \n\tsyntax error\n"},
        {"1 Foo(O:X,,)",
         "\n[TEST] PARSE ERROR at line 1 column 10-10\nNear Text: ,\n\tsyntax error\n"},
        // After a star, a following letter joins the IDS-file part, so formals
        // that start with a letter need a comma between them.
        {"1 Foo(O:X*I:Y*)",
         "\n[TEST] PARSE ERROR at line 1 column 11-11\nNear Text: :\n\tsyntax error\n"},
        {"1 Foo:", "\n[TEST] PARSE ERROR at line 1 column 5-5\nNear Text: :\n\tsyntax error\n"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(failure_of(r.text), r.message) << r.text;
    }
}

// A lexer that, on the name NESTED, runs a whole parse of another text (which
// fails when the name is BAD) before handing the name on.
int nested_runs = 0;
Idslexer::token nesting_lexer(Util::lexbuf& lb) {
    Idslexer::token t = Idslexer::initial(lb);
    if (t.kind == Idslexer::token_kind::STRING && (t.text == "NESTED" || t.text == "BAD")) {
        ++nested_runs;
        std::unique_ptr<Util::lexbuf> inner = Util::lex_init_from_string(
            "INNER", t.text == "BAD" ? "1 (" : "7 Seven(O:Who*)\n8 Eight");
        Util::context_guard adopted;
        try {
            EXPECT_EQ(dump(Idsparser::ids_file(Idslexer::initial, *inner)),
                      "7 [Seven](object Who*)\n8 [Eight]\n");
        } catch (const Parsing::Parse_error&) {
        }
    }
    return t;
}

TEST(Idsparser, a_parse_may_run_inside_another) {
    Capture::screen screen;
    nested_runs = 0;
    EXPECT_EQ(dump(parse("1 One(I:X*NESTED)\n2 BAD\n3 Three", nesting_lexer)),
              "1 [One](integer X*NESTED)\n2 [BAD]\n3 [Three]\n");
    EXPECT_EQ(nested_runs, 2);
    EXPECT_NE(screen.text().find("[INNER] PARSE ERROR"), std::string::npos);
    EXPECT_EQ(Util::context_depth(), 0u);
    EXPECT_EQ(Parsing::depth(), 0u);
}

}  // namespace
