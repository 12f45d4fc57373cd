/*
 * Splits BAF source into tokens, one for each call of initial, which branches on the character at
 * lb.pos. Blanks and comments keep it looping until a token, the end of the text or a failure
 * comes. The helpers for names and numbers find where the token stops, move the buffer past it,
 * and return its kind with a view into the text or a number. Nothing is kept between calls except
 * in the buffer and the parse context, and a token's view holds only while the buffer's text is
 * unchanged.
 */
#include "scripts/baflexer.h"

#include <string_view>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "scripts/bcslexer.h"

namespace Baflexer {

namespace {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The characters that continue a name: letters, digits and "_#!-".
struct name_chars {
    bool table[256] = {};
    // Filled at compile time, so testing a character of a name is a single lookup.
    constexpr name_chars() {
        for (int c = 0; c < 256; ++c) {
            table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '#' || c == '!' || c == '-';
        }
    }
};
constexpr name_chars name_table;

inline bool is_name(char c) {
    // Where char is signed, a byte above 127 would index before the table without the cast. Such
    // bytes are not name characters.
    return name_table.table[static_cast<unsigned char>(c)];
}

// Whether the name upper-cased is the upper-case word.
bool upper_equals(std::string_view name, std::string_view word) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != word[i]) {
            return false;
        }
    }
    return true;
}

// Meant for the six keyword kinds alone; any other kind would come out as ACTIONOVERRIDE.
std::string_view keyword_of(token_kind kind) {
    switch (kind) {
        case token_kind::IF:
            return "IF";
        case token_kind::END:
            return "END";
        case token_kind::THEN:
            return "THEN";
        case token_kind::ANYONE:
            return "ANYONE";
        case token_kind::RESPONSE:
            return "RESPONSE";
        default:
            return "ACTIONOVERRIDE";
    }
}

// The blanks in [p, q): the context as that many one-character tokens leave
// it, the last of them the near text.
void blanks(Util::lexbuf& lb, std::size_t p, std::size_t q) {
    lb.near_from = q - 1;
    Util::parse_context& c = Util::the_context();
    c.lb = &lb;
    c.col += static_cast<int>(q - p);
    c.delta = 1;
    lb.pos = q;
}

token make(token_kind kind) {
    token t;
    t.kind = kind;
    return t;
}

token punct(Util::lexbuf& lb, std::size_t p, token_kind kind) {
    Lexing::width_in_place(lb, p, 1);
    return make(kind);
}

// Whether the character at p and a '!' after it make one NOT token.
bool bang_after(const std::string& s, std::size_t p) {
    return p + 1 < s.size() && s[p + 1] == '!';
}

token bang_pair(Util::lexbuf& lb, std::size_t p) {
    Lexing::width_in_place(lb, p, 2);
    return make(token_kind::NOT);
}

// When the character at p starts no token, a '!' after it still makes NOT.
token bang_pair_or_invalid(Util::lexbuf& lb, std::size_t p) {
    if (bang_after(lb.text, p)) {
        return bang_pair(lb, p);
    }
    Bcslexer::invalid_character(lb, p);
}

// The caller has already accepted the character at p, so the scan starts after it. As '!' and '-'
// continue a name, "a-b!c" is one SYMBOL.
token name(Util::lexbuf& lb, std::size_t p) {
    const std::string& s = lb.text;
    std::size_t q = p + 1;
    while (q < s.size() && is_name(s[q])) {
        ++q;
    }
    Lexing::width_in_place(lb, p, q - p);
    // A name is letters, digits and "_#!-" only, so ASCII upper-casing is
    // the whole of the comparison, and most names fail it on their length.
    const std::string_view word = std::string_view(s).substr(p, q - p);
    token_kind kind = token_kind::SYMBOL;
    // The length leaves at most one keyword to compare with: "if" becomes IF, while "or" has the
    // same length, fails the comparison and stays a SYMBOL.
    switch (word.size()) {
        case 2:
            kind = token_kind::IF;
            break;
        case 3:
            kind = token_kind::END;
            break;
        case 4:
            kind = token_kind::THEN;
            break;
        case 6:
            kind = token_kind::ANYONE;
            break;
        case 8:
            kind = token_kind::RESPONSE;
            break;
        case 14:
            kind = token_kind::ACTIONOVERRIDE;
            break;
        default:
            break;
    }
    if (kind != token_kind::SYMBOL && upper_equals(word, keyword_of(kind))) {
        return make(kind);
    }
    token t;
    t.kind = token_kind::SYMBOL;
    t.text = std::string_view(s).substr(p, q - p);
    return t;
}

