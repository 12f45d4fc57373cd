#include "tp2/language/tlexer.h"

#include <array>
#include <cstring>
#include <iterator>

#include "foundation/failure.h"

namespace Tlexer {

namespace {

using k = token_kind;

// Keep in sync with token_kind.
// clang-format off
constexpr const char* names[] = {
    "EOF", "STRING", "SOUND", "INLINED_FILE", "STRING_REF", "TRANS_REF", "FORCED_STRING_REF",
    "LPAREN", "RPAREN", "QUESTION", "DOLLARS", "COLON", "SEMICOLON", "PLUS", "MINUS", "TIMES",
    "TIMESTIMES", "DIVIDE", "EQUALS", "GT", "LT", "STRING_CONCAT", "PLUS_EQUALS", "MINUS_EQUALS",
    "TIMES_EQUALS", "DIVIDE_EQUALS", "OR_EQUALS", "AND_EQUALS", "BLSL_EQUALS", "BLSR_EQUALS",
    "BXOR_EQUALS", "NOT", "BAND", "BOR", "BXOR", "AND", "OR", "BLSL", "BLSR", "BNOT", "GTE", "LTE",
    "EQUALSEQUALS", "NOTEQUALS", "ACTION_BASH_FOR", "ACTION_FOR_EACH", "ACTION_IF",
    "ACTION_READLN", "ADD_CRE_ITEM", "ADD_KIT", "ADD_KNOWN_SPELL", "ADD_MAP_NOTE",
    "ADD_MEMORIZED_SPELL", "ADD_MUSIC", "ADD_PROJECTILE", "ADD_SPELL", "ADD_STORE_ITEM", "AFTER",
    "ALLOW_MISSING", "ALWAYS", "APPEND", "APPEND_COL", "APPEND_FILE", "APPEND_FILE_EVALUATE",
    "APPEND_OUTER", "APPLY_BCS_PATCH", "APPLY_BCS_PATCH_OR_COPY", "ASK_EVERY_COMPONENT", "AT_EXIT",
    "AT_INTERACTIVE_EXIT", "AT_INTERACTIVE_NOW", "AT_INTERACTIVE_UNINSTALL", "AT_NOW",
    "AT_UNINSTALL", "AUTHOR", "AUTO_TRA", "BACKUP", "BASR", "BEFORE", "BEGIN", "BIFF",
    "BUT_ONLY_IF_IT_CHANGES", "CASE_INSENSITIVE", "CASE_SENSITIVE", "CLEAR_IDS_MAP",
    "CLEAR_MEMORY", "COMPILE", "COMPILE_BAF_TO_BCS", "COMPILE_D_TO_DLG", "COPY",
    "COPY_ALL_GAM_FILES", "COPY_EXISTING", "COPY_EXISTING_REGEXP", "COPY_LARGE", "COPY_RANDOM",
    "COUNT_2DA_COLS", "COUNT_2DA_ROWS", "COUNT_REGEXP_INSTANCES", "DECOMPILE_BCS_TO_BAF",
    "DECOMPILE_DLG_TO_D", "DEFINE_ACTION_MACRO", "DEFINE_PATCH_MACRO", "DELETE_BYTES",
    "DEPRECATED", "DESCRIBE_ITEM", "DESIGNATED", "ELSE", "END", "EQUIP", "EVALUATE_BUFFER",
    "EVALUATE_REGEXP", "EXACT_MATCH", "EXTEND_BOTTOM", "EXTEND_BOTTOM_REGEXP", "EXTEND_TOP",
    "EXTEND_TOP_REGEXP", "FAIL", "FILE_CONTAINS", "FILE_CONTAINS_EVALUATED", "FILE_EXISTS",
    "FILE_EXISTS_IN_GAME", "FILE_IS_IN_COMPRESSED_BIF", "FILE_MD5", "FILE_SIZE", "FIRST", "FOR",
    "FORBID_COMPONENT", "FORBID_FILE", "FORCED_SUBCOMPONENT", "FROM", "GAME_IS", "GET_STRREF",
    "GLOB", "GROUP", "IDS_OF_SYMBOL", "IF", "IF_EVAL", "IF_FILE_EXISTS", "IF_SIZE_IS", "IN",
    "INCLUDE", "INNER_ACTION", "INNER_PATCH", "INNER_PATCH_FILE", "INNER_PATCH_SAVE",
    "INSERT_2DA_ROW", "INSERT_BYTES", "INSERT_FILE", "INSTALL_BY_DEFAULT", "IS_AN_INT", "LANGUAGE",
    "LAST", "LAUNCH_ACTION_MACRO", "LAUNCH_PATCH_MACRO", "LOAD", "LOAD_TRA", "LOCAL_SET",
    "LOCAL_SPRINT", "LOCAL_TEXT_SPRINT", "MENU_STYLE", "MKDIR", "MODDER", "MOD_IS_INSTALLED",
    "NO_IF_EVAL_BUG", "NO_LOG_RECORD", "OUTER_FOR", "OUTER_PATCH", "OUTER_PATCH_SAVE", "OUTER_SET",
    "OUTER_SPRINT", "OUTER_TEXT_SPRINT", "OUTER_WHILE", "PATCH_BASH_FOR", "PATCH_FOR_EACH",
    "PATCH_GAM", "PATCH_IF", "PATCH_INCLUDE", "PATCH_PRINT", "PATCH_RANDOM_SEED", "PATCH_READLN",
    "PATCH_REINCLUDE", "PATCH_SILENT", "PATCH_VERBOSE", "PRETTY_PRINT_2DA", "PRINT", "QUOTE",
    "RANDOM", "RANDOM_SEED", "READ_2DA_ENTRIES_NOW", "READ_2DA_ENTRY", "READ_2DA_ENTRY_FORMER",
    "READ_ASCII", "READ_BYTE", "READ_LONG", "READ_SBYTE", "READ_SHORT", "READ_SSHORT",
    "READ_STRREF", "REINCLUDE", "REMOVE_CRE_ITEM", "REMOVE_KNOWN_SPELL", "REMOVE_MEMORIZED_SPELL",
    "REMOVE_STORE_ITEM", "REPLACE", "REPLACE_BCS_BLOCK", "REPLACE_BCS_BLOCK_REGEXP",
    "REPLACE_CRE_ITEM", "REPLACE_EVALUATE", "REPLACE_TEXTUALLY", "REQUIRE_COMPONENT",
    "REQUIRE_FILE", "REQUIRE_PREDICATE", "SAY", "SAY_EVALUATED", "SCRIPT_STYLE", "SET",
    "SET_2DA_ENTRIES_NOW", "SET_2DA_ENTRY", "SET_2DA_ENTRY_LATER", "SET_IDS_SYMBOL_OF_INT",
    "SILENT", "SNPRINT", "SPACES", "SPRINT", "STATE_WHICH_SAYS", "STRING_COMPARE",
    "STRING_COMPARE_CASE", "STRING_CONTAINS_REGEXP", "STRING_EQUAL", "STRING_EQUAL_CASE",
    "STRING_MATCHES_REGEXP", "STRING_SET", "STRING_SET_EVALUATE", "STRING_SET_RANGE",
    "SUBCOMPONENT", "TEXT_SPRINT", "THEN", "TO_LOWER", "TO_UPPER", "TWOHANDED", "UNINSTALL",
    "UNLESS", "USING", "VARIABLE_IS_SET", "VERBOSE", "WHILE", "WRITE_ASCII",
    "WRITE_ASCII_TERMINATED", "WRITE_BYTE", "WRITE_EVALUATED_ASCII", "WRITE_FILE", "WRITE_LONG",
    "WRITE_SHORT",
};
// clang-format on
static_assert(std::size(names) == token_kind_count);

// The keywords that are the names of their own tokens.
// clang-format off
constexpr token_kind own_keywords[] = {
    k::ACTION_BASH_FOR, k::ACTION_FOR_EACH, k::ACTION_IF, k::ACTION_READLN, k::ADD_CRE_ITEM,
    k::ADD_KIT, k::ADD_KNOWN_SPELL, k::ADD_MAP_NOTE, k::ADD_MEMORIZED_SPELL, k::ADD_MUSIC,
    k::ADD_PROJECTILE, k::ADD_SPELL, k::ADD_STORE_ITEM, k::AFTER, k::ALLOW_MISSING, k::ALWAYS,
    k::AND, k::APPEND, k::APPEND_COL, k::APPEND_FILE, k::APPEND_FILE_EVALUATE, k::APPEND_OUTER,
    k::APPLY_BCS_PATCH, k::APPLY_BCS_PATCH_OR_COPY, k::ASK_EVERY_COMPONENT, k::AT_EXIT,
    k::AT_INTERACTIVE_EXIT, k::AT_INTERACTIVE_NOW, k::AT_INTERACTIVE_UNINSTALL, k::AT_NOW,
    k::AT_UNINSTALL, k::AUTHOR, k::AUTO_TRA, k::BACKUP, k::BAND, k::BASR, k::BEFORE, k::BEGIN,
    k::BLSL, k::BLSR, k::BNOT, k::BOR, k::BUT_ONLY_IF_IT_CHANGES, k::BXOR, k::CASE_INSENSITIVE,
    k::CASE_SENSITIVE, k::CLEAR_IDS_MAP, k::CLEAR_MEMORY, k::COMPILE, k::COMPILE_BAF_TO_BCS,
    k::COMPILE_D_TO_DLG, k::COPY, k::COPY_ALL_GAM_FILES, k::COPY_EXISTING, k::COPY_EXISTING_REGEXP,
    k::COPY_LARGE, k::COPY_RANDOM, k::COUNT_2DA_COLS, k::COUNT_2DA_ROWS, k::COUNT_REGEXP_INSTANCES,
    k::DECOMPILE_BCS_TO_BAF, k::DECOMPILE_DLG_TO_D, k::DEFINE_ACTION_MACRO, k::DEFINE_PATCH_MACRO,
    k::DELETE_BYTES, k::DEPRECATED, k::DESCRIBE_ITEM, k::DESIGNATED, k::ELSE, k::END, k::EQUIP,
    k::EVALUATE_BUFFER, k::EVALUATE_REGEXP, k::EXACT_MATCH, k::EXTEND_BOTTOM,
    k::EXTEND_BOTTOM_REGEXP, k::EXTEND_TOP, k::EXTEND_TOP_REGEXP, k::FAIL, k::FILE_CONTAINS,
    k::FILE_CONTAINS_EVALUATED, k::FILE_EXISTS, k::FILE_EXISTS_IN_GAME,
    k::FILE_IS_IN_COMPRESSED_BIF, k::FILE_MD5, k::FILE_SIZE, k::FIRST, k::FOR, k::FORBID_COMPONENT,
    k::FORBID_FILE, k::FORCED_SUBCOMPONENT, k::FROM, k::GAME_IS, k::GET_STRREF, k::GLOB, k::GROUP,
    k::IDS_OF_SYMBOL, k::IF, k::IF_EVAL, k::IF_FILE_EXISTS, k::IF_SIZE_IS, k::IN, k::INCLUDE,
    k::INNER_ACTION, k::INNER_PATCH, k::INNER_PATCH_FILE, k::INNER_PATCH_SAVE, k::INSERT_2DA_ROW,
    k::INSERT_BYTES, k::INSERT_FILE, k::INSTALL_BY_DEFAULT, k::IS_AN_INT, k::LANGUAGE, k::LAST,
    k::LAUNCH_ACTION_MACRO, k::LAUNCH_PATCH_MACRO, k::LOAD, k::LOAD_TRA, k::LOCAL_SET,
    k::LOCAL_SPRINT, k::LOCAL_TEXT_SPRINT, k::MENU_STYLE, k::MKDIR, k::MODDER, k::MOD_IS_INSTALLED,
    k::NOT, k::NO_IF_EVAL_BUG, k::NO_LOG_RECORD, k::OR, k::OUTER_FOR, k::OUTER_PATCH,
    k::OUTER_PATCH_SAVE, k::OUTER_SET, k::OUTER_SPRINT, k::OUTER_TEXT_SPRINT, k::OUTER_WHILE,
    k::PATCH_BASH_FOR, k::PATCH_FOR_EACH, k::PATCH_GAM, k::PATCH_IF, k::PATCH_INCLUDE,
    k::PATCH_PRINT, k::PATCH_RANDOM_SEED, k::PATCH_READLN, k::PATCH_REINCLUDE, k::PATCH_SILENT,
    k::PATCH_VERBOSE, k::PRETTY_PRINT_2DA, k::PRINT, k::QUOTE, k::RANDOM, k::RANDOM_SEED,
    k::READ_2DA_ENTRIES_NOW, k::READ_2DA_ENTRY, k::READ_2DA_ENTRY_FORMER, k::READ_ASCII,
    k::READ_BYTE, k::READ_LONG, k::READ_SBYTE, k::READ_SHORT, k::READ_SSHORT, k::READ_STRREF,
    k::REINCLUDE, k::REMOVE_CRE_ITEM, k::REMOVE_KNOWN_SPELL, k::REMOVE_MEMORIZED_SPELL,
    k::REMOVE_STORE_ITEM, k::REPLACE, k::REPLACE_BCS_BLOCK, k::REPLACE_BCS_BLOCK_REGEXP,
    k::REPLACE_CRE_ITEM, k::REPLACE_EVALUATE, k::REPLACE_TEXTUALLY, k::REQUIRE_COMPONENT,
    k::REQUIRE_FILE, k::REQUIRE_PREDICATE, k::SAY, k::SAY_EVALUATED, k::SCRIPT_STYLE, k::SET,
    k::SET_2DA_ENTRIES_NOW, k::SET_2DA_ENTRY, k::SET_2DA_ENTRY_LATER, k::SILENT, k::SNPRINT,
    k::SPACES, k::SPRINT, k::STATE_WHICH_SAYS, k::STRING_COMPARE, k::STRING_COMPARE_CASE,
    k::STRING_CONTAINS_REGEXP, k::STRING_EQUAL, k::STRING_EQUAL_CASE, k::STRING_MATCHES_REGEXP,
    k::STRING_SET, k::STRING_SET_EVALUATE, k::STRING_SET_RANGE, k::SUBCOMPONENT, k::TEXT_SPRINT,
    k::THEN, k::TO_LOWER, k::TO_UPPER, k::TWOHANDED, k::UNINSTALL, k::UNLESS, k::USING,
    k::VARIABLE_IS_SET, k::VERBOSE, k::WHILE, k::WRITE_ASCII, k::WRITE_BYTE,
    k::WRITE_EVALUATED_ASCII, k::WRITE_FILE, k::WRITE_LONG, k::WRITE_SHORT,
};
// clang-format on
static_assert(std::size(own_keywords) == 215);

// The 23 keywords that stand for another token.
struct alias {
    const char* text;
    token_kind kind;
};
constexpr alias aliases[] = {
    {"ACTION_INCLUDE", k::INCLUDE},
    {"ACTION_REINCLUDE", k::REINCLUDE},
    {"ADD_GAME_NPC", k::PATCH_GAM},
    {"A_B_P", k::APPLY_BCS_PATCH},
    {"BUT_ONLY", k::BUT_ONLY_IF_IT_CHANGES},
    {"DEFINE_MACRO_ACTION", k::DEFINE_ACTION_MACRO},
    {"DEFINE_MACRO_PATCH", k::DEFINE_PATCH_MACRO},
    {"EXTEND", k::EXTEND_BOTTOM},
    {"I_S_I", k::IF_SIZE_IS},
    {"LAUNCH_MACRO_ACTION", k::LAUNCH_ACTION_MACRO},
    {"LAUNCH_MACRO_PATCH", k::LAUNCH_PATCH_MACRO},
    {"LOOKUP_IDS_SYMBOL_OF_INT", k::SET_IDS_SYMBOL_OF_INT},
    {"MAKE_BIFF", k::BIFF},
    {"OUTER_INNER_PATCH", k::OUTER_PATCH},
    {"OUTER_INNER_PATCH_SAVE", k::OUTER_PATCH_SAVE},
    {"R_B_B", k::REPLACE_BCS_BLOCK},
    {"R_B_B_RE", k::REPLACE_BCS_BLOCK_REGEXP},
    {"STRING_COMPARE_REGEXP", k::STRING_MATCHES_REGEXP},
    {"STR_CMP", k::STRING_COMPARE},
    {"SUB_COMPONENT", k::SUBCOMPONENT},
    {"WRITE_ASCIIE", k::WRITE_EVALUATED_ASCII},
    {"WRITE_ASCIIT", k::WRITE_ASCII_TERMINATED},
    {"WRITE_ASCII_TERMINATE", k::WRITE_ASCII_TERMINATED},
};
static_assert(std::size(aliases) == 23);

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

inline std::uint8_t class_of(char c) { return classes[static_cast<unsigned char>(c)]; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
        keyword_map m(211);
        for (token_kind kind : own_keywords) {
            m.emplace(names[static_cast<std::size_t>(kind)], kind);
        }
        for (const alias& a : aliases) {
            m.emplace(a.text, a.kind);
        }
        return m;
    }();
    return table;
}

void init() { keyword_table(); }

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
