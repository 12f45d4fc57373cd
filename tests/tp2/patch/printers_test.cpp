/*
 * Checks the text that pe_to_str, pe_str_str and action_to_str give for syntax tree nodes built by
 * hand, without a parser. Three short helpers build the leaves, and each test walks a table that
 * pairs a node with the exact text expected. Operators print with their operands in parentheses,
 * string nodes print bare, and actions print a label without their fields. String values go
 * through two printers, which must agree. The tests share no state, so they can run in any order.
 */
#include "tp2/patch/printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Tp;

// The argument is kept as written text, not turned into a number: v("1") and Pe::One{} are
// different nodes, and the TIMESTIMES rows below depend on that.
tp_pe v(const std::string& text) {
    return pe_literal(text);
}
// A string leaf prints without marks of its own. The tildes in the result for s("~text~") are
// there because they are part of the text.
tp_pe_string s(const std::string& text) {
    return literal(text);
}
// Puts the same text in the first and third fields and leaves the other two empty. The text is not
// expected in any result: STATE_WHICH_SAYS shows __ in its place.
Dlg::tlk_string said(const std::string& text) {
    return Dlg::Local_string{{text, "", text, ""}};
}

struct value_case {
    tp_pe value;
    std::string expected;
};

// Grouping shows in the parentheses alone, so no precedence rules are needed to read a result: a -
// b - c nested to the left gives ((a) - (b)) - (c). String operands stay bare, and a comparison of
// strings gets parentheses only from the operator around it, as in (a) + (b STRING_EQUAL c).
TEST(Printers, values_print_fully_parenthesised) {
    // One const node serves many rows, so the table also relies on a node staying usable after it
    // has been placed in several trees.
    const tp_pe a = v("a");
    const std::vector<value_case> cases = {
        {Pe::One{}, "1"},
        {v("%x%"), "%x%"},
        {Pe::PLUS{a, Pe::TIMES{v("b"), v("2")}}, "(a) + ((b) * (2))"},
        {Pe::MINUS{Pe::MINUS{a, v("b")}, v("c")}, "((a) - (b)) - (c)"},
        // a != 3
        {Pe::NOT{Pe::EQUALS{a, v("3")}}, "NOT ((a) = (3))"},
        {Pe::EQUALS{Pe::NOT{a}, v("b")}, "(NOT (a)) = (b)"},
        {Pe::TIMESTIMES{v("x"), v("y"), Pe::One{}}, "(x) ** (y)"},
        {Pe::TIMESTIMES{v("x"), v("y"), v("2")}, "(x) ** ((y) (2))"},
        // A written divisor of 1 is not the default One.
        {Pe::TIMESTIMES{v("x"), v("y"), v("1")}, "(x) ** ((y) (1))"},
        {Pe::DIVIDE{a, v("b")}, "(a) / (b)"},
        {Pe::AND{a, v("b")}, "(a) AND (b)"},
        {Pe::OR{a, v("b")}, "(a) OR (b)"},
        {Pe::GT{a, v("b")}, "(a) > (b)"},
        {Pe::GTE{a, v("b")}, "(a) >= (b)"},
        {Pe::LT{a, v("b")}, "(a) < (b)"},
        {Pe::LTE{a, v("b")}, "(a) <= (b)"},
        {Pe::BAND{a, v("b")}, "(a) BAND (b)"},
        {Pe::BOR{a, v("b")}, "(a) BOR (b)"},
        {Pe::BXOR{a, v("b")}, "(a) BXOR (b)"},
        {Pe::BLSL{a, v("b")}, "(a) BLSL (b)"},
        {Pe::BLSR{a, v("b")}, "(a) BLSR (b)"},
        {Pe::BASR{a, v("b")}, "(a) BASR (b)"},
        {Pe::BNOT{a}, "BNOT (a)"},
        {Pe::RANDOM{v("1"), v("6")}, "RANDOM((1) (6))"},
        {Pe::QUESTION{a, v("b"), Pe::QUESTION{v("c"), v("d"), v("e")}},
         "(a) ? (b) : ((c) ? (d) : (e))"},
        // A shared operand prints in both places.
        {Pe::PLUS{a, a}, "(a) + (a)"},
        {Pe::STRING_COMPARE{s("a"), s("b"), false, false}, "a STRING_COMPARE b"},
        {Pe::STRING_COMPARE{s("a"), s("b"), true, false}, "a STRING_COMPARE_CASE b"},
        {Pe::STRING_COMPARE{s("a"), s("b"), false, true}, "a STRING_EQUAL b"},
        {Pe::STRING_COMPARE{s("a"), s("b"), true, true}, "a STRING_EQUAL_CASE b"},
        {Pe::STRING_MATCHES_REGEXP{s("a"), s("^b"), true}, "a STRING_MATCHES_REGEXP ^b"},
        {Pe::STRING_MATCHES_REGEXP{s("a"), s("b"), false}, "a STRING_CONTAINS_REGEXP b"},
        {Pe::PLUS{a, Pe::STRING_COMPARE{s("b"), s("c"), false, true}}, "(a) + (b STRING_EQUAL c)"},
        {Pe::FILE_CONTAINS_EVALUATED{s("f.txt"), s("x")}, "FILE_CONTAINS_EVALUATED(f.txt x)"},
        {Pe::MOD_IS_INSTALLED{"setup-x.tp2", 3}, "MOD_IS_INSTALLED ~setup-x.tp2~ #3"},
        {Pe::MOD_IS_INSTALLED{"x.tp2", -2}, "MOD_IS_INSTALLED ~x.tp2~ #-2"},
        {Pe::GAME_IS{"bg2 tob"}, "GAME_IS ~bg2 tob~"},
        {Pe::VARIABLE_IS_SET{s("x")}, "VARIABLE_IS_SET x"},
        {Pe::IDS_OF_SYMBOL{"spell", "WIZARD_X"}, "IDS_OF_SYMBOL (spell WIZARD_X)"},
        {Pe::STATE_WHICH_SAYS{said("Hello"), std::nullopt, "foo.dlg"},
         "STATE_WHICH_SAYS __ FROM foo.dlg"},
        {Pe::STATE_WHICH_SAYS{std::nullopt, Pe::state_tra{v("12"), "tra/%s/x.tra"}, "a.b.dlg"},
         "STATE_WHICH_SAYS (12) IN tra/%s/x.tra FROM a.b.dlg"},
        {Pe::IS_AN_INT{s("x")}, "IS_AN_INT x"},
        {Pe::FILE_MD5{s("f.bam"), s("0123abcd")}, "FILE_MD5 f.bam"},
        {Pe::FILE_EXISTS{s("f")}, "FILE_EXISTS f"},
        {Pe::FILE_IS_IN_COMPRESSED_BIF{s("f.itm")}, "FILE_IS_IN_COMPRESSED_BIF f.itm"},
        {Pe::FILE_EXISTS_IN_GAME{s("f.itm")}, "FILE_EXISTS_IN_GAME f.itm"},
        {Pe::FILE_SIZE{s("f.itm"), 114}, "FILE_SIZE f.itm 114"},
        {Pe::FILE_CONTAINS{s("f.txt"), s("abc")}, "FILE_CONTAINS f.txt abc"},
        // Texts are bytes: a NUL inside one is kept.
        {v(std::string("a\0b", 3)), std::string("a\0b", 3)},
    };
    // EXPECT_EQ does not end the test, so the rows after a wrong one are still checked.
    for (const value_case& c : cases) {
        EXPECT_EQ(pe_to_str(c.value), c.expected);
    }
}

