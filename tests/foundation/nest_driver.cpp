/*
 * Runs a small sum and product grammar whose actions can start further parses, so that nesting can
 * be tested. parse_string makes a buffer and calls parse, which sets up a driver, a scanner and a
 * parser; braced items come back through nested or attempt into parse_string. Each parse has its
 * own driver, while the record behind deepest is shared by all.
 */
#include "foundation/nest_driver.h"

#include <algorithm>
#include <memory>

#include "foundation/nest_parser.h"
#include "foundation/nest_scanner.h"
#include "foundation/parsing.h"
#include "foundation/util.h"

// The scanner's own entry (YY_DECL in nest.l).
Nest::grammar::parser::symbol_type nestlex_token(yyscan_t scanner);

namespace Nest {

namespace grammar {

parser::symbol_type yylex(driver& drv) {
    // The first token picks the grammar's start rule; clearing entry makes later calls read the
    // text.
    if (drv.entry != 0) {
        int e = drv.entry;
        drv.entry = 0;
        return e == 1 ? parser::make_START_SUM() : parser::make_START_PRODUCT();
    }
    return nestlex_token(drv.scanner);
}

}  // namespace grammar

namespace {

// The scanner's state, made for one parse and destroyed on every way out.
class scanner {
public:
    explicit scanner(driver& drv) {
        nestlex_init_extra(&drv, &state_);
        nest_scan_bytes(drv.lb.text.data(), static_cast<int>(drv.lb.text.size()), state_);
        drv.scanner = state_;
    }
    ~scanner() { nestlex_destroy(state_); }
    scanner(const scanner&) = delete;
    scanner& operator=(const scanner&) = delete;

private:
    yyscan_t state_ = nullptr;
};

// Called from number only, so a parse that reads no number leaves no trace in the record.
void note_depths() {
    depths& d = deepest();
    d.parses = std::max(d.parses, Parsing::depth());
    d.contexts = std::max(d.contexts, Util::context_depth());
}

}  // namespace

depths& deepest() {
    static depths d;
    return d;
}

long long driver::number(const std::string& digits) {
    note_depths();
    long long v = Util::my_int_of_string(digits);
    if (v > 1000000) {
        Util::parse_error("number too large");
    }
    return v;
}

long long driver::nested(int e, const std::string& text) {
    return parse_string(e, "nested text", text);
}

long long driver::attempt(const std::string& text) {
    try {
        return parse_string(1, "tried text", text);
    } catch (const Parsing::Parse_error&) {
        return 0;
    }
}

void driver::fail() {
    throw Util::Failure("bang");
}

long long parse(int entry, Util::lexbuf& lb) {
    // drv is declared first so that it outlives the scanner and the parser that refer to it.
    driver drv(lb);
    drv.entry = entry;
    scanner s(drv);
    grammar::parser p(drv);
    Parsing::run(p);
    return drv.result;
}

long long parse_string(int entry, const std::string& name, const std::string& text) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string(name, text);
    // Declared after lb, so the guard goes before the buffer on return and on a throw.
    Util::context_guard adopted;
    return parse(entry, *lb);
}

}  // namespace Nest
