#include "dialogues/dlexer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "foundation/failure.h"
#include "foundation/lexing.h"

namespace Dlexer {

namespace {

using Lexing::block_comment;
using Lexing::error_at_end;
using Lexing::invalid_character;
using Lexing::width;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool word_start(char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}
bool word_cont(char c) {
    return word_start(c) || c == '#' || c == '-' || c == '.';
}

const std::unordered_map<std::string, token_kind>& keywords() {
    static const std::unordered_map<std::string, token_kind> table = [] {
        std::unordered_map<std::string, token_kind> t(211);
#define QUENK_D_KEY(name) t.emplace(#name, token_kind::name);
        QUENK_D_KEYWORD_TOKENS(QUENK_D_KEY)
#undef QUENK_D_KEY
        const std::pair<const char*, token_kind> aliases[] = {
            {"A_S_T", token_kind::ADD_STATE_TRIGGER},
            {"A_T_T", token_kind::ADD_TRANS_TRIGGER},
            {"R_A_T", token_kind::REPLACE_ACTION_TEXT},
            {"R_A_T_P_R", token_kind::REPLACE_ACTION_TEXT_PROCESS_REGEXP},
            {"R_S_T", token_kind::REPLACE_STATE_TRIGGER},
            {"R_T_T", token_kind::REPLACE_TRIGGER_TEXT},
            {"I_C_T", token_kind::INTERJECT_COPY_TRANS},
            {"I_C_T2", token_kind::INTERJECT_COPY_TRANS2},
            {"I_C_T3", token_kind::INTERJECT_COPY_TRANS3},
            {"I_C_T4", token_kind::INTERJECT_COPY_TRANS4},
            {"CHAIN", token_kind::CHAIN3},
            {"EXTEND", token_kind::EXTEND_BOTTOM},
        };
        for (const auto& [key, kind] : aliases) {
            t.emplace(key, kind);
        }
        return t;
    }();
    return table;
}

// A token that may hold line breaks: the context as Util::str_adj leaves it
// after a fresh start (delta 0), counted a line at a time rather than a
// character at a time, since most of a D file is such texts.
void spanning(Util::lexbuf& lb, std::size_t from, std::size_t len) {
    lb.lexeme.assign(lb.text, from, len);
    Util::parse_context& c = Util::the_context();
    c.lb = &lb;
    const char* const begin = lb.lexeme.data();
    const char* const end = begin + len;
    const auto lines = std::count(begin, end, '\n');
    if (lines == 0) {
        c.col += static_cast<int>(len);
        c.delta = static_cast<int>(len);
    } else {
        const char* last = end;
        while (*--last != '\n') {
        }
        const auto after = static_cast<int>(end - last - 1);
        c.line += static_cast<int>(lines);
        c.col = 1 + after;
        c.delta = after;
    }
    lb.pos = from + len;
}

// #N, @N or !N at p; none without digits.
bool number(Util::lexbuf& lb, std::size_t p, token_kind kind, token& t) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    std::size_t q = p + 1;
    if (q < n && s[q] == '-') {
        ++q;
    }
    const std::size_t digits = q;
    while (q < n && is_digit(s[q])) {
        ++q;
    }
    if (q == digits) {
        return false;
    }
    width(lb, p, q - p);
    if (!Util::int_of_string_opt(lb.lexeme.substr(1), t.number)) {
        throw Util::Failure("int_of_string");
    }
    t.kind = kind;
    return true;
}

token string_token(std::string text) {
    token t;
    t.kind = token_kind::STRING;
    t.text = std::move(text);
    return t;
}

}  // namespace

token_kind keyword_or_string(const std::string& word) {
    // Every keyword is an upper-case letter, then upper-case letters, digits
    // and '_': most words of a D file (labels, numbers) are none, without
    // hashing.
    if (word.empty() || word[0] < 'A' || word[0] > 'Z') {
        return token_kind::STRING;
    }
    for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || is_digit(c) || c == '_')) {
            return token_kind::STRING;
        }
    }
    auto it = keywords().find(word);
    return it == keywords().end() ? token_kind::STRING : it->second;
}

token initial(Util::lexbuf& lb) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    for (;;) {
        if (!Lexing::skip_layout(lb)) {
            return token{};
        }
        const std::size_t p = lb.pos;
        const char c = s[p];
        token t;
        switch (c) {
            case '/':
                invalid_character(lb, p);
            case '~':
                if (s.compare(p, 5, "~~~~~") == 0) {
                    const std::size_t end = s.find("~~~~~", p + 5);
                    if (end == std::string::npos) {
                        error_at_end(lb, "unterminated ~~~~~ string");
                    }
                    spanning(lb, p, end + 5 - p);
                    return string_token(s.substr(p + 5, end - p - 5));
                }
                [[fallthrough]];
            case '"':
            case '%': {
                const void* close = std::memchr(s.data() + p + 1, c, n - p - 1);
                if (close == nullptr) {
                    invalid_character(lb, p);
                }
                const std::size_t q = static_cast<const char*>(close) - s.data();
                spanning(lb, p, q + 1 - p);
                return string_token(s.substr(p + 1, q - p - 1));
            }
            case '[': {
                const void* close = std::memchr(s.data() + p + 1, ']', n - p - 1);
                if (close == nullptr) {
                    invalid_character(lb, p);
                }
                const std::size_t q = static_cast<const char*>(close) - s.data();
                spanning(lb, p, q + 1 - p);
                t.kind = token_kind::SOUND;
                t.text = s.substr(p + 1, q - p - 1);
                return t;
            }
            case '#':
                if (number(lb, p, token_kind::STRING_REF, t)) {
                    return t;
                }
                invalid_character(lb, p);
            case '@':
                if (number(lb, p, token_kind::TRANS_REF, t)) {
                    return t;
                }
                invalid_character(lb, p);
            case '!':
                if (number(lb, p, token_kind::FORCED_STRING_REF, t)) {
                    return t;
                }
                invalid_character(lb, p);
            case '=':
                if (p + 1 < n && s[p + 1] == '=') {
                    width(lb, p, 2);
                    t.kind = token_kind::EQUALSEQUALS;
                    return t;
                }
                width(lb, p, 1);
                t.kind = token_kind::EQUALS;
                return t;
            case '+':
                width(lb, p, 1);
                t.kind = token_kind::PLUS;
                return t;
            case '^':
                width(lb, p, 1);
                t.kind = token_kind::STRING_CONCAT;
                return t;
            default:
                if (word_start(c)) {
                    std::size_t q = p + 1;
                    while (q < n && word_cont(s[q])) {
                        ++q;
                    }
                    width(lb, p, q - p);
                    t.kind = keyword_or_string(lb.lexeme);
                    if (t.kind == token_kind::STRING) {
                        t.text = lb.lexeme;
                    }
                    return t;
                }
                invalid_character(lb, p);
        }
    }
}

}  // namespace Dlexer
