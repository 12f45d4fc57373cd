// The READ pass: integer, text and string-reference reads with their bounds,
// the 2DA readers and the pattern count.
#include "tp2/patch/patch_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_fixture.h"

namespace {

using namespace Tp;

// Goes through the decimal text, so n(-1) is the literal word -1, turned into a number only when
// the patch evaluates it.
tp_pe n(long long v) {
    return pe_literal(std::to_string(v));
}

// Hands single patches straight to process_patch1, so a check sees the read pass alone, and folds
// its outcome into one string that a table row can hold.
class Read_pass : public Support::patch_fixture {
protected:
    Read_pass() : patch_fixture("f") {}
    void SetUp() override {
        patch_fixture::SetUp();
        with_old_text();
    }
    // The variable's value, or "!" and the failure; then "|" and what was
    // printed.
    std::string read(const std::string& contents, const tp_patch& p, const char* var = "v") {
        // Declared outside the try block so that an ERROR line printed before the throw is still
        // there when the text is asked for at the end.
        Capture::screen screen;
        std::string r;
        try {
            // Nothing is taken back from the call: a read shows itself only in the variable, the
            // printed text or the failure.
            process_patch1("f.cre", strings_, game_, {state_, ids_, vars_}, contents, p);
            r = vars_.is_set(std::string("%") + var + "%")
                    ? vars_.get_string_exact(std::string("%") + var + "%")
                    : "(unset)";
        } catch (const Util::Error& e) {
            r = "!" + e.printable();
        }
        return r + "|" + screen.text();
    }
    // The engine's evaluator state, which the read pass is handed.
    eval_state& state_ = engine_.eval;
};

// The result has the form that read() returns, so "7|" means the value 7 with nothing printed;
// what only labels a failed check.
struct read_case {
    const char* what;
    tp_patch patch;
    std::string contents;
    std::string result;
};

TEST_F(Read_pass, reads_fields_within_bounds) {
    using namespace Pat;
    const std::string oob = "!Failure(\"f.cre: read out of bounds\")|";
    const std::string five("\x01\x02\x03\x04\x05", 5);
    // The explicit length keeps the three NULs; built from the literal alone, the string would end
    // after SWORD.
    const std::string sword("SWORD\0\0\0", 8);
    vars_.set_string("x", "X");
    // Numbers are little-endian: offset 1 of the five bytes gives 02 03 04 05, which is 0x05040302
    // or 84148994, and is the last offset where 4 bytes fit. One further fails, or takes the ELSE
    // value without printing the error. READ_ASCII without a length needs 8 bytes and stops at the
    // first NUL, while a given length keeps the NULs. The ELSE text of READ_ASCII has its
    // variables substituted, that of READ_STRREF does not.
    const std::vector<read_case> cases = {
        {"long at L - 4", READ_LONG{n(1), "v", std::nullopt}, five, "84148994|"},
        {"long at L - 3", READ_LONG{n(2), "v", std::nullopt}, five,
         oob + "ERROR: illegal 4-byte read from offset 2 of 5-byte file f.cre\n"},
        {"long at L - 3 with ELSE", READ_LONG{n(2), "v", n(7)}, five, "7|"},
        {"long at -1", READ_LONG{n(-1), "v", std::nullopt}, five,
         oob + "ERROR: illegal 4-byte read from offset -1 of 5-byte file f.cre\n"},
        {"negative long", READ_LONG{n(0), "v", std::nullopt}, "\xff\xff\xff\xff", "-1|"},
        {"byte", READ_BYTE{n(0), "v", std::nullopt}, "\xff", "255|"},
        {"signed byte", READ_SBYTE{n(0), "v", std::nullopt}, "\xff", "-1|"},
        {"signed byte 127", READ_SBYTE{n(0), "v", std::nullopt}, "\x7f", "127|"},
        {"short", READ_SHORT{n(0), "v", std::nullopt}, "\xff\xff", "65535|"},
        {"signed short", READ_SSHORT{n(0), "v", std::nullopt}, "\xff\xff", "-1|"},
        {"short past the end", READ_SHORT{n(1), "v", std::nullopt}, "\xff\xff",
         oob + "ERROR: illegal 2-byte read from offset 1 of 2-byte file f.cre\n"},
        {"short ELSE", READ_SHORT{n(1), "v", n(3)}, "\xff\xff", "3|"},
        {"byte of nothing", READ_BYTE{n(0), "v", std::nullopt}, "",
         oob + "ERROR: illegal 1-byte read from offset 0 of 0-byte file f.cre\n"},
        {"ascii cut at NUL", READ_ASCII{n(0), "v", std::nullopt, std::nullopt}, sword + "x",
         "SWORD|"},
        {"ascii of a length", READ_ASCII{n(0), "v", std::nullopt, n(8)}, sword,
         std::string("SWORD\0\0\0|", 9)},
        {"ascii with few bytes left", READ_ASCII{n(0), "v", std::nullopt, std::nullopt}, "AB",
         oob + "ERROR: illegal 8-byte read from offset 0 of 2-byte file f.cre\n"},
        {"ascii ELSE substituted", READ_ASCII{n(0), "v", "<%x%>", std::nullopt}, "AB", "<X>|"},
        {"ascii negative length", READ_ASCII{n(0), "v", std::nullopt, n(-1)}, "AB",
         oob + "ERROR: illegal -1-byte read from offset 0 of 2-byte file f.cre\n"},
        {"strref", READ_STRREF{n(0), "v", std::nullopt}, std::string(4, '\0'), "Old text|"},
        {"strref ELSE as written", READ_STRREF{n(0), "v", "<%x%>"}, "AB", "<%x%>|"},
        {"strref past the end", READ_STRREF{n(0), "v", std::nullopt}, "AB",
         oob + "ERROR: illegal 4-byte read from offset 0 of 2-byte file f.cre\n"},
        {"get strref", GET_STRREF{n(0), "v"}, "", "Old text|"},
    };
    for (const read_case& c : cases) {
        // Clears the v of the case before, which could otherwise pass for this case's result. The
        // reset takes x along, so x is set again for the ELSE texts that mention it.
        vars_.reset();
        vars_.set_string("x", "X");
        EXPECT_EQ(read(c.contents, c.patch), c.result) << c.what;
    }
}

// Numbers above and below the table must not fail: the variable gets whatever the string table's
// own printer gives for the same number, so the wording is not fixed here.
TEST_F(Read_pass, string_numbers_beyond_the_table) {
    Capture::screen quiet;
    process_patch1("f", strings_, game_, {state_, ids_, vars_}, "", Pat::GET_STRREF{n(99), "v"});
    EXPECT_EQ(vars_.get_string_exact("%v%"), strings_.pretty_print_no_quote(game_.dialog, 99));
    process_patch1("f", strings_, game_, {state_, ids_, vars_}, "", Pat::GET_STRREF{n(-1), "v"});
    EXPECT_EQ(vars_.get_string_exact("%v%"), strings_.pretty_print_no_quote(game_.dialog, -1));
}

// With four bytes the read fits and the bad ELSE word is never looked at; abcd is 0x64636261, or
// 1684234849.
TEST_F(Read_pass, the_else_value_is_evaluated_only_when_used) {
    // A word that is no number fails when it is evaluated.
    EXPECT_EQ(read("abcd", Pat::READ_LONG{n(0), "v", pe_literal("nonsense")}), "1684234849|");
    // Two bytes are too few, so the ELSE word is evaluated and fails. Only the failure mark is
    // compared, which leaves the message open.
    EXPECT_EQ(read("ab", Pat::READ_LONG{n(0), "v", pe_literal("nonsense")}).substr(0, 1), "!");
}

// Mixes CRLF and LF line ends, blank lines, tabs, runs of blanks and trailing blanks. What remains
// is five rows of 2, 1, 3, 4 and 4 words.
const std::string table =
    "2DA V1.0\r\n"
    "*\n"
    "\t  A    B   C\n"
    "\n\n"
    "ROW1  1 2 3  \r\n"
    "ROW2 4  5\t6\n";

TEST_F(Read_pass, tables_split_into_rows_and_words) {
    using namespace Pat;
    const std::vector<std::vector<std::string>> t = table_of(table);
    // The two empty lines make no rows, so the row ROW2 has index 4, and neither carriage returns
    // nor outer blanks become words.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0], (std::vector<std::string>{"2DA", "V1.0"}));
    EXPECT_EQ(t[2], (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(t[4], (std::vector<std::string>{"ROW2", "4", "5", "6"}));
    EXPECT_TRUE(table_of("").empty());
    EXPECT_TRUE(table_of("\r\n\n").empty());

    const std::string few = "!Failure(\"Cannot Read 2DA Entry\")|";
    // Rows and columns count from 0, and a row number counts only the rows with at least the
    // required number of columns. With 0 required, ROW1 is row 3; with 4 required only ROW1 and
    // ROW2 qualify, so ROW1 is row 0 and row 1, column 3 is 6. The error message repeats the row
    // number asked for, not the number of rows found. COUNT_2DA_COLS gives the width of the widest
    // row, wherever it stands.
    const std::vector<read_case> cases = {
        {"row 3 of all rows", READ_2DA_ENTRY{n(3), n(0), n(0), "v"}, table, "ROW1|"},
        {"row 0 of full rows", READ_2DA_ENTRY{n(0), n(0), n(4), "v"}, table, "ROW1|"},
        {"row 1 column 3", READ_2DA_ENTRY{n(1), n(3), n(4), "v"}, table, "6|"},
        {"column past the row", READ_2DA_ENTRY{n(0), n(4), n(4), "v"}, table,
         "!Invalid_argument(\"index out of bounds\")|"},
        {"negative column", READ_2DA_ENTRY{n(0), n(-1), n(4), "v"}, table,
         "!Invalid_argument(\"index out of bounds\")|"},
        {"one row missing", READ_2DA_ENTRY{n(2), n(0), n(4), "v"}, table,
         few + "ERROR: Cannot find 2 rows with at least 4 columns."},
        {"rows missing", READ_2DA_ENTRY{n(9), n(0), n(4), "v"}, table,
         few + "ERROR: Cannot find 9 rows with at least 4 columns."},
        {"negative row", READ_2DA_ENTRY{n(-1), n(0), n(0), "v"}, table,
         few + "ERROR: Cannot find -1 rows with at least 0 columns."},
        {"count all rows", COUNT_2DA_ROWS{n(0), "v"}, table, "5|"},
        {"count full rows", COUNT_2DA_ROWS{n(4), "v"}, table, "2|"},
        {"count wider rows", COUNT_2DA_ROWS{n(5), "v"}, table, "0|"},
        {"columns", COUNT_2DA_COLS{"v"}, table, "4|"},
        {"columns of nothing", COUNT_2DA_COLS{"v"}, "", "0|"},
        {"columns in any order", COUNT_2DA_COLS{"v"}, "a b c d e\nf\n", "5|"},
    };
    for (const read_case& c : cases) {
        vars_.reset();
        EXPECT_EQ(read(c.contents, c.patch), c.result) << c.what;
    }
}

TEST_F(Read_pass, counts_pattern_instances) {
    using namespace Pat;
    // Set once for the whole table, so the loop below must not reset the variables between cases;
    // each case overwrites v, even with 0.
    vars_.set_string("w", "sword");
    // Leaving both options out means a pattern matched without regard to case. In "abca." the
    // literal "a." occurs once, where the pattern would also match "ab". Matches do not overlap:
    // "aaaaa" gives the pairs at 0 and 2, with one letter left over.
    const std::vector<read_case> cases = {
        {"none", COUNT_REGEXP_INSTANCES{std::nullopt, std::nullopt, "axe", "v"}, "a sword", "0|"},
        {"ignoring case", COUNT_REGEXP_INSTANCES{std::nullopt, std::nullopt, "%w%", "v"},
         "Sword SWORD sword", "3|"},
        {"case-sensitive", COUNT_REGEXP_INSTANCES{true, std::nullopt, "%w%", "v"},
         "Sword SWORD sword", "1|"},
        {"a pattern", COUNT_REGEXP_INSTANCES{std::nullopt, std::nullopt, "a.", "v"}, "a.a.", "2|"},
        {"a literal", COUNT_REGEXP_INSTANCES{std::nullopt, true, "a.", "v"}, "abca.", "1|"},
        {"not overlapping", COUNT_REGEXP_INSTANCES{std::nullopt, std::nullopt, "aa", "v"}, "aaaaa",
         "2|"},
    };
    for (const read_case& c : cases) {
        EXPECT_EQ(read(c.contents, c.patch), c.result) << c.what;
    }
}

TEST_F(Read_pass, only_read_patches_act_and_the_interpreter_runs_the_pass_first) {
    // A patch holding a read does nothing here: its inner patch has its own pass.
    const tp_patch inner = Pat::READ_BYTE{n(0), "v", std::nullopt};
    Capture::screen quiet;
    // The condition is true, yet the read inside must not run in this pass; a SET is passed over
    // in the same way, so both variables stay unset.
    process_patch1("f", strings_, game_, {state_, ids_, vars_}, "A",
                   Pat::PATCH_IF{n(1), {inner}, {}});
    process_patch1("f", strings_, game_, {state_, ids_, vars_}, "A", Pat::SET{literal("w"), n(1)});
    EXPECT_FALSE(vars_.is_set("%v%"));
    EXPECT_FALSE(vars_.is_set("%w%"));

    // The same READ_BYTE run through apply leaves the contents alone and sets the variable to 65,
    // the code of A.
    EXPECT_EQ(apply("AB", inner), "AB");
    EXPECT_EQ(vars_.get_int32("%v%"), 'A');
}

}  // namespace
