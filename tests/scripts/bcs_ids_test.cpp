/*
 * Parses short ids texts held in memory and compares the outcome as one flat string, so order,
 * numbers and symbols are checked together. The read helper hands a text to Bcs::read_ids, as the
 * SPELL file of a BG game unless told otherwise, and symbols flattens the entries it returns. The
 * last test passes the entries on to Bcs::make_ids_map and looks them up by number and by symbol.
 * Parses that throw are part of the tests, so the fixture requires the context stack to be empty
 * after each one.
 */
#include "scripts/bcs_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

using Load::script_style;

// Keeps the order of the entries and does not merge duplicates: {0, NONE} and {1, A} give
// "0=NONE;1=A;", and an empty list gives an empty string.
std::string symbols(const std::vector<Ids::ids_entry>& entries) {
    std::string out;
    for (const Ids::ids_entry& e : entries) {
        out += std::to_string(e.number) + "=" + e.symbol + ";";
    }
    return out;
}

std::string read(const std::string& contents, script_style style = script_style::BG,
                 const std::string& name = "SPELL", const Util::flags& flags = {}) {
    return symbols(Bcs::read_ids(name, contents, style, flags));
}

class BcsIds : public Support::fresh_run {
protected:
    // Some tests make the parser throw; a context left on the stack by such an error fails the
    // test that left it.
    void TearDown() override {
        EXPECT_EQ(Util::context_depth(), 0u);
        Support::fresh_run::TearDown();
    }
};

// The first line counts as an entry only as decimal digits, one space and a symbol. Anything else,
// such as a header, a hexadecimal or negative number or a tab after the number, is dropped without
// an error, and reading goes on with the second line.
TEST_F(BcsIds, keeps_the_first_line_only_when_it_is_a_decimal_entry) {
    struct row {
        const char* contents;
        const char* symbols;
        bool first_ok;
    };
    const row rows[] = {
        {"0 NONE\n1 A\n", "0=NONE;1=A;", true},
        {"12 Twelve Again\n", "12=Twelve Again;", true},
        {"IDS V1.0\n0 NONE\n", "0=NONE;", false},
        {"0x10 Hex\n1 B", "1=B;", false},
        {"-1 Negative\n1 B", "1=B;", false},
        {"12\tTab\n1 B", "1=B;", false},
        {" 12 Blank\n1 B", "1=B;", false},
        {"53\r\n0 A", "0=A;", false},
        {"\n", "", false},
    };
    // The verdict on the first line is printed under this flag, which lets first_ok be checked
    // next to the entries.
    Util::flags traced;
    traced.debug_vexil = true;
    for (const row& r : rows) {
        Capture::screen screen;
        EXPECT_EQ(read(r.contents, script_style::BG, "SPELL", traced), r.symbols) << r.contents;
        EXPECT_EQ(screen.text(), std::string("SPELL.ids: the first line is ") +
                                     (r.first_ok ? "" : "not ") + "OK\n[SPELL.IDS] parsed\n")
            << r.contents;
    }
}

TEST_F(BcsIds, contents_without_a_line_feed_are_not_found) {
    Capture::screen screen;
    // "12 A" would be a good entry if a line feed followed; the lack of one is enough for
    // Not_found, and nothing is printed.
    for (const char* contents : {"", "12 A", "IDS V1.0"}) {
        EXPECT_THROW(read(contents), Util::Not_found) << contents;
    }
    EXPECT_EQ(screen.text(), "");
}

TEST_F(BcsIds, errors_count_lines_from_the_first_and_name_the_file) {
    Capture::screen screen;
    EXPECT_THROW(read("IDS V1.0\n0 A\n1 %\n"), Parsing::Parse_error);
    EXPECT_EQ(
        screen.text(),
        "\n[SPELL] LEXER ERROR at line 3 column 3-3\nNear Text: %\n\tinvalid character [%]\n");
}

TEST_F(BcsIds, iwd_games_read_symbol_files_with_the_second_lexer) {
    Capture::screen screen;
    const char* text = "IDS V1.0\n0 None\n1 Foo(3)\n";
    // Here the parentheses belong to the symbol. The other styles take them as the start of a
    // prototype and fail at the closing one, column 8 of "1 Foo(3)".
    EXPECT_EQ(read(text, script_style::IWD2), "0=None;1=Foo(3);");
    EXPECT_EQ(read(text, script_style::IWD1), "0=None;1=Foo(3);");
    for (script_style style : {script_style::BG, script_style::PST, script_style::NONE}) {
        EXPECT_THROW(read(text, style), Parsing::Parse_error);
    }
    // ACTION and TRIGGER have prototypes in every game.
    EXPECT_THROW(read(text, script_style::IWD2, "TRIGGER"), Parsing::Parse_error);
    EXPECT_THROW(read(text, script_style::IWD2, "ACTION"), Parsing::Parse_error);
    EXPECT_NE(screen.text().find("[TRIGGER] PARSE ERROR at line 3 column 8-8\nNear Text: )\n"),
              std::string::npos);
    // Once a line is read as a prototype, only the name in front of the parenthesis becomes the
    // symbol.
    EXPECT_EQ(read("0 NoAction()\n1 Foo(O:X*)\n", script_style::IWD2, "ACTION"),
              "0=NoAction;1=Foo;");
}

TEST_F(BcsIds, later_bindings_shadow_earlier_ones) {
    Capture::screen screen;
    // Number 1 and the symbol Foo are both bound twice, and the blanks after Inner Space must be
    // trimmed for the lookups below to find it.
    auto map = Bcs::make_ids_map(Bcs::read_ids(
        "EA", "0 Foo\n1 FOO\n2 Inner Space   \n1 Again\n3 Foo\n", script_style::BG, Util::flags{}));
    ASSERT_NE(map->of_int(1), nullptr);
    EXPECT_EQ(map->of_int(1)->symbol, "Again");
    std::string all;
    for (const Ids::ids_entry* e : map->every_of_int(1)) {
        all += e->symbol + ";";
    }
    // The newest binding comes first, so the head of this list is what of_int returns.
    EXPECT_EQ(all, "Again;FOO;");
    EXPECT_EQ(map->every_of_int(2).size(), 1u);
    EXPECT_TRUE(map->every_of_int(4).empty());
    EXPECT_EQ(map->of_int(4), nullptr);
    struct row {
        const char* symbol;
        int number;  // -1: absent
    };
    // An exact spelling wins, so FOO gives 1. A spelling that is not in the list falls back to the
    // latest entry that matches without regard to case, so foo gives 3 and not 0 or 1. The key
    // itself is not trimmed.
    const row rows[] = {
        {"Foo", 3},
        {"FOO", 1},
        {"foo", 3},
        {"fOO", 3},
        {"Inner Space", 2},
        {"INNER SPACE", 2},
        {"Inner Space   ", -1},
        {"Fo", -1},
        {"", -1},
    };
    for (const row& r : rows) {
        const Ids::ids_entry* e = map->of_sym(r.symbol);
        EXPECT_EQ(e == nullptr ? -1 : e->number, r.number) << r.symbol;
    }
    // Shadowed entries stay in the list; only the lookups hide them.
    EXPECT_EQ(map->entries().size(), 5u);
}

}  // namespace
