#include "tp2/language/tlexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#include "foundation/failure.h"

namespace Tlexer {

namespace {

using k = token_kind;

#define QUENK_TP2_NAME(kind) #kind,
#define QUENK_TP2_NO_NAME(word, kind)
constexpr const char* names[] = {
    "EOF", QUENK_TP2_TOKENS(QUENK_TP2_NAME, QUENK_TP2_NAME, QUENK_TP2_NO_NAME)};
#undef QUENK_TP2_NAME
#undef QUENK_TP2_NO_NAME
static_assert(std::size(names) == token_kind_count);

// Every keyword with its token, in the list's order: the names of their own
// tokens, and the aliases that stand for another.
struct keyword {
    const char* text;
    token_kind kind;
};
#define QUENK_TP2_NOT_SPELT(kind)
#define QUENK_TP2_OWN(kind) {#kind, k::kind},
#define QUENK_TP2_ALIAS(word, kind) {#word, k::kind},
constexpr keyword keywords[] = {
    QUENK_TP2_TOKENS(QUENK_TP2_NOT_SPELT, QUENK_TP2_OWN, QUENK_TP2_ALIAS)};
#undef QUENK_TP2_NOT_SPELT
#undef QUENK_TP2_OWN
#undef QUENK_TP2_ALIAS
static_assert(std::size(keywords) == keyword_count);

// The table keeps the first of two equal keywords, so a second would be lost.
constexpr bool keywords_distinct() {
    std::array<std::string_view, std::size(keywords)> texts{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = keywords[i].text;
    }
    std::sort(texts.begin(), texts.end());
    return std::adjacent_find(texts.begin(), texts.end()) == texts.end();
}
static_assert(keywords_distinct(), "a keyword is spelt twice in QUENK_TP2_TOKENS");

// Character classes: what may start a word, continue one, or occur in a
// keyword (so most lower-case words never reach the table).
constexpr std::uint8_t word_start = 1;
constexpr std::uint8_t word_part = 2;
constexpr std::uint8_t keyword_part = 4;

constexpr std::array<std::uint8_t, 256> classes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) {
        t[c] = word_start | word_part;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        t[c] = word_start | word_part | keyword_part;
    }
    for (int c = '0'; c <= '9'; ++c) {
        t[c] = word_start | word_part | keyword_part;
    }
    t['_'] = word_start | word_part | keyword_part;
    t['#'] = word_part;
    t['-'] = word_part;
    t['.'] = word_part;
    return t;
}();

inline std::uint8_t class_of(char c) {
    return classes[static_cast<unsigned char>(c)];
}
inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether len copies of c stand at q.
bool run_of(const std::string& s, std::size_t q, std::size_t len, char c) {
    if (len > s.size() - q) {
        return false;
    }
    for (std::size_t i = 0; i < len; ++i) {
        if (s[q + i] != c) {
            return false;
        }
    }
    return true;
}

// A token of the given width at from: the context's column moves over it.
void width(Util::lexbuf& lb, std::size_t from, std::size_t len) {
    lb.lexeme.assign(lb.text, from, len);
    Util::adj(lb);
}

// The n characters before end, each read as a token of its own (blanks, and
// the bodies of comments, long strings and inlined files): the column moves by
// n and the last one is the width.
void singles(Util::lexbuf& lb, std::size_t end, std::size_t n) {
    if (n == 0) {
        return;
    }
    Util::parse_context& c = Util::the_context();
    c.lb = &lb;
    c.col += static_cast<int>(n);
    c.delta = 1;
    lb.lexeme.assign(1, lb.text[end - 1]);
}

// At the end of the text the last token is empty.
[[noreturn]] void error_at_end(Util::lexbuf& lb, const char* message) {
    lb.pos = lb.text.size();
    lb.lexeme.clear();
    Util::lex_error(message);
}

// Inside a block comment, after its "/*"; comments nest.
void comment(Util::lexbuf& lb) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    std::size_t depth = 1;
    std::size_t q = lb.pos;
    std::size_t run = q;
    for (;;) {
        if (q >= n) {
            singles(lb, q, q - run);
            error_at_end(lb, "unterminated comment");
        }
        const char c = s[q];
        if ((c == '*' || c == '/') && q + 1 < n && s[q + 1] == (c == '*' ? '/' : '*')) {
            singles(lb, q, q - run);
            width(lb, q, 2);
            q += 2;
            run = q;
            if (c == '/') {
                ++depth;
            } else if (--depth == 0) {
                lb.pos = q;
                return;
            }
        } else if (c == '\n') {
            singles(lb, q, q - run);
            Util::newline();
            run = ++q;
        } else {
            ++q;
        }
    }
}

// After "//": up to and including the line feed, or to the end of the text.
void endline(Util::lexbuf& lb) {
    const std::string& s = lb.text;
    const std::size_t from = lb.pos;
    const void* lf = std::memchr(s.data() + from, '\n', s.size() - from);
    const std::size_t q = lf != nullptr ? static_cast<const char*>(lf) - s.data() : s.size();
    singles(lb, q, q - from);
    if (q < s.size()) {
        Util::newline();
        lb.pos = q + 1;
    } else {
        lb.pos = q;
    }
}

