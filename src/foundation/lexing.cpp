/*
 * Moves lb.pos and the parse context over the text in step, so that a lexer's messages name the
 * right line and column. skip_layout loops from lb.pos, passing blanks and comments to the other
 * functions until a token may start there. The token's text then takes one of two forms: a copy in
 * lb.lexeme with near_from set to npos, or a start position in near_from with the text left in
 * place.
 */
#include "foundation/lexing.h"

#include <algorithm>
#include <cstring>

#include "foundation/failure.h"

namespace Lexing {

// lexeme is filled before Util::adj, which is handed nothing but lb to learn the token from.
void width(Util::lexbuf& lb, std::size_t from, std::size_t len) {
    lb.lexeme.assign(lb.text, from, len);
    lb.near_from = std::string::npos;
    Util::adj(lb);
    lb.pos = from + len;
}

// As Util::str_adj moves the context over the token, counted a line at a
// time; the token stays in the text, its near text cut only when printed.
void width_lines(Util::lexbuf& lb, std::size_t from, std::size_t len) {
    lb.near_from = from;
    Util::parse_context& c = Util::the_context();
    c.lb = &lb;
    const char* const begin = lb.text.data() + from;
    const char* const end = begin + len;
    const void* first = std::memchr(begin, '\n', len);
    if (first == nullptr) {
        c.col += static_cast<int>(len);
        c.delta += static_cast<int>(len);
    } else {
        // Counting starts at the first line feed found, since the bytes before it hold none.
        const auto lines = std::count(static_cast<const char*>(first), end, '\n');
        const char* last = end;
        // No bounds test is needed: this branch runs only when the token holds a line feed.
        while (*--last != '\n') {
        }
        // For "ab\ncd" last stands at 2 and end at 5, so after is 2: the line goes up by 1, col
        // becomes 3 and delta 2.
        const auto after = static_cast<int>(end - last - 1);
        c.line += static_cast<int>(lines);
        c.col = 1 + after;
        c.delta = after;
    }
    lb.pos = from + len;
}

void error_at_end(Util::lexbuf& lb, const char* message) {
    lb.pos = lb.text.size();
    lb.lexeme.clear();
    lb.near_from = std::string::npos;
    Util::lex_error(message);
}

void invalid_character(Util::lexbuf& lb, std::size_t p) {
    width(lb, p, 1);
    Util::lex_error("invalid character [" + lb.lexeme + "]");
}

void block_comment(Util::lexbuf& lb, std::size_t p) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    std::size_t depth = 1;
    std::size_t run = p;  // where the current line of the comment began
    std::size_t q = p + 2;
    while (depth > 0) {
        if (q >= n) {
            error_at_end(lb, "unterminated comment");
        }
        const char c = s[q];
        if (c == '\n') {
            Util::newline();
            run = ++q;
        } else if (c == '/' && q + 1 < n && s[q + 1] == '*') {
            ++depth;
            q += 2;
        } else if (c == '*' && q + 1 < n && s[q + 1] == '/') {
            --depth;
            q += 2;
        } else {
            ++q;
        }
    }
    width(lb, run, q - run);
}

bool line_comment(Util::lexbuf& lb, std::size_t p) {
    const std::string& s = lb.text;
    const void* lf = std::memchr(s.data() + p, '\n', s.size() - p);
    if (lf == nullptr) {
        lb.pos = s.size();
        lb.lexeme.clear();
        lb.near_from = std::string::npos;
        return false;
    }
    const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(lf) - s.data());
    width(lb, p, q - p);
    Util::newline();
    // width left lb.pos on the line feed; this steps over it.
    lb.pos = q + 1;
    return true;
}

bool skip_layout(Util::lexbuf& lb) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    for (;;) {
        const std::size_t p = lb.pos;
        if (p >= n) {
            lb.lexeme.clear();
            lb.near_from = std::string::npos;
            return false;
        }
        switch (s[p]) {
            case ' ':
            case '\f':
            case '\r': {
                std::size_t q = p + 1;
                // Tabs stay out of the run because Util::tab moves the context for them.
                while (q < n && (s[q] == ' ' || s[q] == '\f' || s[q] == '\r')) {
                    ++q;
                }
                width_in_place(lb, p, q - p);
                continue;
            }
            case '\t':
                Util::tab();
                lb.pos = p + 1;
                continue;
            case '\n':
                Util::newline();
                lb.pos = p + 1;
                continue;
            case '/':
                if (p + 1 < n && s[p + 1] == '/') {
                    if (!line_comment(lb, p)) {
                        return false;
                    }
                    continue;
                }
                if (p + 1 < n && s[p + 1] == '*') {
                    block_comment(lb, p);
                    continue;
                }
                return true;
            default:
                return true;
        }
    }
}

std::int32_t convert(const std::string& s, std::size_t from, std::size_t to, bool hex,
                     bool negative) {
    const std::uint64_t limit = hex ? 0xffffffffULL : negative ? 0x80000000ULL : 0x7fffffffULL;
    std::uint64_t v = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char c = s[i];
        // Setting bit 0x20 folds upper case to lower: 'F' becomes 'f', which gives 15.
        const unsigned d = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
        v = v * (hex ? 16 : 10) + d;
        // Testing after every digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit value cannot wrap on long input.
        if (v > limit) {
            throw Util::Failure("int_of_string");
        }
    }
    // Negating while unsigned lets 0x80000000 become -2^31 without signed overflow; hexadecimal
    // ffffffff comes out as -1.
    const std::uint32_t bits = static_cast<std::uint32_t>(negative ? 0 - v : v);
    return static_cast<std::int32_t>(bits);
}

}  // namespace Lexing