// The space belongs to the index and is not a separator, so two indices give $arr( 1 2) and an
// empty list gives $arr(). Name and indices are string nodes themselves, so either can nest, as
// the last row shows.
TEST(Printers, string_values_show_dollar_form_with_a_space_before_each_index) {
    const std::vector<std::pair<tp_pe_string, std::string>> cases = {
        {s("~text~"), "~text~"},
        {Pe_str::EVALUATE_BUFFER{s("%x%")}, "EVALUATE_BUFFER %x%"},
        {Pe_str::DOLLARS{s("arr"), {s("1"), s("2")}, true}, "$arr( 1 2)"},
        {Pe_str::DOLLARS{s("arr"), {}, true}, "$arr()"},
        // The evaluate flag is not shown.
        {Pe_str::DOLLARS{s("arr"), {s("1")}, false}, "$arr( 1)"},
        {Pe_str::DOLLARS{
             Pe_str::EVALUATE_BUFFER{s("n")}, {Pe_str::DOLLARS{s("i"), {}, true}}, true},
         "$EVALUATE_BUFFER n( $i())"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(pe_str_str(value), expected);
        // Wrapping the string as a value must add nothing, neither parentheses nor quotes.
        EXPECT_EQ(pe_to_str(Pe::String_value{value}), expected);
    }
}

TEST(Printers, actions_are_named_by_their_timer_labels) {
    // Designated initialisers must follow the order in which tp_copy declares its fields, and
    // fields left out keep their defaults. The three copies differ in their flags, yet all of them
    // must give COPY.
    const tp_copy plain{.copy_pairs = {{"a.itm", "override"}}};
    const tp_copy existing{.copy_existing = true};
    const tp_copy existing_regexp{.copy_existing = true, .copy_regexp = true, .copy_glob = true};
    // A label does not identify a node type: EXTEND_TOP and EXTEND_BOTTOM share one, the six AT_
    // actions share another, and PRINT and ACTION_IF are expected to give labels that start with
    // PATCH_.
    const std::vector<std::pair<tp_action, std::string>> cases = {
        {Act::COPY{plain}, "COPY"},
        {Act::COPY{existing}, "COPY"},
        {Act::COPY{existing_regexp}, "COPY"},
        {Act::CLEAR_MEMORY{}, "CLEAR_MEMORY"},
        {Act::SET_COL{"25stweap.2da", {"", "", "X"}, 3}, "SET_COL"},
        {Act::ACTION_BASH_FOR{{}, {}}, "ACTION_BASH_FOR"},
        {Act::OUTER_SET{s("x"), Pe::One{}}, "OUTER_SET"},
        {Act::STRING_SET_RANGE{v("#1"), v("#2"), "x.tra"}, "STRING_SET_RANGE"},
        {Act::UNINSTALL{"setup-x.tp2", v("0")}, "UNINSTALL"},
        {Act::INLINED_FILE{"x.tpa", "contents"}, "<<<<<<<<"},
        {Act::MAKE_BIFF{"mybiff", {}}, "BIFF"},
        {Act::OUTER_PATCH{"abc", {}}, "OUTER_INNER_PATCH"},
        {Act::OUTER_PATCH_SAVE{"x", "abc", {}}, "OUTER_INNER_PATCH_SAVE"},
        {Act::EXTEND_TOP{false, "x.bcs", "x.baf", {}, {}}, "EXTEND_*"},
        {Act::EXTEND_BOTTOM{true, "x.*", "x.baf", {}, {}}, "EXTEND_*"},
        {Act::AT_EXIT{"a"}, "AT_*"},
        {Act::AT_INTERACTIVE_EXIT{"a"}, "AT_*"},
        {Act::AT_UNINSTALL{"a"}, "AT_*"},
        {Act::AT_INTERACTIVE_UNINSTALL{"a"}, "AT_*"},
        {Act::AT_NOW{"a"}, "AT_*"},
        {Act::AT_INTERACTIVE_NOW{"a"}, "AT_*"},
        {Act::PRINT{said("hi")}, "PATCH_PRINT"},
        {Act::ACTION_IF{Pe::One{}, {Act::SILENT{}}, {}}, "PATCH_IF"},
    };
    for (const auto& [action, expected] : cases) {
        EXPECT_EQ(action_to_str(action), expected);
    }
}

}  // namespace
