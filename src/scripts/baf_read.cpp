#include "foundation/parsing.h"
#include "foundation/util.h"
#include "scripts/baflexer.h"
#include "scripts/bafparser.h"
#include "scripts/bafparser_parser.h"

namespace Bafparser {

namespace grammar {

parser::symbol_type yylex(driver& drv) {
    if (drv.entry != 0) {
        const int e = drv.entry;
        drv.entry = 0;
        return e == 1   ? parser::make_START_FILE()
               : e == 2 ? parser::make_START_TRIGGERS()
                        : parser::make_START_ACTIONS();
    }
    using K = Baflexer::token_kind;
    Baflexer::token t = Baflexer::initial(*drv.lb);
    switch (t.kind) {
        case K::EOF_:
            return parser::make_END_OF_TEXT();
        case K::LPAREN:
            return parser::make_LPAREN();
        case K::RPAREN:
            return parser::make_RPAREN();
        case K::LBRACKET:
            return parser::make_LBRACKET();
        case K::RBRACKET:
            return parser::make_RBRACKET();
        case K::PERIOD:
            return parser::make_PERIOD();
        case K::COMMA:
            return parser::make_COMMA();
        case K::ACTIONOVERRIDE:
            return parser::make_ACTIONOVERRIDE();
        case K::NOT:
            return parser::make_NOT();
        case K::IF:
            return parser::make_IF();
        case K::THEN:
            return parser::make_THEN();
        case K::END:
            return parser::make_END();
        case K::RESPONSE:
            return parser::make_RESPONSE();
        case K::ANYONE:
            return parser::make_ANYONE();
        case K::STRING:
            return parser::make_STRING(std::move(t.text));
        case K::SYMBOL:
            return parser::make_SYMBOL(std::move(t.text));
        case K::TILDE_STRING:
            return parser::make_TILDE_STRING(std::move(t.text));
        case K::INTEGER:
            return parser::make_INTEGER(t.number);
        case K::TRANS_REF:
            return parser::make_TRANS_REF(t.number);
    }
    return parser::make_END_OF_TEXT();
}

}  // namespace grammar

baf_arg driver::compound(std::string function, arg_ptr inner) {
    int levels = 1;
    for (const baf_arg* a = inner.get(); a != nullptr;) {
        if (const auto* w = std::get_if<With_rect>(&a->v)) {
            a = w->inner.get();
        } else if (const auto* c = std::get_if<Compound>(&a->v)) {
            if (++levels > max_nesting) {
                Util::parse_error("object functions nested too deeply");
            }
            a = c->inner.get();
        } else {
            break;
        }
    }
    return baf_arg{Compound{std::move(function), std::move(inner)}};
}

void driver::restart(int start, Util::lexbuf& text) {
    lb = &text;
    entry = start;
    script.clear();
    triggers.clear();
    actions.clear();
}

namespace {

template <class T>
T run(int entry, Util::lexbuf& lb, Load::game& game, T driver::*result) {
    Bcs::ids_memo maps(game);
    driver drv(lb, maps);
    drv.entry = entry;
    grammar::parser p(drv);
    Parsing::run(p);
    return std::move(drv.*result);
}

}  // namespace

Bcs::script baf_file(Load::game& game, Util::lexbuf& lb) {
    return run(1, lb, game, &driver::script);
}
std::vector<Bcs::trigger> trigger_list(Load::game& game, Util::lexbuf& lb) {
    return run(2, lb, game, &driver::triggers);
}
std::vector<Bcs::action> action_list(Load::game& game, Util::lexbuf& lb) {
    return run(3, lb, game, &driver::actions);
}

// The driver first, since the parser keeps a reference to it.
struct text_parser::parts {
    parts(Util::lexbuf& lb, Bcs::ids_memo& maps) : drv(lb, maps), parser(drv) {}
    driver drv;
    grammar::parser parser;
};

text_parser::text_parser(Load::game& game) : maps_(game) {}
text_parser::~text_parser() = default;

namespace {

// Clears the busy mark however the parse ends.
class busy_mark {
public:
    explicit busy_mark(bool& busy) : busy_(busy) { busy_ = true; }
    ~busy_mark() { busy_ = false; }
    busy_mark(const busy_mark&) = delete;
    busy_mark& operator=(const busy_mark&) = delete;

private:
    bool& busy_;
};

}  // namespace

std::vector<Bcs::trigger> text_parser::trigger_list(Util::lexbuf& lb) {
    if (busy_) {
        return Bafparser::trigger_list(game(), lb);
    }
    busy_mark mark(busy_);
    if (!parts_) {
        parts_ = std::make_unique<parts>(lb, maps_);
    }
    parts_->drv.restart(2, lb);
    Parsing::run(parts_->parser);
    return std::move(parts_->drv.triggers);
}

std::vector<Bcs::action> text_parser::action_list(Util::lexbuf& lb) {
    if (busy_) {
        return Bafparser::action_list(game(), lb);
    }
    busy_mark mark(busy_);
    if (!parts_) {
        parts_ = std::make_unique<parts>(lb, maps_);
    }
    parts_->drv.restart(3, lb);
    Parsing::run(parts_->parser);
    return std::move(parts_->drv.actions);
}

}  // namespace Bafparser