// The body of a long string or of an inlined file, up to its closing mark of
// len copies of close. Line feeds are kept; any other character too.
std::string body(Util::lexbuf& lb, char close, std::size_t len, const char* unterminated) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    std::string buf;
    std::size_t q = lb.pos;
    std::size_t run = q;
    for (;;) {
        if (q >= n) {
            singles(lb, q, q - run);
            error_at_end(lb, unterminated);
        }
        const char c = s[q];
        if (c == '\n') {
            buf.append(s, run, q + 1 - run);
            singles(lb, q, q - run);
            Util::newline();
            run = ++q;
        } else if (c == close && run_of(s, q, len, close)) {
            buf.append(s, run, q - run);
            singles(lb, q, q - run);
            width(lb, q, len);
            lb.pos = q + len;
            return buf;
        } else {
            ++q;
        }
    }
}

// A valued reference (#n, @n, !n) at p, when digits follow the sign; its
// number, which must be a 31-bit integer as the platform's reading allows.
bool reference(Util::lexbuf& lb, std::size_t p, token_kind kind, token& t) {
    const std::string& s = lb.text;
    std::size_t q = p + 1;
    const bool negative = q < s.size() && s[q] == '-';
    if (negative) {
        ++q;
    }
    const std::size_t digits = q;
    while (q < s.size() && is_digit(s[q])) {
        ++q;
    }
    if (q == digits) {
        return false;
    }
    width(lb, p, q - p);
    lb.pos = q;
    constexpr long long low = -(1LL << 30);
    constexpr long long high = (1LL << 30) - 1;
    long long v = 0;
    for (std::size_t i = digits; i < q; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > high + 1) {
            throw Util::Failure("int_of_string");
        }
    }
    v = negative ? -v : v;
    if (v < low || v > high) {
        throw Util::Failure("int_of_string");
    }
    t.kind = kind;
    t.number = static_cast<int>(v);
    return true;
}

[[noreturn]] void invalid_character(Util::lexbuf& lb, std::size_t p) {
    lb.lexeme.assign(1, lb.text[p]);
    lb.pos = p + 1;
    Util::lex_error("invalid character [" + lb.lexeme + "]");
}

// The header of an inlined file at p: eight less-than signs, spaces, the name
// and a line end (a lone carriage return does not end it). Sets the name and
// the header's end. A header that fails leaves the buffer's mark where the
// line's end was sought, so a line full of less-than signs costs linear time.
bool inlined_header(Util::lexbuf& lb, std::size_t p, std::string& name, std::size_t& end) {
    const std::string& s = lb.text;
    if (!run_of(s, p, 8, '<') || p + 8 <= lb.mark) {
        return false;
    }
    std::size_t q = p + 8;
    while (q < s.size() && s[q] == ' ') {
        ++q;
    }
    std::size_t e = q;
    while (e < s.size() && s[e] != '\n' && s[e] != '\r') {
        ++e;
    }
    std::size_t after = e;
    if (after < s.size() && s[after] == '\r') {
        ++after;
    }
    if (after >= s.size() || s[after] != '\n') {
        lb.mark = e;
        return false;
    }
    name.assign(s, q, e - q);
    end = after + 1;
    return true;
}

}  // namespace

const char* token_name(token_kind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(names) ? names[i] : "?";
}

const keyword_map& keyword_table() {
    static const keyword_map table = [] {
        keyword_map m(std::size(keywords));
        for (const keyword& w : keywords) {
            m.emplace(w.text, w.kind);
        }
        return m;
    }();
    return table;
}

void init() {
    keyword_table();
}

