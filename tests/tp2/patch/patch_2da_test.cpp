// The 2DA table patches on tables held in memory.
#include "tp2/patch/patch_2da.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "support/capture.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_fixture.h"

namespace {

using namespace Tp;

// Runs the 2DA table patches over short tables in memory and compares the new text, the failure
// and the printed output with literal strings. Small helpers turn numbers and words into patch
// expressions, and the fixture's run() joins result and output around a "|". The table is passed
// in afresh on each call, but variables stay in the store for the whole test. The tests of
// recorded and read entries rely on that, so the order of their calls matters.
tp_pe n(long long v) {
    return pe_literal(std::to_string(v));
}
tp_pe word(const std::string& text) {
    return pe_literal(text);
}

std::string value(const Var::store& vars, const std::string& name) {
    return vars.get_string_exact("%" + name + "%");
}

// run(): the new contents, or "!" and the failure, then "|" and what was
// printed.
class Table : public Support::patch_fixture {
protected:
    Table() : patch_fixture("t.2da") {}
};

// The signature and default lines have one column each, the header two.
const std::string table =
    "2DA\r\n"
    "0\r\n"
    "      A\tB\r\n"
    "\r\n"
    "r0  a   b  \r\n"
    "r1\tc d\r\n"
    "r2  e\t\tf\r\n";

struct set_case {
    const char* what;
    tp_patch patch;
    std::string after;  // or "!" and the failure; then "|" and the printed text
};

TEST_F(Table, set_2da_entry_changes_one_word_in_place) {
    using namespace Pat;
    const std::string missing =
        "!Failure(\"Cannot Set 2DA Entry\")|ERROR: Cannot find %d rows with at least %d columns.";
    // Replaces the first match only, so the text searched for must first occur at the intended
    // cell. If it is absent, replace() throws.
    auto with = [](const std::string& from, const std::string& to) {
        std::string t = table;
        t.replace(t.find(from), from.size(), to);
        return t + "|";
    };
    vars_.set_int32("five", 5);
    vars_.set_string("v", "vee");
    // The operands are row, column, required columns and value, counting rows and columns from 0.
    // With two columns required, the header is row 0 and r2 is row 3, so {3, 1, 2} changes the e.
    // With three required, r0 is row 0 and {1, 2, 3} changes the d of r1. Four rows have two
    // columns, so row 4 is already missing.
    const std::vector<set_case> cases = {
        {"fourth line of two columns", SET_2DA_ENTRY{n(3), n(1), n(2), word("X")},
         with("e\t\tf", "X\t\tf")},
        {"every line counts", SET_2DA_ENTRY{n(0), n(0), n(0), word("X")}, with("2DA", "X")},
        {"rows of three", SET_2DA_ENTRY{n(1), n(2), n(3), word("Z")}, with("c d", "c Z")},
        {"a number", SET_2DA_ENTRY{n(1), n(1), n(2), Pe::PLUS{n(2), n(3)}}, with("r0  a", "r0  5")},
        {"a variable", SET_2DA_ENTRY{n(1), n(1), n(2), word("five")}, with("r0  a", "r0  5")},
        {"a negative number", SET_2DA_ENTRY{n(1), n(1), n(2), n(-7)}, with("r0  a", "r0  -7")},
        {"a string", SET_2DA_ENTRY{n(1), n(1), n(2), word("abc")}, with("r0  a", "r0  abc")},
        {"a string substituted", SET_2DA_ENTRY{n(1), n(1), n(2), word("[%v%]")},
         with("r0  a", "r0  [vee]")},
        {"longer than the word", SET_2DA_ENTRY{n(1), n(2), n(2), word("long")},
         with("a   b  ", "a   long  ")},
        {"not a number nor a string", SET_2DA_ENTRY{n(1), n(1), n(2), Pe::PLUS{word("x"), n(1)}},
         "!Not_found|ERROR: cannot convert x or %x% to an integer\n"},
        {"column past the row", SET_2DA_ENTRY{n(1), n(3), n(2), word("X")},
         "!Invalid_argument(\"index out of bounds\")|"},
        {"negative column", SET_2DA_ENTRY{n(1), n(-1), n(2), word("X")},
         "!Invalid_argument(\"index out of bounds\")|"},
        {"one row missing", SET_2DA_ENTRY{n(4), n(0), n(2), word("X")},
         Util::sprintf(missing.c_str(), 4, 2)},
        {"two rows missing", SET_2DA_ENTRY{n(5), n(0), n(2), word("X")},
         Util::sprintf(missing.c_str(), 5, 2)},
        {"negative row", SET_2DA_ENTRY{n(-1), n(0), n(0), word("X")},
         Util::sprintf(missing.c_str(), -1, 0)},
    };
    for (const set_case& c : cases) {
        EXPECT_EQ(run(table, c.patch), c.after) << c.what;
        // Checked after failing cases too: a value is first tried as a number with errors
        // silenced, and reporting must be back on however that try ended.
        EXPECT_TRUE(engine_.eval.report_int_errors) << c.what;
    }
    // Quiet tries leave the reporting on for the values that follow.
    EXPECT_EQ(run(table, SET{literal("y"), word("nothing")}),
              "!Not_found|ERROR: cannot convert nothing or %nothing% to an integer\n");
}

TEST_F(Table, the_row_walk_counts_only_qualifying_lines) {
    const std::vector<table_line> lines = split_2da(table);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].columns, (std::vector<std::string_view>{"A", "B"}));
    EXPECT_EQ(lines[3].columns, (std::vector<std::string_view>{"r0", "a", "b"}));
    EXPECT_EQ(std::string_view(table).substr(lines[3].start, lines[3].end - lines[3].start),
              "r0  a   b  ");
    // The result is an index into lines, not among the qualifying rows: with three columns
    // required, r0, r1 and r2 are rows 0 to 2 but sit at 3 to 5.
    EXPECT_EQ(set_2da_entry_cell(lines, 0, 2, 3), 3u);
    EXPECT_EQ(set_2da_entry_cell(lines, 2, 0, 3), 5u);
    EXPECT_TRUE(split_2da("\r\n\n").empty());
    // Unlike an empty line, a line of blanks is kept, with no columns.
    EXPECT_TRUE(split_2da(" \t").at(0).columns.empty());
}

