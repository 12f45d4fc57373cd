#include "foundation/lexing.h"

#include "foundation/failure.h"

namespace Lexing {

void width(Util::lexbuf& lb, std::size_t from, std::size_t len) {
    lb.lexeme.assign(lb.text, from, len);
    Util::adj(lb);
    lb.pos = from + len;
}

void width_lines(Util::lexbuf& lb, std::size_t from, std::size_t len) {
    lb.lexeme.assign(lb.text, from, len);
    Util::str_adj(lb);
    lb.pos = from + len;
}

void error_at_end(Util::lexbuf& lb, const char* message) {
    lb.pos = lb.text.size();
    lb.lexeme.clear();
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

std::int32_t convert(const std::string& s, std::size_t from, std::size_t to, bool hex,
                     bool negative) {
    const std::uint64_t limit = hex ? 0xffffffffULL : negative ? 0x80000000ULL : 0x7fffffffULL;
    std::uint64_t v = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char c = s[i];
        const unsigned d = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
        v = v * (hex ? 16 : 10) + d;
        if (v > limit) {
            throw Util::Failure("int_of_string");
        }
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(negative ? 0 - v : v);
    return static_cast<std::int32_t>(bits);
}

}  // namespace Lexing
