#pragma once
// TP2 string values (`tp_pe_string`), value expressions (`tp_pe`) and the
// right-hand sides of SPRINT (`tp_sprint_value`). Included through tp.h.
//
// Fields are in the order the grammar fills them; the printers and the
// evaluator rely on that order.

#include "strings/tlk_string.h"
#include "tp2/language/tp_node.h"

namespace Tp {

namespace Pe_str {

// A word or a delimited string.
struct Literal {
    std::string text;
    bool operator==(const Literal&) const = default;
};
struct EVALUATE_BUFFER {
    tp_pe_string inner;
    bool operator==(const EVALUATE_BUFFER&) const = default;
};
// $name(index ...). evaluate is true where the string value is read as a value,
// false where it names an assignment target.
struct DOLLARS {
    tp_pe_string name;
    std::vector<tp_pe_string> indices;
    bool evaluate = true;
    bool operator==(const DOLLARS&) const = default;
};

struct node : std::variant<Literal, EVALUATE_BUFFER, DOLLARS> {
    using variant::variant;
};

}  // namespace Pe_str

namespace Pe {

// The number 1: the default condition of SUBCOMPONENT and the default divisor
// of the power operator.
struct One {
    bool operator==(const One&) const = default;
};
struct String_value {
    tp_pe_string value;
    bool operator==(const String_value&) const = default;
};
// ignore_case: the _CASE keywords; equal: the STRING_EQUAL keywords.
struct STRING_COMPARE {
    tp_pe_string left, right;
    bool ignore_case = false;
    bool equal = false;
    bool operator==(const STRING_COMPARE&) const = default;
};
// matches: false for STRING_CONTAINS_REGEXP.
struct STRING_MATCHES_REGEXP {
    tp_pe_string left, right;
    bool matches = true;
    bool operator==(const STRING_MATCHES_REGEXP&) const = default;
};
struct NOT {
    tp_pe operand;
    bool operator==(const NOT&) const = default;
};
struct PLUS {
    tp_pe left, right;
    bool operator==(const PLUS&) const = default;
};
struct MINUS {
    tp_pe left, right;
    bool operator==(const MINUS&) const = default;
};
struct TIMES {
    tp_pe left, right;
    bool operator==(const TIMES&) const = default;
};
struct DIVIDE {
    tp_pe left, right;
    bool operator==(const DIVIDE&) const = default;
};
// base ** (exponent divisor); the divisor is One unless written.
struct TIMESTIMES {
    tp_pe base, exponent, divisor;
    bool operator==(const TIMESTIMES&) const = default;
};
// Both equality operators; NOTEQUALS is NOT around EQUALS.
struct EQUALS {
    tp_pe left, right;
    bool operator==(const EQUALS&) const = default;
};
struct AND {
    tp_pe left, right;
    bool operator==(const AND&) const = default;
};
struct OR {
    tp_pe left, right;
    bool operator==(const OR&) const = default;
};
struct GT {
    tp_pe left, right;
    bool operator==(const GT&) const = default;
};
struct GTE {
    tp_pe left, right;
    bool operator==(const GTE&) const = default;
};
struct LT {
    tp_pe left, right;
    bool operator==(const LT&) const = default;
};
struct LTE {
    tp_pe left, right;
    bool operator==(const LTE&) const = default;
};
struct BAND {
    tp_pe left, right;
    bool operator==(const BAND&) const = default;
};
struct BOR {
    tp_pe left, right;
    bool operator==(const BOR&) const = default;
};
struct BNOT {
    tp_pe operand;
    bool operator==(const BNOT&) const = default;
};
struct BXOR {
    tp_pe left, right;
    bool operator==(const BXOR&) const = default;
};
struct BLSL {
    tp_pe left, right;
    bool operator==(const BLSL&) const = default;
};
struct BLSR {
    tp_pe left, right;
    bool operator==(const BLSR&) const = default;
};
struct BASR {
    tp_pe left, right;
    bool operator==(const BASR&) const = default;
};
struct RANDOM {
    tp_pe low, high;
    bool operator==(const RANDOM&) const = default;
};
struct FILE_CONTAINS_EVALUATED {
    tp_pe_string file, regexp;
    bool operator==(const FILE_CONTAINS_EVALUATED&) const = default;
};
// condition ? then_value : else_value
struct QUESTION {
    tp_pe condition, then_value, else_value;
    bool operator==(const QUESTION&) const = default;
};
struct MOD_IS_INSTALLED {
    std::string tp2_file;
    long long component = 0;
    bool operator==(const MOD_IS_INSTALLED&) const = default;
};
// The game names, as one text.
struct GAME_IS {
    std::string games;
    bool operator==(const GAME_IS&) const = default;
};
struct VARIABLE_IS_SET {
    tp_pe_string variable;
    bool operator==(const VARIABLE_IS_SET&) const = default;
};
struct IDS_OF_SYMBOL {
    std::string ids_file;
    std::string symbol;
    bool operator==(const IDS_OF_SYMBOL&) const = default;
};
// The @number of STATE_WHICH_SAYS ... IN tra.
struct state_tra {
    tp_pe number;
    std::string tra_file;
    bool operator==(const state_tra&) const = default;
};
// Exactly one of text and translation is present. dialogue_file ends in .dlg.
struct STATE_WHICH_SAYS {
    std::optional<Dlg::tlk_string> text;
    std::optional<state_tra> translation;
    std::string dialogue_file;
    bool operator==(const STATE_WHICH_SAYS&) const = default;
};
struct IS_AN_INT {
    tp_pe_string variable;
    bool operator==(const IS_AN_INT&) const = default;
};
struct FILE_MD5 {
    tp_pe_string file, digest;
    bool operator==(const FILE_MD5&) const = default;
};
struct FILE_EXISTS {
    tp_pe_string file;
    bool operator==(const FILE_EXISTS&) const = default;
};
struct FILE_IS_IN_COMPRESSED_BIF {
    tp_pe_string file;
    bool operator==(const FILE_IS_IN_COMPRESSED_BIF&) const = default;
};
struct FILE_EXISTS_IN_GAME {
    tp_pe_string file;
    bool operator==(const FILE_EXISTS_IN_GAME&) const = default;
};
struct FILE_SIZE {
    tp_pe_string file;
    long long size = 0;
    bool operator==(const FILE_SIZE&) const = default;
};
struct FILE_CONTAINS {
    tp_pe_string file, regexp;
    bool operator==(const FILE_CONTAINS&) const = default;
};

struct node
    : std::variant<One, String_value, STRING_COMPARE, STRING_MATCHES_REGEXP, NOT, PLUS, MINUS,
                   TIMES, DIVIDE, TIMESTIMES, EQUALS, AND, OR, GT, GTE, LT, LTE, BAND, BOR, BNOT,
                   BXOR, BLSL, BLSR, BASR, RANDOM, FILE_CONTAINS_EVALUATED, QUESTION,
                   MOD_IS_INSTALLED, GAME_IS, VARIABLE_IS_SET, IDS_OF_SYMBOL, STATE_WHICH_SAYS,
                   IS_AN_INT, FILE_MD5, FILE_EXISTS, FILE_IS_IN_COMPRESSED_BIF, FILE_EXISTS_IN_GAME,
                   FILE_SIZE, FILE_CONTAINS> {
    using variant::variant;
};

}  // namespace Pe

// The right-hand side of SPRINT, SNPRINT, OUTER_SPRINT and LOCAL_SPRINT: a
// translatable text, or a string value written with EVALUATE_BUFFER or $.
using tp_sprint_value = std::variant<Dlg::tlk_string, tp_pe_string>;

// The string value that is the text itself.
inline tp_pe_string literal(std::string text) {
    return Pe_str::Literal{std::move(text)};
}
// The value that reads the text (as a number, or as the variable it names).
inline tp_pe pe_literal(std::string text) {
    return Pe::String_value{literal(std::move(text))};
}

}  // namespace Tp