TEST_F(Table, entries_set_later_are_written_in_one_rewrite) {
    using namespace Pat;
    // Recording touches only variables: the count in p, and p0r, p0c and p0v for the first entry's
    // row, column and value.
    EXPECT_EQ(run(table, SET_2DA_ENTRY_LATER{"p", n(0), n(1), word("X")}), table + "|");
    EXPECT_EQ(run(table, SET_2DA_ENTRY_LATER{"p", n(2), n(2), word("abcdefgh")}), table + "|");
    EXPECT_EQ(value(vars_, "p"), "2");
    EXPECT_EQ(value(vars_, "p0r") + value(vars_, "p0c") + value(vars_, "p0v"), "01X");
    EXPECT_EQ(value(vars_, "p1r") + value(vars_, "p1c") + value(vars_, "p1v"), "22abcdefgh");
    // The same cell again: the last one recorded wins. Out of the table: ignored.
    run(table, SET_2DA_ENTRY_LATER{"p", n(0), n(1), word("Y")});
    run(table, SET_2DA_ENTRY_LATER{"p", n(9), n(0), word("Q")});
    // The column requirement applies now, not when recording. With two required, row 0 is the
    // header, whose B becomes Y, and row 2 is r1, whose d becomes abcdefgh. The rewrite drops the
    // blank line, ends lines with a bare newline and pads short cells to five characters; the long
    // new value does not widen the others.
    EXPECT_EQ(run(table, SET_2DA_ENTRIES_NOW{"p", n(2)}),
              "2DA  \n"
              "0    \n"
              "A    Y    \n"
              "r0   a    b    \n"
              "r1   c    abcdefgh \n"
              "r2   e    f    \n|");
    EXPECT_EQ(value(vars_, "p"), "0");

    // The prefix is substituted; widths follow the widest entry of the table.
    vars_.set_string("which", "q");
    run("a bbbbbb\n", SET_2DA_ENTRY_LATER{"%which%", n(0), n(0), n(7)});
    EXPECT_EQ(run("a bbbbbb\n", SET_2DA_ENTRIES_NOW{"%which%", n(0)}), "7      bbbbbb \n|");
    // Entries not a number nor a string fail before anything is recorded.
    EXPECT_EQ(run(table, SET_2DA_ENTRY_LATER{"r", n(0), n(0), Pe::PLUS{word("x"), n(1)}}),
              "!Not_found|ERROR: cannot convert x or %x% to an integer\n");
    EXPECT_FALSE(vars_.is_set("%r%"));
}