// An optional '-', then decimal digits, or "0x" and decimal digits read as
// hexadecimal.
token integer(Util::lexbuf& lb, std::size_t p) {
    const std::string& s = lb.text;
    const bool negative = s[p] == '-';
    std::size_t digits = negative ? p + 1 : p;
    bool hex = false;
    // The prefix counts only when a decimal digit follows it. "0x1F" gives an INTEGER from the
    // digit 1 and then the SYMBOL F; "0xFF" gives 0 and then the SYMBOL xFF.
    if (s[digits] == '0' && digits + 2 < s.size() && s[digits + 1] == 'x' &&
        is_digit(s[digits + 2])) {
        hex = true;
        digits += 2;
    }
    std::size_t q = digits;
    while (q < s.size() && is_digit(s[q])) {
        ++q;
    }
    // The width takes in the sign and prefix, but convert gets the digits alone: "-0x10" is 5
    // wide, and "10" is converted with hex and negative set.
    Lexing::width_in_place(lb, p, q - p);
    token t;
    t.kind = token_kind::INTEGER;
    t.number = Bcslexer::convert(s, digits, q, hex, negative);
    return t;
}

// '#', any blanks and tabs, decimal digits; false when no digit follows.
bool hash_number(Util::lexbuf& lb, std::size_t p, token& t) {
    const std::string& s = lb.text;
    std::size_t digits = p + 1;
    while (digits < s.size() && (s[digits] == ' ' || s[digits] == '\t')) {
        ++digits;
    }
    // Returns before the buffer is touched, so the caller can still report the '#' at p.
    if (digits >= s.size() || !is_digit(s[digits])) {
        return false;
    }
    std::size_t q = digits;
    while (q < s.size() && is_digit(s[q])) {
        ++q;
    }
    // The blanks belong to the token: "# 12" is 4 wide and gives 12. Neither a sign nor "0x" is
    // read here.
    Lexing::width_in_place(lb, p, q - p);
    t.kind = token_kind::INTEGER;
    t.number = Bcslexer::convert(s, digits, q, false, false);
    return true;
}

token text_token(token_kind kind, std::string_view text) {
    token t;
    t.kind = kind;
    t.text = text;
    return t;
}

}  // namespace

