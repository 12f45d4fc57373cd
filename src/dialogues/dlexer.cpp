/*
 * Splits the text of a D file into tokens, one for each call of initial. A call skips layout,
 * picks the kind of token from the next character, finds where the token ends and counts its width
 * in the lexer buffer, from which the next call goes on. Words pass through keyword_or_string,
 * which turns away what cannot be a keyword and looks up the rest in a hash table built once.
 * Input that forms no token raises a failure instead of yielding a token.
 */
#include "dialogues/dlexer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/failure.h"
#include "foundation/lexing.h"

namespace Dlexer {

namespace {

using Lexing::block_comment;
using Lexing::error_at_end;
using Lexing::invalid_character;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// A digit may start a word, so a bare number such as 12 is a STRING, not a number token; those
// need a leading '#', '@' or '!'.
bool word_start(char c) {
    return is_letter(c) || is_digit(c) || c == '_';
}
// The three extra characters only continue a word: a-b.c is one word, while a '#' at the start
// leads to a string reference.
bool word_cont(char c) {
    return word_start(c) || c == '#' || c == '-' || c == '.';
}

// The keywords and their aliases in an open-addressing table of views: a
// word of a D file is looked up without hashing it into a std::string.
class keyword_table {
public:
    // An alias gets the kind of the full keyword, so the reader of the tokens cannot tell which
    // was written. The words are string literals, which is why the slots can hold views of them.
    keyword_table() {
#define QUENK_D_KEY(name) put(#name, token_kind::name);
        QUENK_D_KEYWORD_TOKENS(QUENK_D_KEY)
#undef QUENK_D_KEY
        put("A_S_T", token_kind::ADD_STATE_TRIGGER);
        put("A_T_T", token_kind::ADD_TRANS_TRIGGER);
        put("R_A_T", token_kind::REPLACE_ACTION_TEXT);
        put("R_A_T_P_R", token_kind::REPLACE_ACTION_TEXT_PROCESS_REGEXP);
        put("R_S_T", token_kind::REPLACE_STATE_TRIGGER);
        put("R_T_T", token_kind::REPLACE_TRIGGER_TEXT);
        put("I_C_T", token_kind::INTERJECT_COPY_TRANS);
        put("I_C_T2", token_kind::INTERJECT_COPY_TRANS2);
        put("I_C_T3", token_kind::INTERJECT_COPY_TRANS3);
        put("I_C_T4", token_kind::INTERJECT_COPY_TRANS4);
        put("CHAIN", token_kind::CHAIN3);
        put("EXTEND", token_kind::EXTEND_BOTTOM);
    }
    // The hash of a word is folded in as its letters are checked.
    static constexpr std::uint32_t hash_start = 2166136261u;
    // put and keyword_or_string must both fold through this step from hash_start, or a stored
    // keyword would not be found. The multiplication wraps, which is well defined for an unsigned
    // type.
    static std::uint32_t hash_step(std::uint32_t h, char c) {
        return (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    // h must be the hash of word. Probing starts at the same slot as in put and moves the same
    // way, so an empty slot proves that the word was not stored.
    token_kind find(std::string_view word, std::uint32_t h) const {
        for (std::size_t i = h % size;; i = (i + 1) % size) {
            const slot& s = slots_[i];
            if (s.word.empty()) {
                return token_kind::STRING;
            }
            if (s.word == word) {
                return s.kind;
            }
        }
    }

private:
    // Comfortably more than twice the 57 keywords, so probes stay short and
    // every search meets an empty slot.
    static constexpr std::size_t size = 256;
    // An empty word marks a free slot, so the empty word can be no keyword.
    struct slot {
        std::string_view word;
        token_kind kind = token_kind::STRING;
    };
    // On a collision the word goes into the next free slot, wrapping from the last to the first.
    // There is no test for a full table or for a word stored twice.
    void put(std::string_view word, token_kind kind) {
        std::uint32_t h = hash_start;
        for (char c : word) {
            h = hash_step(h, c);
        }
        std::size_t i = h % size;
        while (!slots_[i].word.empty()) {
            i = (i + 1) % size;
        }
        slots_[i] = slot{word, kind};
    }
    slot slots_[size];
};

// Built at the first call and shared by all later ones.
const keyword_table& keywords() {
    static const keyword_table table;
    return table;
}

// A token that may hold line breaks: the context as Util::str_adj leaves it
// after a fresh start (delta 0), counted a line at a time rather than a
// character at a time, since most of a D file is such texts.
void spanning(Util::lexbuf& lb, std::size_t from, std::size_t len) {
    Util::the_context().delta = 0;
    Lexing::width_lines(lb, from, len);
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
    // Returns before the width is counted, so the buffer has not moved and the caller can report
    // the character at p.
    if (q == digits) {
        return false;
    }
    Lexing::width_in_place(lb, p, q - p);
    // Digits that cannot be converted are a failure, not a false: the token had the right form.
    if (!Util::int_of_string_opt(s.substr(p + 1, q - p - 1), t.number)) {
        throw Util::Failure("int_of_string");
    }
    t.kind = kind;
    return true;
}

token string_token(std::string_view text) {
    token t;
    t.kind = token_kind::STRING;
    t.text = text;
    return t;
}

}  // namespace

// Case matters: BEGIN can be a keyword, begin is a STRING. The hash grows during the check of the
// letters, so find needs no second pass over the word.
token_kind keyword_or_string(std::string_view word) {
    // Every keyword is an upper-case letter, then upper-case letters, digits
    // and '_': most words of a D file (labels, numbers) are none, without
    // hashing.
    if (word.empty() || word[0] < 'A' || word[0] > 'Z') {
        return token_kind::STRING;
    }
    std::uint32_t h = keyword_table::hash_start;
    for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || is_digit(c) || c == '_')) {
            return token_kind::STRING;
        }
        h = keyword_table::hash_step(h, c);
    }
    return keywords().find(word, h);
}

