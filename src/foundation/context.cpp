/*
 * Keeps the stack of parse contexts, moves their line and column as lexers consume tokens, and
 * turns errors into messages that name the file, line and columns. A context is pushed before
 * parsing starts and popped once the text is done or has failed. In between, adj and str_adj
 * update the innermost one, and input_error reads it to print a message before throwing. The
 * integer readers share one digit scanner and differ in the limits they hand it. Each context only
 * points at its lexbuf, so the buffer must outlive the context's use.
 */
#include "foundation/context.h"

#include <climits>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/files.h"
#include "foundation/util.h"

namespace Util {

namespace {

std::vector<parse_context> stack;

// Must follow every change of the stack: push_back may move the elements and pop_back destroys the
// last one, so the old pointer, or a reference from the_context(), would dangle.
void keep_innermost() {
    context_detail::innermost = stack.empty() ? nullptr : &stack.back();
}

}  // namespace

namespace context_detail {

parse_context* innermost = nullptr;

// Never returns, which is what lets the_context() dereference its pointer after calling this.
void no_context() {
    log_and_print("ERROR: no current parsing context\n");
    throw Failure("no current parsing context");
}

}  // namespace context_detail

void push_context(const std::string& filename, const lexbuf& lb) {
    parse_context c;
    c.filename = filename;
    c.lb = &lb;
    stack.push_back(std::move(c));
    keep_innermost();
}

void pop_context() {
    // An empty stack is logged rather than thrown, because context_guard calls this from its
    // destructor, where an escaping exception would end the program.
    if (stack.empty()) {
        log_and_print("ERROR: no current parsing context to pop!\n");
        return;
    }
    stack.pop_back();
    keep_innermost();
}

std::size_t context_depth() {
    return stack.size();
}

// A context_guard still alive after this pops an empty stack, which logs an error.
void reset_contexts() {
    stack.clear();
    keep_innermost();
}

std::unique_ptr<lexbuf> lex_init_from_string(const std::string& filename, std::string text) {
    auto lb = std::make_unique<lexbuf>();
    lb->text = std::move(text);
    // The context keeps the address of the heap object, which stays the same when the unique_ptr
    // is returned. The caller owes the pop.
    push_context(filename, *lb);
    return lb;
}

// Needs a context already on the stack, and throws Failure through the_context() without one.
std::unique_ptr<lexbuf> lex_init_from_internal_string(const std::string& name, std::string text) {
    parse_context& cur = the_context();
    auto lb = std::make_unique<lexbuf>();
    lb->text = std::move(text);
    parse_context c;
    c.filename = name;
    c.lb = lb.get();
    c.line = cur.line;
    // The column where the current token began: with col 12 and delta 5 the new text starts at
    // column 7. All reads of cur come before the push_back below, which may invalidate it.
    c.col = cur.col - cur.delta;
    c.delta = 0;
    c.warn_only = true;
    stack.push_back(std::move(c));
    keep_innermost();
    return lb;
}

// After this, col is one past the token and col - delta its first column. A 5-character lexeme
// read at column 1 gives col 6 and delta 5, reported as columns 1-5.
void adj(const lexbuf& lb) {
    parse_context& c = the_context();
    c.lb = &lb;
    c.delta = static_cast<int>(lb.lexeme.size());
    c.col += c.delta;
}

void str_adj(const lexbuf& lb) {
    parse_context& c = the_context();
    c.lb = &lb;
    for (char ch : lb.lexeme) {
        if (ch == '\n') {
            c.line += 1;
            c.col = 1;
            // Only the characters after the last line break count: "ab\ncd" ends with col 3 and
            // delta 2, reported as columns 1-2 of the new line.
            c.delta = 0;
        } else {
            c.col += 1;
            c.delta += 1;
        }
    }
}

std::string strip(const std::string& text) {
    // Without this check, size() - 2 would wrap around for a text of one character or none.
    if (text.size() < 2) {
        return std::string();
    }
    return text.substr(1, text.size() - 2);
}

std::string near_text(const lexbuf& lb) {
    // The bounds are checked first because substr throws when its start lies past the end of the
    // text.
    if (lb.near_from != std::string::npos && lb.near_from <= lb.pos && lb.pos <= lb.text.size()) {
        return lb.text.substr(lb.near_from, lb.pos - lb.near_from);
    }
    return lb.lexeme;
}

// A warn_only context changes only the word printed; Parse_error is thrown either way.
void input_error(const std::string& kind, const std::string& message) {
    parse_context& c = the_context();
    const std::string near = c.lb != nullptr ? near_text(*c.lb) : std::string();
    // Joined, so a NUL byte in the file's name, its text or the message shows.
    log_and_print_text(
        "\n[" + c.filename + "] " + kind + " " + (c.warn_only ? "WARNING" : "ERROR") +
        sprintf(" at line %d column %d-%d\nNear Text: ", c.line, c.col - c.delta, c.col - 1) +
        near + "\n\t" + message + "\n");
    throw Parsing::Parse_error();
}

void lex_error(const std::string& message) {
    input_error("LEXER", message);
}
void parse_error(const std::string& message) {
    input_error("PARSE", message);
}

namespace {

// The digits of an integer text: an optional '-', then decimal digits or digits
// after a 0x, 0o or 0b prefix, underscores between digits ignored. False when
// the text is none, or when its magnitude passes the limit for its base (a
// negative decimal one may pass the positive limit by one).
bool read_magnitude(const std::string& text, unsigned long long decimal_limit,
                    unsigned long long prefixed_limit, bool& neg, bool& prefixed,
                    unsigned long long& v) {
    std::size_t i = 0;
    neg = false;
    if (i < text.size() && text[i] == '-') {
        neg = true;
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        char p = text[i + 1];
        if (p == 'x' || p == 'X') {
            base = 16;
        } else if (p == 'o' || p == 'O') {
            base = 8;
        } else if (p == 'b' || p == 'B') {
            base = 2;
        }
        if (base != 10) {
            i += 2;
        }
    }
    prefixed = base != 10;
    const unsigned long long limit = prefixed ? prefixed_limit : decimal_limit + (neg ? 1 : 0);
    v = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        char ch = text[i];
        // An underscore counts as a separator only after a digit, so "1_000" reads as 1000 while
        // "_1" and "0x_1" are refused.
        if (ch == '_' && any) {
            continue;
        }
        unsigned d;
        if (ch >= '0' && ch <= '9') {
            d = unsigned(ch - '0');
        } else if (ch >= 'a' && ch <= 'f') {
            d = unsigned(ch - 'a' + 10);
        } else if (ch >= 'A' && ch <= 'F') {
            d = unsigned(ch - 'A' + 10);
        } else {
            return false;
        }
        if (d >= base) {
            return false;
        }
        // Tests v * base + d > limit without computing a product that could overflow. With limit
        // 2147483647 and v 214748364, digit 7 passes and digit 8 fails; a leading '-' raises the
        // limit by one and lets the 8 through.
        if (v > (limit - d) / base) {
            return false;
        }
        v = v * base + d;
        any = true;
    }
    // Refuses texts without a digit, such as "", "-" and "0x".
    return any;
}

}  // namespace