TEST_F(Table, setting_entries_without_pending_ones_leaves_the_table) {
    using namespace Pat;
    // With nothing pending the table is not even reformatted, and no count variable is created.
    EXPECT_EQ(run(table, SET_2DA_ENTRIES_NOW{"none", n(0)}), table + "|");
    EXPECT_FALSE(vars_.is_set("%none%"));

    // READ_2DA_ENTRIES_NOW's count is no pending list, but is used up.
    run(table, READ_2DA_ENTRIES_NOW{"p", n(0)});
    // Six, because with no columns required the two one-column lines count too.
    EXPECT_EQ(value(vars_, "p"), "6");
    EXPECT_EQ(run(table, SET_2DA_ENTRIES_NOW{"p", n(0)}), table + "|");
    EXPECT_EQ(value(vars_, "p"), "0");

    // A pending entry half recorded.
    vars_.set_int32("h", 1);
    vars_.set_int32("h0r", 0);
    // A word where a column number is needed: the entry has no effect, yet the count is still
    // cleared.
    vars_.set_string("h0c", "zero");
    vars_.set_string("h0v", "X");
    EXPECT_EQ(run(table, SET_2DA_ENTRIES_NOW{"h", n(0)}), table + "|");
    EXPECT_EQ(value(vars_, "h"), "0");
}

TEST_F(Table, entries_are_read_into_variables_and_back) {
    using namespace Pat;
    EXPECT_EQ(run("a b c\nd\ne f g h\n", READ_2DA_ENTRIES_NOW{"p", n(0)}), "a b c\nd\ne f g h\n|");
    EXPECT_EQ(value(vars_, "p"), "3");
    EXPECT_EQ(value(vars_, "p_0_0"), "a");
    EXPECT_EQ(value(vars_, "p_1_0"), "d");
    EXPECT_EQ(value(vars_, "p_2_3"), "h");

    run("a b c\nd\ne f g h\n", READ_2DA_ENTRIES_NOW{"q", n(3)});
    EXPECT_EQ(value(vars_, "q"), "2");
    EXPECT_EQ(value(vars_, "q_1_0"), "e");
    EXPECT_FALSE(vars_.is_set("%q_2_0%"));

    vars_.set_string("pre", "q");
    // Reads the stored variables and not the contents, so an empty table will do. Row 1 and column
    // 1 + 1 = 2 give q_1_2, the g.
    EXPECT_EQ(run("", READ_2DA_ENTRY_FORMER{"%pre%", n(1), Pe::PLUS{n(1), n(1)}, "out"}), "|");
    EXPECT_EQ(value(vars_, "out"), "g");
    EXPECT_EQ(run("", READ_2DA_ENTRY_FORMER{"q", n(5), n(0), "out"}), "!Not_found|");

    const Util::flags traced{.debug_vexil = true};
    game_.flags = &traced;
    // The stored text looks like a variable reference but must be copied as it is, not turned into
    // q.
    vars_.set_string("q_0_1", "%pre%");
    EXPECT_EQ(run("", READ_2DA_ENTRY_FORMER{"q", n(0), n(1), "out"}),
              "|%q_0_1% reports to %pre%\n");
    EXPECT_EQ(value(vars_, "out"), "%pre%");
}

TEST_F(Table, rows_are_inserted_before_the_row_they_displace) {
    using namespace Pat;
    const std::string t = "2DA\nhead x\n\n\na b\r\r\nc d\n";
    const std::string fail =
        "!Failure(\"Failed to find enough lines to perform an INSERT_2DA_ROW\")|";
    // The operands are row, required columns and text. With two columns required there are three
    // rows: row 1 puts the text before "a b", row 3 equals the count and appends, and row 4 fails.
    // With none required there are four rows, so row 4 appends.
    const std::vector<set_case> cases = {
        {"first", INSERT_2DA_ROW{n(0), n(0), word("n n")},
         "n n\r\n2DA\r\nhead x\r\na b\r\nc d\r\n|"},
        {"among rows of two", INSERT_2DA_ROW{n(1), n(2), word("n n")},
         "2DA\r\nhead x\r\nn n\r\na b\r\nc d\r\n|"},
        {"last", INSERT_2DA_ROW{n(3), n(2), word("n n")},
         "2DA\r\nhead x\r\na b\r\nc d\r\nn n\r\n|"},
        {"a number", INSERT_2DA_ROW{n(4), n(0), Pe::PLUS{n(1), n(1)}},
         "2DA\r\nhead x\r\na b\r\nc d\r\n2\r\n|"},
        {"past the last", INSERT_2DA_ROW{n(4), n(2), word("n n")}, fail},
        {"negative", INSERT_2DA_ROW{n(-1), n(0), word("n n")}, fail},
    };
    for (const set_case& c : cases) {
        EXPECT_EQ(run(t, c.patch), c.after) << c.what;
    }
    EXPECT_EQ(run("", INSERT_2DA_ROW{n(0), n(0), word("only")}), "only\r\n|");
}

}  // namespace
