#include "foundation/context.h"

#include <climits>
#include <vector>

#include "foundation/files.h"
#include "foundation/util.h"

namespace Util {

namespace {

std::vector<parse_context> stack;
std::unordered_map<std::string, std::string> inlined(15);

}  // namespace

void push_context(const std::string& filename, const lexbuf& lb) {
    parse_context c;
    c.filename = filename;
    c.lb = &lb;
    stack.push_back(std::move(c));
}

void pop_context() {
    if (stack.empty()) {
        log_and_print("ERROR: no current parsing context to pop!\n");
        return;
    }
    stack.pop_back();
}

parse_context& the_context() {
    if (stack.empty()) {
        log_and_print("ERROR: no current parsing context\n");
        throw Failure("no current parsing context");
    }
    return stack.back();
}

std::size_t context_depth() { return stack.size(); }

void reset_contexts() { stack.clear(); }

std::unique_ptr<lexbuf> lex_init_from_string(const std::string& filename, std::string text) {
    auto lb = std::make_unique<lexbuf>();
    lb->text = std::move(text);
    push_context(filename, *lb);
    return lb;
}

std::unique_ptr<lexbuf> lex_init_from_internal_string(const std::string& name, std::string text) {
    parse_context& cur = the_context();
    auto lb = std::make_unique<lexbuf>();
    lb->text = std::move(text);
    parse_context c;
    c.filename = name;
    c.lb = lb.get();
    c.line = cur.line;
    c.col = cur.col - cur.delta;
    c.delta = 0;
    c.warn_only = true;
    stack.push_back(std::move(c));
    return lb;
}

void newline() {
    parse_context& c = the_context();
    c.line += 1;
    c.col = 1;
    c.delta = 0;
}

void tab() {
    parse_context& c = the_context();
    c.col = c.col - (c.col % 8) + 8;
}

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
            c.delta = 0;
        } else {
            c.col += 1;
            c.delta += 1;
        }
    }
}

std::string strip(const std::string& text) {
    if (text.size() < 2) {
        return std::string();
    }
    return text.substr(1, text.size() - 2);
}

void input_error(const std::string& kind, const std::string& message) {
    parse_context& c = the_context();
    const std::string near = c.lb != nullptr ? c.lb->lexeme : std::string();
    log_and_print("\n[%s] %s %s at line %d column %d-%d\nNear Text: %s\n\t%s\n", c.filename.c_str(),
                  kind.c_str(), c.warn_only ? "WARNING" : "ERROR", c.line, c.col - c.delta,
                  c.col - 1, near.c_str(), message.c_str());
    throw Parsing::Parse_error();
}

void lex_error(const std::string& message) { input_error("LEXER", message); }
void parse_error(const std::string& message) { input_error("PARSE", message); }

bool int_of_string_opt(const std::string& text, long long& out) {
    std::size_t i = 0;
    bool neg = false;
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
    // Decimal values must fit a 63-bit integer; prefixed ones may use its
    // whole unsigned range and wrap to negative, as the platform reading does.
    const unsigned long long limit =
        base == 10 ? (neg ? (1ULL << 62) : (1ULL << 62) - 1) : (1ULL << 63) - 1;
    unsigned long long v = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        char ch = text[i];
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
        if (v > (limit - d) / base) {
            return false;
        }
        v = v * base + d;
        any = true;
    }
    if (!any) {
        return false;
    }
    long long s;
    if (base != 10 && v >= (1ULL << 62)) {
        s = static_cast<long long>(v) - (1LL << 62) - (1LL << 62);
    } else {
        s = static_cast<long long>(v);
    }
    out = neg ? -s : s;
    return true;
}

long long my_int_of_string(const std::string& text) {
    long long v = 0;
    if (!int_of_string_opt(text, v)) {
        parse_error("Not An Integer");
    }
    return v;
}

std::unordered_map<std::string, std::string>& inlined_files() { return inlined; }

std::unique_ptr<lexbuf> open_lexbuf(const std::string& file_name) {
    auto lb = std::make_unique<lexbuf>();
    auto it = inlined.find(file_name);
    if (it != inlined.end()) {
        lb->text = it->second;
    } else {
        lb->text = read_whole_file(file_name);
    }
    return lb;
}

void parse_file_succeeded(const std::string& file_name) {
    log_or_print_modder("[%s] parsed\n", file_name.c_str());
}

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
        input_error("", text);
    } catch (const Parsing::Parse_error&) {
    }
    pop_context();
    log_and_print("ERROR: parsing [%s]: %s\n", file_name.c_str(), text.c_str());
}

}  // namespace Util