bool int_of_string_opt(const std::string& text, long long& out) {
    bool neg = false;
    bool prefixed = false;
    unsigned long long v = 0;
    // Decimal values must fit a 63-bit integer; prefixed ones may use its
    // whole unsigned range and wrap to negative, as the platform reading does.
    if (!read_magnitude(text, (1ULL << 62) - 1, (1ULL << 63) - 1, neg, prefixed, v)) {
        return false;
    }
    long long s;
    if (prefixed && v >= (1ULL << 62)) {
        // Subtracts 2^63 in two halves, since that number does not fit a long long.
        // 0x7fffffffffffffff becomes -1.
        s = static_cast<long long>(v) - (1LL << 62) - (1LL << 62);
    } else {
        s = static_cast<long long>(v);
    }
    out = neg ? -s : s;
    return true;
}

long long int_of_string(const std::string& text) {
    long long v = 0;
    if (!int_of_string_opt(text, v)) {
        throw Failure("int_of_string");
    }
    return v;
}

bool int32_of_string_opt(const std::string& text, std::int32_t& out) {
    bool neg = false;
    bool prefixed = false;
    unsigned long long v = 0;
    // Decimal values are signed 32-bit ones; prefixed ones are 32-bit patterns,
    // so 0xFFFFFFFF is -1. Anything wider is no number at all rather than its
    // low bits.
    if (!read_magnitude(text, 0x7fffffffULL, 0xffffffffULL, neg, prefixed, v)) {
        return false;
    }
    // Negation is done unsigned, where it wraps: "-2147483648" gives the bits 0x80000000, the
    // lowest 32-bit value, with no signed overflow.
    const std::uint32_t bits = static_cast<std::uint32_t>(neg ? 0 - v : v);
    out = static_cast<std::int32_t>(bits);
    return true;
}

long long my_int_of_string(const std::string& text) {
    std::int32_t v = 0;
    if (!int32_of_string_opt(text, v)) {
        // Throws, so the zero in v is never returned for a bad text.
        parse_error("Not An Integer");
    }
    return v;
}

// The in-memory lookup uses the name exactly as given. No context is pushed here; parse_text does
// that.
std::unique_ptr<lexbuf> open_lexbuf(Case_ins::resolver& paths, const std::string& file_name) {
    auto lb = std::make_unique<lexbuf>();
    const auto& inlined = paths.inlined_files();
    auto it = inlined.find(file_name);
    if (it != inlined.end()) {
        lb->text = it->second;
    } else {
        lb->text = read_whole_file(paths, file_name);
    }
    return lb;
}

void parse_file_succeeded(const std::string& file_name) {
    log_or_print_modder("[%s] parsed\n", file_name.c_str());
}

// Call only from inside a catch block, since the bare throw needs an active exception. Exit and
// Control leave from here after the pop; for anything else it reports and returns, and parse_text
// then rethrows the original.
void parse_file_failed(const std::string& file_name) {
    std::string text;
    try {
        throw;
    } catch (const Exit&) {
        pop_context();
        throw;
    } catch (const Control&) {
        pop_context();
        throw;
    } catch (...) {
        text = printable_current();
    }
    try {
        // Used only for its located message, so its Parse_error is swallowed. It must run before
        // the pop, while the failed text's context is still innermost.
        input_error("", text);
    } catch (const Parsing::Parse_error&) {
    }
    pop_context();
    log_and_print("ERROR: parsing [%s]: %s\n", file_name.c_str(), text.c_str());
}

}  // namespace Util