token initial(Util::lexbuf& lb) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    for (;;) {
        // Every branch that continues must have moved lb.pos on, or the loop would meet the same
        // character again without end.
        const std::size_t p = lb.pos;
        if (p >= n) {
            // The position is left alone, so a further call lands here again and gives EOF once
            // more.
            lb.lexeme.clear();
            lb.near_from = std::string::npos;
            return token{};
        }
        const char c = s[p];
        switch (c) {
            case ' ':
            case '\f':
            case '\r': {
                // The whole run at once, up to a blank that a '!' follows.
                std::size_t q = p;
                // In "  !See" the first pass skips one blank and stops at the second, which has
                // the '!' after it. The next pass then finds q equal to p and returns NOT for the
                // blank and the '!' together.
                while (q < n && (s[q] == ' ' || s[q] == '\f' || s[q] == '\r') &&
                       !bang_after(s, q)) {
                    ++q;
                }
                if (q > p) {
                    blanks(lb, p, q);
                    continue;
                }
                return bang_pair(lb, p);
            }
            case '\t':
                // Tested before tab(), which would otherwise move the context for a character that
                // belongs to the NOT. Tabs and line feeds stay out of the run of blanks because
                // each has its own way of moving the context.
                if (bang_after(s, p)) {
                    return bang_pair(lb, p);
                }
                Util::tab();
                lb.pos = p + 1;
                continue;
            case '\n':
                if (bang_after(s, p)) {
                    return bang_pair(lb, p);
                }
                Util::newline();
                lb.pos = p + 1;
                continue;
            case '/':
                if (p + 1 < n && s[p + 1] == '/') {
                    // A false result ends the input: the default token is EOF.
                    if (!Bcslexer::line_comment(lb, p)) {
                        return token{};
                    }
                    continue;
                }
                if (p + 1 < n && s[p + 1] == '*') {
                    Bcslexer::block_comment(lb, p);
                    continue;
                }
                return bang_pair_or_invalid(lb, p);
            // Parentheses are not paired with a '!' after them, so "(!" stays LPAREN and then NOT.
            // Paired, the parenthesis would be lost to the grammar.
            case '(':
                return punct(lb, p, token_kind::LPAREN);
            case ')':
                return punct(lb, p, token_kind::RPAREN);
            case '[':
            case ']':
            case '.':
            case ',':
                if (bang_after(s, p)) {
                    return bang_pair(lb, p);
                }
                return punct(lb, p,
                             c == '['   ? token_kind::LBRACKET
                             : c == ']' ? token_kind::RBRACKET
                             : c == '.' ? token_kind::PERIOD
                                        : token_kind::COMMA);
            // There is no look ahead here, so "!!" is two NOT tokens.
            case '!':
                return punct(lb, p, token_kind::NOT);
            case '@': {
                if (p + 1 < n && is_digit(s[p + 1])) {
                    std::size_t q = p + 1;
                    while (q < n && is_digit(s[q])) {
                        ++q;
                    }
                    // The width includes the '@', while convert starts after it: "@12" is 3 wide
                    // and gives 12.
                    Lexing::width_in_place(lb, p, q - p);
                    token t;
                    t.kind = token_kind::TRANS_REF;
                    t.number = Bcslexer::convert(s, p + 1, q, false, false);
                    return t;
                }
                return bang_pair_or_invalid(lb, p);
            }
            case '"': {
                std::string_view text;
                // On false no string was read, and the quote is then judged as a single character.
                if (Bcslexer::delimited(lb, p, c, text)) {
                    return text_token(token_kind::STRING, text);
                }
                return bang_pair_or_invalid(lb, p);
            }
            case '%': {
                std::string_view text;
                if (Bcslexer::delimited(lb, p, c, text)) {
                    // The same kind as for ~text~, so the parser cannot tell the two delimiters
                    // apart.
                    return text_token(token_kind::TILDE_STRING, text);
                }
                return bang_pair_or_invalid(lb, p);
            }
            case '~': {
                // Tried before the single '~', which is also how the longer quote begins. Its text
                // comes out as a STRING, not a TILDE_STRING.
                if (Bcslexer::five_tildes_at(s, p)) {
                    return text_token(token_kind::STRING, Bcslexer::five_tilde_string(lb, p));
                }
                std::string_view text;
                if (Bcslexer::delimited(lb, p, c, text)) {
                    return text_token(token_kind::TILDE_STRING, text);
                }
                return bang_pair_or_invalid(lb, p);
            }
            case '#': {
                // Names go first, so "#-5" and "#!a" are SYMBOLs and a '#' never joins a '!' into
                // NOT. "#5a" goes on to hash_number and gives 5, then the SYMBOL a.
                if (p + 1 < n && (is_letter(s[p + 1]) || s[p + 1] == '_' || s[p + 1] == '!' ||
                                  s[p + 1] == '-')) {
                    return name(lb, p);
                }
                token t;
                if (hash_number(lb, p, t)) {
                    return t;
                }
                Bcslexer::invalid_character(lb, p);
            }
            case '-':
                // A '-' starts a number only directly before a digit: "- 5" is refused, and so is
                // "-!", which is not read as NOT. Here too invalid_character must not return, or
                // control would run on into the default case.
                if (p + 1 < n && is_digit(s[p + 1])) {
                    return integer(lb, p);
                }
                Bcslexer::invalid_character(lb, p);
            default:
                if (is_digit(c)) {
                    return integer(lb, p);
                }
                // Bytes outside ASCII are neither digits nor letters here, so outside quotes and
                // comments they are refused unless a '!' follows.
                if (is_letter(c) || c == '_') {
                    return name(lb, p);
                }
                return bang_pair_or_invalid(lb, p);
        }
    }
}

}  // namespace Baflexer
