/*
 * Turns actions, values and strings into text by visiting the variant inside each handle with a
 * functor that has an overload for each kind or group of kinds. A value's text is put together
 * from the inside out: pe_to_str visits with value_text, whose overloads call paren for an
 * operand, which comes back to pe_to_str, and pe_str_str for a string. Strings recurse into
 * strings alone. No state is kept and no value is evaluated, so the same tree gives the same text.
 * std::visit needs an overload for each alternative, so a new value or string kind without one
 * stops the build.
 */
#include "tp2/patch/printers.h"

#include <string>

namespace Tp {

namespace {

// Operators printed between their two parenthesised operands.
template <class T>
inline constexpr const char* infix_op = nullptr;
// The primary template is null, so a struct takes the infix form only through a specialisation in
// this table. A new binary operator with left and right needs one more entry; without it, or an
// overload of its own, value_text cannot be called with that struct and pe_to_str does not
// compile.
template <>
inline constexpr const char* infix_op<Pe::PLUS> = "+";
template <>
inline constexpr const char* infix_op<Pe::MINUS> = "-";
template <>
inline constexpr const char* infix_op<Pe::TIMES> = "*";
template <>
inline constexpr const char* infix_op<Pe::DIVIDE> = "/";
template <>
inline constexpr const char* infix_op<Pe::EQUALS> = "=";
template <>
inline constexpr const char* infix_op<Pe::AND> = "AND";
template <>
inline constexpr const char* infix_op<Pe::OR> = "OR";
template <>
inline constexpr const char* infix_op<Pe::GT> = ">";
template <>
inline constexpr const char* infix_op<Pe::GTE> = ">=";
template <>
inline constexpr const char* infix_op<Pe::LT> = "<";
template <>
inline constexpr const char* infix_op<Pe::LTE> = "<=";
template <>
inline constexpr const char* infix_op<Pe::BAND> = "BAND";
template <>
inline constexpr const char* infix_op<Pe::BOR> = "BOR";
template <>
inline constexpr const char* infix_op<Pe::BXOR> = "BXOR";
template <>
inline constexpr const char* infix_op<Pe::BLSL> = "BLSL";
template <>
inline constexpr const char* infix_op<Pe::BLSR> = "BLSR";
template <>
inline constexpr const char* infix_op<Pe::BASR> = "BASR";

// Texts are joined rather than formatted so that NUL bytes in them survive.
std::string paren(const tp_pe& v) {
    // pe_to_str leaves the outermost value bare, so the brackets come from here, one pair around
    // each operand even when it is a single number: NOT over 1 prints as "NOT (1)".
    return "(" + pe_to_str(v) + ")";
}

struct action_name {
    // The fallback for kinds without an overload below. An overload that is not a template wins
    // over this one for the same argument type, so adding one is enough to relabel a kind.
    template <class T>
    std::string operator()(const T&) const {
        return T::node_name;
    }
    std::string operator()(const Act::INLINED_FILE&) const { return "<<<<<<<<"; }
    std::string operator()(const Act::MAKE_BIFF&) const { return "BIFF"; }
    std::string operator()(const Act::OUTER_PATCH&) const { return "OUTER_INNER_PATCH"; }
    std::string operator()(const Act::OUTER_PATCH_SAVE&) const { return "OUTER_INNER_PATCH_SAVE"; }
    // Both EXTEND_ kinds have to give the identical text, because the timing report sums by label.
    std::string operator()(const Act::EXTEND_TOP&) const { return "EXTEND_*"; }
    std::string operator()(const Act::EXTEND_BOTTOM&) const { return "EXTEND_*"; }
    std::string operator()(const Act::AT_EXIT&) const { return "AT_*"; }
    std::string operator()(const Act::AT_INTERACTIVE_EXIT&) const { return "AT_*"; }
    std::string operator()(const Act::AT_UNINSTALL&) const { return "AT_*"; }
    std::string operator()(const Act::AT_INTERACTIVE_UNINSTALL&) const { return "AT_*"; }
    std::string operator()(const Act::AT_NOW&) const { return "AT_*"; }
    std::string operator()(const Act::AT_INTERACTIVE_NOW&) const { return "AT_*"; }
    std::string operator()(const Act::PRINT&) const { return "PATCH_PRINT"; }
    std::string operator()(const Act::ACTION_IF&) const { return "PATCH_IF"; }
};

struct string_text {
    std::string operator()(const Pe_str::Literal& s) const { return s.text; }
    std::string operator()(const Pe_str::EVALUATE_BUFFER& s) const {
        return "EVALUATE_BUFFER " + pe_str_str(s.inner);
    }
    // Each index is preceded by a space, the first one too: a name a with indices 1 and 2 gives
    // "$a( 1 2)", and no indices give "$a()". Whether the form is read or assigned to is not shown
    // here; the tree printer marks that itself.
    std::string operator()(const Pe_str::DOLLARS& s) const {
        std::string out = "$" + pe_str_str(s.name) + "(";
        for (const tp_pe_string& index : s.indices) {
            out += " " + pe_str_str(index);
        }
        return out + ")";
    }
};

struct value_text {
    // The constraint keeps this template away from structs that have no entry in infix_op, so
    // those are served by their own overloads below.
    template <class T>
    requires(infix_op<T> != nullptr) std::string operator()(const T& v) const {
        return paren(v.left) + " " + infix_op<T> + " " + paren(v.right);
    }
    std::string operator()(const Pe::One&) const { return "1"; }
    std::string operator()(const Pe::String_value& v) const { return pe_str_str(v.value); }
    std::string operator()(const Pe::STRING_COMPARE& v) const {
        // The two flags pick one of four keywords: equal false with ignore_case true gives
        // STRING_COMPARE_CASE. The chain starts from a std::string, which lets the plain literals
        // be appended with +.
        return pe_str_str(v.left) + " " + (v.equal ? "STRING_EQUAL" : "STRING_COMPARE") +
               (v.ignore_case ? "_CASE" : "") + " " + pe_str_str(v.right);
    }
    std::string operator()(const Pe::STRING_MATCHES_REGEXP& v) const {
        return pe_str_str(v.left) + " " +
               (v.matches ? "STRING_MATCHES_REGEXP" : "STRING_CONTAINS_REGEXP") + " " +
               pe_str_str(v.right);
    }
    std::string operator()(const Pe::NOT& v) const { return "NOT " + paren(v.operand); }
    std::string operator()(const Pe::BNOT& v) const { return "BNOT " + paren(v.operand); }
    std::string operator()(const Pe::TIMESTIMES& v) const {
        // The test is on the node's kind, not on its value. A divisor written as a String_value of
        // "1" is not Pe::One and prints in the longer form below.
        if (v.divisor.is<Pe::One>()) {
            return paren(v.base) + " ** " + paren(v.exponent);
        }
        // A fractional exponent shows both parts inside one more pair of brackets: base 2,
        // exponent 1 and divisor 3 give "(2) ** ((1) (3))".
        return paren(v.base) + " ** (" + paren(v.exponent) + " " + paren(v.divisor) + ")";
    }
    std::string operator()(const Pe::RANDOM& v) const {
        return "RANDOM(" + paren(v.low) + " " + paren(v.high) + ")";
    }
    std::string operator()(const Pe::FILE_CONTAINS_EVALUATED& v) const {
        return "FILE_CONTAINS_EVALUATED(" + pe_str_str(v.file) + " " + pe_str_str(v.regexp) + ")";
    }
    std::string operator()(const Pe::QUESTION& v) const {
        return paren(v.condition) + " ? " + paren(v.then_value) + " : " + paren(v.else_value);
    }
    std::string operator()(const Pe::MOD_IS_INSTALLED& v) const {
        // The file name and the component are plain data in the node rather than trees, so they
        // are appended directly, between tildes and after a #.
        return "MOD_IS_INSTALLED ~" + v.tp2_file + "~ #" + std::to_string(v.component);
    }
    std::string operator()(const Pe::GAME_IS& v) const { return "GAME_IS ~" + v.games + "~"; }
    std::string operator()(const Pe::VARIABLE_IS_SET& v) const {
        return "VARIABLE_IS_SET " + pe_str_str(v.variable);
    }
    std::string operator()(const Pe::IDS_OF_SYMBOL& v) const {
        return "IDS_OF_SYMBOL (" + v.ids_file + " " + v.symbol + ")";
    }
    // The text form does not show its text.
    std::string operator()(const Pe::STATE_WHICH_SAYS& v) const {
        // With a translation, its number and its file are shown; without one, "__" takes their
        // place. Both forms end with the dialogue file.
        if (v.translation) {
            return "STATE_WHICH_SAYS " + paren(v.translation->number) + " IN " +
                   v.translation->tra_file + " FROM " + v.dialogue_file;
        }
        return "STATE_WHICH_SAYS __ FROM " + v.dialogue_file;
    }
    std::string operator()(const Pe::IS_AN_INT& v) const {
        return "IS_AN_INT " + pe_str_str(v.variable);
    }
    // The digest is not shown.
    std::string operator()(const Pe::FILE_MD5& v) const { return "FILE_MD5 " + pe_str_str(v.file); }
    // The FILE_ kinds print what the tree holds; no file is opened or looked up for the text.
    std::string operator()(const Pe::FILE_EXISTS& v) const {
        return "FILE_EXISTS " + pe_str_str(v.file);
    }
    std::string operator()(const Pe::FILE_IS_IN_COMPRESSED_BIF& v) const {
        return "FILE_IS_IN_COMPRESSED_BIF " + pe_str_str(v.file);
    }
    std::string operator()(const Pe::FILE_EXISTS_IN_GAME& v) const {
        return "FILE_EXISTS_IN_GAME " + pe_str_str(v.file);
    }
    std::string operator()(const Pe::FILE_SIZE& v) const {
        return "FILE_SIZE " + pe_str_str(v.file) + " " + std::to_string(v.size);
    }
    std::string operator()(const Pe::FILE_CONTAINS& v) const {
        return "FILE_CONTAINS " + pe_str_str(v.file) + " " + pe_str_str(v.regexp);
    }
};

}  // namespace

std::string action_to_str(const tp_action& action) {
    // Only the kind is looked at, so two actions of one kind with different fields get the same
    // label.
    return std::visit(action_name{}, *action);
}

std::string pe_to_str(const tp_pe& value) {
    // The visitor calls this function again for nested operands, so the call depth follows the
    // depth of the tree.
    return std::visit(value_text{}, *value);
}

std::string pe_str_str(const tp_pe_string& value) {
    return std::visit(string_text{}, *value);
}

}  // namespace Tp
