#pragma once
// Parse contexts and located input errors. Every text being read has a context
// on a stack (innermost last); lexers move its line and column, and the error
// functions print "[file] KIND LEVEL at line L column A-B" from it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "foundation/failure.h"
#include "foundation/stats.h"

namespace Case_ins {
class resolver;
}

namespace Util {

// A lexer's input: the whole text and the last token matched in it.
struct lexbuf {
    std::string text;
    std::size_t pos = 0;
    std::string lexeme;  // the near text of a message
    // A lexer that leaves its tokens where they stand sets near_from instead
    // of copying each into lexeme: the near text is then text[near_from, pos),
    // made only when a message is printed. Whatever sets lexeme resets it.
    std::size_t near_from = std::string::npos;
    // Where a lexer's failed look-ahead stopped, so that it need not scan the
    // same stretch again (reset with pos).
    std::size_t mark = 0;
};

struct parse_context {
    int line = 1;
    int col = 0;
    int delta = 0;
    std::string filename;
    const lexbuf* lb = nullptr;
    bool warn_only = false;
};

void push_context(const std::string& filename, const lexbuf& lb);
void pop_context();
std::size_t context_depth();

namespace context_detail {
// The innermost context (null when none), kept by push and pop beside the
// stack, so that a lexer reaches it at every token without a call.
extern parse_context* innermost;
[[noreturn]] void no_context();
}  // namespace context_detail

inline parse_context& the_context() {
    if (context_detail::innermost == nullptr) {
        context_detail::no_context();
    }
    return *context_detail::innermost;
}

// Pops the context it pushed (or adopted) when it goes out of scope.
class context_guard {
public:
    context_guard(const std::string& filename, const lexbuf& lb) { push_context(filename, lb); }
    // Adopts a context already pushed by lex_init_*.
    context_guard() = default;
    ~context_guard() { pop_context(); }
    context_guard(const context_guard&) = delete;
    context_guard& operator=(const context_guard&) = delete;
};

// A buffer over a text with a fresh context pushed for it.
std::unique_ptr<lexbuf> lex_init_from_string(const std::string& filename, std::string text);
// A buffer over a text taken from inside the current one: its context starts
// where the current token began and only warns.
std::unique_ptr<lexbuf> lex_init_from_internal_string(const std::string& name, std::string text);

// Lexer position operations on the innermost context.
inline void newline() {
    parse_context& c = the_context();
    c.line += 1;
    c.col = 1;
    c.delta = 0;
}
inline void tab() {
    parse_context& c = the_context();
    c.col = c.col - (c.col % 8) + 8;
}
void adj(const lexbuf& lb);      // after setting lb.lexeme
void str_adj(const lexbuf& lb);  // for tokens that may span lines
std::string strip(const std::string& text);

// The near text of a message: the last token read.
std::string near_text(const lexbuf& lb);

[[noreturn]] void input_error(const std::string& kind, const std::string& message);
[[noreturn]] void lex_error(const std::string& message);
[[noreturn]] void parse_error(const std::string& message);

// The integer a text spells: optional '-', decimal digits or a 0x/0o/0b prefix,
// underscores between digits ignored, as a signed 32-bit value (the reading of
// int32_of_string_opt). Anything else is a PARSE error "Not An Integer".
long long my_int_of_string(const std::string& text);
// The same syntax read as a 63-bit integer, without the error message: false
// when the text is not one.
bool int_of_string_opt(const std::string& text, long long& out);
// The same 63-bit reading, failing with Failure("int_of_string") when the text
// is not one (the platform's reading of a word).
long long int_of_string(const std::string& text);
// The same syntax read as a 32-bit integer: a decimal value within the signed
// range, or a prefixed one up to 0xFFFFFFFF taken as its bit pattern (0xFFFFFFFF
// is -1). A wider value is no number: false, never its low bits.
bool int32_of_string_opt(const std::string& text, std::int32_t& out);

// Reads the file (or the resolver's in-memory file of that name) into a buffer.
std::unique_ptr<lexbuf> open_lexbuf(Case_ins::resolver& paths, const std::string& file_name);
void parse_file_failed(const std::string& file_name);
void parse_file_succeeded(const std::string& file_name);

// Parses a whole file (or text read from it) under a timer label, with its own
// context and the two extra messages on failure.
template <class T>
T parse_text(const std::string& file_name, std::unique_ptr<lexbuf> lb,
             const std::string& timer_label, const std::function<T(lexbuf&)>& parser) {
    push_context(file_name, *lb);
    try {
        T result = Stats::time(timer_label, [&] { return parser(*lb); });
        pop_context();
        parse_file_succeeded(file_name);
        return result;
    } catch (...) {
        parse_file_failed(file_name);
        throw;
    }
}

template <class T>
T parse_file(Case_ins::resolver& paths, const std::string& file_name,
             const std::string& timer_label, const std::function<T(lexbuf&)>& parser) {
    return parse_text<T>(file_name, open_lexbuf(paths, file_name), timer_label, parser);
}

// An in-memory text parsed under name the same way ("[name] parsed" in modder
// mode; a failure reported where it lies and as "ERROR: parsing [name]: ...").
template <class T>
T parse_buffer(const std::string& name, std::string text, const std::string& timer_label,
               const std::function<T(lexbuf&)>& parser) {
    auto lb = std::make_unique<lexbuf>();
    lb->text = std::move(text);
    return parse_text<T>(name, std::move(lb), timer_label, parser);
}

void reset_contexts();

}  // namespace Util
