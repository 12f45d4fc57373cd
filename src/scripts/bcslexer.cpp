/*
 * Reads compiled-script text one token per call of initial. Layout is skipped first, then the
 * character at the position picks a helper: punct, keyword, integer or one of the string readers.
 * Each helper finds the end of its lexeme and only then calls width or width_lines, which move the
 * buffer and its context past it. Nothing is kept here between calls; the lexbuf holds all the
 * state, so a call carries on where the last one stopped.
 */
#include "scripts/bcslexer.h"

#include <cstring>

#include "foundation/failure.h"

namespace Bcslexer {

namespace {

using Lexing::error_at_end;

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Wider than the set that can start a keyword, so a run such as SC2 or SC-1 is taken whole and
// refused as one word instead of being split into SC and a number.
inline bool is_word(char c) {
    return is_letter(c) || is_digit(c) || c == '_' || c == '#' || c == '-' || c == '.';
}

token punct(Util::lexbuf& lb, std::size_t p, token_kind kind) {
    width(lb, p, 1);
    token t;
    t.kind = kind;
    return t;
}

// The caller has checked that s[p] is a letter, so the scan starts one further on. width has to
// run before the table search, because both the comparison and the error message read lb.lexeme.
token keyword(Util::lexbuf& lb, std::size_t p) {
    const std::string& s = lb.text;
    std::size_t q = p + 1;
    while (q < s.size() && is_word(s[q])) {
        ++q;
    }
    width(lb, p, q - p);
    static const struct {
        const char* word;
        token_kind kind;
    } table[] = {
        {"SC", token_kind::SC}, {"CR", token_kind::CR}, {"CO", token_kind::CO},
        {"TR", token_kind::TR}, {"RS", token_kind::RS}, {"RE", token_kind::RE},
        {"AC", token_kind::AC}, {"OB", token_kind::OB},
    };
    for (const auto& k : table) {
        // The whole word must match, case included: "sc" and "SCX" both end in the error below.
        if (lb.lexeme == k.word) {
            token t;
            t.kind = k.kind;
            return t;
        }
    }
    Util::lex_error("invalid keyword [" + lb.lexeme + "]");
}

// Needs a digit at p, or a '-' with a digit after it, which initial checks; the digit range is
// therefore never empty. For "-12)" at p = 0, digits is 1 and q stops at 3, so the lexeme is three
// characters wide and convert gets the range 1 to 3 with the sign passed separately.
token integer(Util::lexbuf& lb, std::size_t p) {
    const std::string& s = lb.text;
    const bool negative = s[p] == '-';
    const std::size_t digits = negative ? p + 1 : p;
    std::size_t q = digits;
    while (q < s.size() && is_digit(s[q])) {
        ++q;
    }
    width(lb, p, q - p);
    token t;
    t.kind = token_kind::INTEGER;
    t.number = convert(s, digits, q, false, negative);
    return t;
}

token string_token(std::string text) {
    token t;
    t.kind = token_kind::STRING;
    t.text = std::move(text);
    return t;
}

}  // namespace

// The view points into lb.text, so it holds only while that text is left unchanged. With "ab" in
// quotes at p = 0, the closing quote is found at q = 3, the view is the 2 characters from index 1,
// and the buffer moves by 4. There is no escape character: the first d after p closes the text,
// and two in a row give an empty view.
bool delimited(Util::lexbuf& lb, std::size_t p, char d, std::string_view& out) {
    const std::string& s = lb.text;
    const void* end = std::memchr(s.data() + p + 1, d, s.size() - p - 1);
    // Leaving before width_lines keeps the buffer at p, so initial can report the opening
    // delimiter itself as the invalid character.
    if (end == nullptr) {
        return false;
    }
    const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(end) - s.data());
    out = std::string_view(s).substr(p + 1, q - p - 1);
    width_lines(lb, p, q + 1 - p);
    return true;
}

// compare shortens its range at the end of the text, so fewer than five remaining characters
// simply compare unequal; p itself must not lie beyond the end.
bool five_tildes_at(const std::string& s, std::size_t p) {
    return s.compare(p, 5, "~~~~~") == 0;
}

// Call only where five_tildes_at holds. The search starts at p + 5 so that the opening tildes
// cannot also serve as the closing ones; ten tildes in a row give an empty text.
std::string_view five_tilde_string(Util::lexbuf& lb, std::size_t p) {
    const std::string& s = lb.text;
    const std::size_t end = s.find("~~~~~", p + 5);
    if (end == std::string::npos) {
        // Lines inside the unterminated text still count, so the message
        // points at the end of the text.
        width_lines(lb, p, s.size() - p);
        error_at_end(lb, "unterminated ~~~~~ string");
    }
    const std::string_view text = std::string_view(s).substr(p + 5, end - p - 5);
    width_lines(lb, p, end + 5 - p);
    return text;
}

token initial(Util::lexbuf& lb) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    for (;;) {
        // At the end of the text the default token, whose kind is EOF_, is returned.
        if (!Lexing::skip_layout(lb)) {
            return token{};
        }
        const std::size_t p = lb.pos;
        const char c = s[p];
        switch (c) {
            case '/':
                // Comments have already been skipped as layout, so a slash still standing here
                // opens none.
                invalid_character(lb, p);
            case '(':
                return punct(lb, p, token_kind::LPAREN);
            case ')':
                return punct(lb, p, token_kind::RPAREN);
            case '[':
                return punct(lb, p, token_kind::LBRACKET);
            case ']':
                return punct(lb, p, token_kind::RBRACKET);
            case '.':
                return punct(lb, p, token_kind::PERIOD);
            case ',':
                return punct(lb, p, token_kind::COMMA);
            case '!':
                return punct(lb, p, token_kind::NOT);
            case '-':
                if (p + 1 < n && is_digit(s[p + 1])) {
                    return integer(lb, p);
                }
                invalid_character(lb, p);
            case '"':
            case '%': {
                std::string_view text;
                if (delimited(lb, p, c, text)) {
                    return string_token(std::string(text));
                }
                invalid_character(lb, p);
            }
            case '~': {
                // Five tildes must be tried before the single one: delimited would take the first
                // two tildes as an empty string and leave the other three to be read as something
                // else.
                if (five_tildes_at(s, p)) {
                    return string_token(std::string(five_tilde_string(lb, p)));
                }
                std::string_view text;
                if (delimited(lb, p, c, text)) {
                    return string_token(std::string(text));
                }
                invalid_character(lb, p);
            }
            default:
                if (is_digit(c)) {
                    return integer(lb, p);
                }
                if (is_letter(c)) {
                    return keyword(lb, p);
                }
                invalid_character(lb, p);
        }
    }
}

}  // namespace Bcslexer
