/*
 * Splits IDS text into tokens for both IDS lexers. scan skips layout, looks at one character and
 * hands over to punct, integer or name, which measure the lexeme and call width to move the buffer
 * past it. Character tests share one table of bit flags, built at compile time, and the two lexers
 * differ only in the mask that name applies to it. The position lives in the lexbuf, so successive
 * calls continue through the text.
 */
#include "scripts/idslexer.h"

#include <array>

#include "foundation/failure.h"
#include "foundation/lexing.h"

namespace Idslexer {

namespace {

using Lexing::block_comment;
using Lexing::convert;
using Lexing::error_at_end;
using Lexing::invalid_character;
using Lexing::width;

// Each class has its own bit so that one table entry can hold several: 'a' is START, NAME and HEX
// (1 + 2 + 16 = 19), '7' is NAME, DIGIT and HEX (2 + 8 + 16 = 26).
enum : std::uint8_t {
    START = 1,  // may begin a name
    NAME = 2,   // may continue a name
    NAME2 = 4,  // may continue a name in the second lexer only
    DIGIT = 8,
    HEX = 16,
};

// Characters not set here stay 0 and belong to no class. Tab, line break and ':' are among them,
// which is why they end a name.
constexpr std::array<std::uint8_t, 256> make_classes() {
    std::array<std::uint8_t, 256> c{};
    for (int ch = 'a'; ch <= 'z'; ++ch) {
        c[ch] |= START | NAME;
        c[ch - 'a' + 'A'] |= START | NAME;
    }
    for (int ch = '0'; ch <= '9'; ++ch) {
        c[ch] |= NAME | DIGIT | HEX;
    }
    for (int ch = 'a'; ch <= 'f'; ++ch) {
        c[ch] |= HEX;
        c[ch - 'a' + 'A'] |= HEX;
    }
    c['_'] |= START | NAME;
    c['#'] |= START | NAME;
    // These get NAME without START: they may stand inside a name but cannot begin one.
    for (char ch : {' ', '!', '\'', '-', '.', '/'}) {
        c[static_cast<unsigned char>(ch)] |= NAME;
    }
    for (char ch : {'(', ')', ','}) {
        c[static_cast<unsigned char>(ch)] |= NAME2;
    }
    return c;
}

constexpr std::array<std::uint8_t, 256> classes = make_classes();

// The cast matters where char is signed: a byte above 127 would otherwise become a negative index.
inline bool is(char c, std::uint8_t bits) {
    return (classes[static_cast<unsigned char>(c)] & bits) != 0;
}

token integer(Util::lexbuf& lb, std::size_t p) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    token t;
    t.kind = token_kind::INTEGER;
    // A hexadecimal digit must follow "0x" for the prefix to count. "0x1F" is read whole, with
    // "1F" going to convert, while "0xg" gives the integer 0 and leaves "xg" to be read as a name.
    if (s[p] == '0' && p + 2 < n && s[p + 1] == 'x' && is(s[p + 2], HEX)) {
        std::size_t q = p + 2;
        while (q < n && is(s[q], HEX)) {
            ++q;
        }
        width(lb, p, q - p);
        t.number = convert(s, p + 2, q, true, false);
        return t;
    }
    const bool negative = s[p] == '-';
    const std::size_t digits = negative ? p + 1 : p;
    std::size_t q = digits;
    while (q < n && is(s[q], DIGIT)) {
        ++q;
    }
    width(lb, p, q - p);
    t.number = convert(s, digits, q, false, negative);
    return t;
}

// For "Foo (3)" the plain mask stops at the parenthesis, so 4 characters are consumed and the text
// is "Foo"; with parens_in_names all 7 are consumed and kept.
token name(Util::lexbuf& lb, std::size_t p, bool parens_in_names) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    const std::uint8_t cont = parens_in_names ? NAME | NAME2 : NAME;
    std::size_t q = p + 1;
    while (q < n && is(s[q], cont)) {
        ++q;
    }
    // The width includes the trailing spaces that the text drops, so the next token is looked for
    // after them.
    width(lb, p, q - p);
    std::size_t end = q;
    while (end > p && s[end - 1] == ' ') {
        --end;
    }
    token t;
    t.kind = token_kind::STRING;
    t.text.assign(s, p, end - p);
    return t;
}

token punct(Util::lexbuf& lb, std::size_t p, token_kind kind) {
    width(lb, p, 1);
    token t;
    t.kind = kind;
    return t;
}

}  // namespace

const char* token_name(token_kind kind) {
    switch (kind) {
        case token_kind::EOF_:
            return "EOF";
        case token_kind::LPAREN:
            return "LPAREN";
        case token_kind::RPAREN:
            return "RPAREN";
        case token_kind::COLON:
            return "COLON";
        case token_kind::STAR:
            return "STAR";
        case token_kind::COMMA:
            return "COMMA";
        case token_kind::INTEGER:
            return "INTEGER";
        case token_kind::STRING:
            return "STRING";
    }
    return "EOF";
}

token scan(Util::lexbuf& lb, bool parens_in_names) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    for (;;) {
        if (!Lexing::skip_layout(lb)) {
            return token{};
        }
        const std::size_t p = lb.pos;
        const char c = s[p];
        switch (c) {
            case '/':
                invalid_character(lb, p);
            case '(':
                // With parens_in_names too, a parenthesis or comma met here is a token of its own,
                // since name is entered only at a START character.
                return punct(lb, p, token_kind::LPAREN);
            case ')':
                return punct(lb, p, token_kind::RPAREN);
            case ':':
                return punct(lb, p, token_kind::COLON);
            case '*':
                return punct(lb, p, token_kind::STAR);
            case ',':
                return punct(lb, p, token_kind::COMMA);
            case '-':
                if (p + 1 < n && is(s[p + 1], DIGIT)) {
                    return integer(lb, p);
                }
                invalid_character(lb, p);
            default:
                // A number ends at the first character that is not a digit, so "3abc" is the
                // integer 3 followed by the name "abc".
                if (is(c, DIGIT)) {
                    return integer(lb, p);
                }
                if (is(c, START)) {
                    return name(lb, p, parens_in_names);
                }
                invalid_character(lb, p);
        }
    }
}

token initial(Util::lexbuf& lb) {
    return scan(lb, false);
}

}  // namespace Idslexer