token initial(Util::lexbuf& lb) {
    const keyword_map& keywords = keyword_table();
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    token t;
    // A token of len characters at p that carries no value.
    auto punct = [&](std::size_t p, std::size_t len, token_kind kind) {
        width(lb, p, len);
        lb.pos = p + len;
        t.kind = kind;
        return t;
    };
    for (;;) {
        const std::size_t p = lb.pos;
        if (p >= n) {
            lb.lexeme.clear();
            t.kind = k::EOF_;
            return t;
        }
        const char c = s[p];
        const char c1 = p + 1 < n ? s[p + 1] : '\0';
        const char c2 = p + 2 < n ? s[p + 2] : '\0';
        switch (c) {
            case ' ':
            case '\f':
            case '\r': {
                std::size_t q = p + 1;
                while (q < n && (s[q] == ' ' || s[q] == '\f' || s[q] == '\r')) {
                    ++q;
                }
                singles(lb, q, q - p);
                lb.pos = q;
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
                if (c1 == '*' || c1 == '/') {
                    width(lb, p, 2);
                    lb.pos = p + 2;
                    if (c1 == '*') {
                        comment(lb);
                    } else {
                        endline(lb);
                    }
                    continue;
                }
                return c1 == '=' ? punct(p, 2, k::DIVIDE_EQUALS) : punct(p, 1, k::DIVIDE);
            case '(':
                return punct(p, 1, k::LPAREN);
            case ')':
                return punct(p, 1, k::RPAREN);
            case '?':
                return punct(p, 1, k::QUESTION);
            case '$':
                return punct(p, 1, k::DOLLARS);
            case ':':
                return punct(p, 1, k::COLON);
            case ';':
                return punct(p, 1, k::SEMICOLON);
            case '`':
                return punct(p, 1, k::BNOT);
            case '+':
                return c1 == '=' ? punct(p, 2, k::PLUS_EQUALS) : punct(p, 1, k::PLUS);
            case '-':
                return c1 == '=' ? punct(p, 2, k::MINUS_EQUALS) : punct(p, 1, k::MINUS);
            case '*':
                if (c1 == '*') {
                    return punct(p, 2, k::TIMESTIMES);
                }
                return c1 == '=' ? punct(p, 2, k::TIMES_EQUALS) : punct(p, 1, k::TIMES);
            case '=':
                return c1 == '=' ? punct(p, 2, k::EQUALSEQUALS) : punct(p, 1, k::EQUALS);
            case '>':
                if (c1 == '>') {
                    return c2 == '=' ? punct(p, 3, k::BLSR_EQUALS) : punct(p, 2, k::BLSR);
                }
                return c1 == '=' ? punct(p, 2, k::GTE) : punct(p, 1, k::GT);
            case '<': {
                std::size_t end = 0;
                if (c1 == '<' && inlined_header(lb, p, t.text, end)) {
                    width(lb, p, end - p);
                    Util::newline();
                    lb.pos = end;
                    t.contents = body(lb, '>', 8, "unterminated inlined file");
                    t.kind = k::INLINED_FILE;
                    return t;
                }
                if (c1 == '<') {
                    return c2 == '=' ? punct(p, 3, k::BLSL_EQUALS) : punct(p, 2, k::BLSL);
                }
                return c1 == '=' ? punct(p, 2, k::LTE) : punct(p, 1, k::LT);
            }
            case '^':
                if (c1 == '^') {
                    return c2 == '=' ? punct(p, 3, k::BXOR_EQUALS) : punct(p, 2, k::BXOR);
                }
                return punct(p, 1, k::STRING_CONCAT);
            case '&':
                if (c1 == '&') {
                    return punct(p, 2, k::AND);
                }
                return c1 == '=' ? punct(p, 2, k::AND_EQUALS) : punct(p, 1, k::BAND);
            case '|':
                if (c1 == '|') {
                    return punct(p, 2, k::OR);
                }
                return c1 == '=' ? punct(p, 2, k::OR_EQUALS) : punct(p, 1, k::BOR);
            case '!':
                if (reference(lb, p, k::FORCED_STRING_REF, t)) {
                    return t;
                }
                return c1 == '=' ? punct(p, 2, k::NOTEQUALS) : punct(p, 1, k::NOT);
            case '#':
                if (reference(lb, p, k::STRING_REF, t)) {
                    return t;
                }
                invalid_character(lb, p);
            case '@':
                if (reference(lb, p, k::TRANS_REF, t)) {
                    return t;
                }
                invalid_character(lb, p);
            case '~':
                if (run_of(s, p, 5, '~')) {
                    width(lb, p, 5);
                    lb.pos = p + 5;
                    t.text = body(lb, '~', 5, "unterminated ~~~~~ string");
                    t.kind = k::STRING;
                    return t;
                }
                [[fallthrough]];
            case '"':
            case '%':
            case '[': {
                const char close = c == '[' ? ']' : c;
                const std::size_t e = s.find(close, p + 1);
                if (e == std::string::npos) {
                    invalid_character(lb, p);
                }
                lb.lexeme.assign(s, p, e + 1 - p);
                Util::str_adj(lb);
                lb.pos = e + 1;
                t.text.assign(s, p + 1, e - p - 1);
                t.kind = c == '[' ? k::SOUND : k::STRING;
                return t;
            }
            default:
                break;
        }
        if ((class_of(c) & word_start) == 0) {
            invalid_character(lb, p);
        }
        std::size_t q = p + 1;
        std::uint8_t all = keyword_part;
        all &= class_of(c);
        while (q < n) {
            const std::uint8_t cl = class_of(s[q]);
            if ((cl & word_part) == 0) {
                break;
            }
            all &= cl;
            ++q;
        }
        width(lb, p, q - p);
        lb.pos = q;
        if (all != 0) {
            auto it = keywords.find(std::string_view(lb.lexeme));
            if (it != keywords.end()) {
                t.kind = it->second;
                return t;
            }
        }
        t.kind = k::STRING;
        t.text = lb.lexeme;
        return t;
    }
}

}  // namespace Tlexer