token initial(Util::lexbuf& lb) {
    const std::string& s = lb.text;
    const std::size_t n = s.size();
    for (;;) {
        // The end of the input gives a default token.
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
                // This test must come before the single '~', which would otherwise read the first
                // two as an empty string. Near the end of the text compare sees fewer than five
                // characters and reports a difference, so no length check is needed. In
                // ~~~~~a~b~~~~~ the text is a~b and the width 13.
                if (s.compare(p, 5, "~~~~~") == 0) {
                    const std::size_t end = s.find("~~~~~", p + 5);
                    if (end == std::string::npos) {
                        error_at_end(lb, "unterminated ~~~~~ string");
                    }
                    spanning(lb, p, end + 5 - p);
                    return string_token(std::string_view(s).substr(p + 5, end - p - 5));
                }
                [[fallthrough]];
            case '"':
            case '%': {
                // The text ends at the next character equal to its opener. It may hold line breaks
                // and the other two delimiters, but not its own, as there is no escape.
                const void* close = std::memchr(s.data() + p + 1, c, n - p - 1);
                if (close == nullptr) {
                    // An unclosed text is reported at its opening character, not at the end of the
                    // input.
                    invalid_character(lb, p);
                }
                const std::size_t q = static_cast<const char*>(close) - s.data();
                spanning(lb, p, q + 1 - p);
                return string_token(std::string_view(s).substr(p + 1, q - p - 1));
            }
            case '[': {
                const void* close = std::memchr(s.data() + p + 1, ']', n - p - 1);
                if (close == nullptr) {
                    invalid_character(lb, p);
                }
                const std::size_t q = static_cast<const char*>(close) - s.data();
                // The width includes both brackets; the token's text leaves them out.
                spanning(lb, p, q + 1 - p);
                t.kind = token_kind::SOUND;
                t.text = std::string_view(s).substr(p + 1, q - p - 1);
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
                // The longer token is tried first, otherwise "==" would come out as two EQUALS.
                if (p + 1 < n && s[p + 1] == '=') {
                    Lexing::width_in_place(lb, p, 2);
                    t.kind = token_kind::EQUALSEQUALS;
                    return t;
                }
                Lexing::width_in_place(lb, p, 1);
                t.kind = token_kind::EQUALS;
                return t;
            case '+':
                Lexing::width_in_place(lb, p, 1);
                t.kind = token_kind::PLUS;
                return t;
            case '^':
                Lexing::width_in_place(lb, p, 1);
                t.kind = token_kind::STRING_CONCAT;
                return t;
            default:
                if (word_start(c)) {
                    std::size_t q = p + 1;
                    // Takes the longest run, so a keyword directly followed by '-' or '.' and more
                    // letters is one ordinary word.
                    while (q < n && word_cont(s[q])) {
                        ++q;
                    }
                    Lexing::width_in_place(lb, p, q - p);
                    const std::string_view word = std::string_view(s).substr(p, q - p);
                    t.kind = keyword_or_string(word);
                    // A keyword is known by its kind alone; its text stays unset.
                    if (t.kind == token_kind::STRING) {
                        t.text = word;
                    }
                    return t;
                }
                invalid_character(lb, p);
        }
    }
}

}  // namespace Dlexer
