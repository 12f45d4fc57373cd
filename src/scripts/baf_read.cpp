/*
 * Compiles BAF text into a script, a trigger list or an action list by running one parser over the
 * lexer's tokens. A start token chosen by the driver's entry comes before the text's own tokens
 * and tells the grammar which of the three to read. The parser's values are small, so arguments,
 * bracket items and rectangles live in the driver's stores and pools and are passed about as
 * indices. The free functions build a parser for one text, while text_parser keeps one and must
 * restart its driver before each run.
 */
#include "foundation/parsing.h"
#include "foundation/util.h"
#include "scripts/baflexer.h"
#include "scripts/bafparser.h"
#include "scripts/bafparser_parser.h"

namespace Bafparser {

namespace grammar {

int yylex(grammar_value* value, driver& drv) {
    using T = parser::token;
    *value = grammar_value{};
    // The entry is zeroed as it is handed out, so the next call goes on to the text: entry 2 gives
    // TOK_START_TRIGGERS once, then the first token of lb.
    if (drv.entry != 0) {
        const int e = drv.entry;
        drv.entry = 0;
        return e == 1 ? T::TOK_START_FILE : e == 2 ? T::TOK_START_TRIGGERS : T::TOK_START_ACTIONS;
    }
    using K = Baflexer::token_kind;
    // The parser's token of each kind of the lexer's, in the kinds' order.
    static constexpr parser::token::token_kind_type token_of[] = {
        T::TOK_END_OF_TEXT,  T::TOK_LPAREN,  T::TOK_RPAREN,   T::TOK_LBRACKET,
        T::TOK_RBRACKET,     T::TOK_PERIOD,  T::TOK_COMMA,    T::TOK_ACTIONOVERRIDE,
        T::TOK_NOT,          T::TOK_IF,      T::TOK_THEN,     T::TOK_END,
        T::TOK_RESPONSE,     T::TOK_ANYONE,  T::TOK_STRING,   T::TOK_SYMBOL,
        T::TOK_TILDE_STRING, T::TOK_INTEGER, T::TOK_TRANS_REF};
    // This checks the length only; kinds reordered in the lexer would still compile and come out
    // as the wrong parser tokens.
    static_assert(sizeof token_of / sizeof token_of[0] == std::size_t(K::TRANS_REF) + 1);
    const Baflexer::token t = Baflexer::initial(*drv.lb);
    // A kind without a text or a number leaves them empty and 0.
    value->text = t.text.data();
    value->size = static_cast<std::uint32_t>(t.text.size());
    value->n = t.number;
    return token_of[static_cast<std::size_t>(t.kind)];
}

}  // namespace grammar

std::int32_t driver::arg(baf_arg a, std::int32_t rect) {
    // Counting places from one keeps 0 free for "no rectangle": rect 3 takes the pool's slot 2.
    if (rect != 0) {
        a.has_rect = true;
        a.rectangle = rects.take(rect - 1);
    }
    store.nodes.push_back(a);
    return static_cast<std::int32_t>(store.nodes.size() - 1);
}

std::int32_t driver::compound(std::string_view function, std::int32_t inner, std::int32_t rect) {
    // The new function is level 1 and each compound below it adds one, so an inner chain of 255
    // compounds passes and one of 256 fails, before any node is stored.
    int levels = 1;
    for (std::int32_t a = inner; store[a].form == arg_form::compound; a = store[a].inner) {
        if (++levels > max_nesting) {
            Util::parse_error("object functions nested too deeply");
        }
    }
    baf_arg c;
    c.form = arg_form::compound;
    c.text = function;
    c.inner = inner;
    return arg(c, rect);
}

std::int32_t driver::bracket(const std::vector<bracket_item>& items, std::int32_t rect) {
    baf_arg b;
    b.form = arg_form::bracket;
    // Taken before the insert, so it is the place of this bracket's first item: with 4 items
    // stored and 2 added, first is 4 and count is 2.
    b.first = static_cast<std::uint32_t>(store.items.size());
    b.count = static_cast<std::uint32_t>(items.size());
    store.items.insert(store.items.end(), items.begin(), items.end());
    return arg(b, rect);
}

bracket_item driver::bracket_item_of(const grammar_value& v) {
    bracket_item item;
    // The null pointer, not the size, tells a number from a name, so yylex has to leave text null
    // for an integer.
    if (v.text != nullptr) {
        item.is_name = true;
        item.name = v.view();
    } else {
        item.number = v.n;
    }
    return item;
}

// Partial results of a failed parse are dropped too, and indices handed out earlier no longer
// hold. The game, maps, text target and unresolved mode stay, so the new text must be meant for
// the same ones.
void driver::restart(int start, Util::lexbuf& text) {
    lb = &text;
    entry = start;
    texts = 0;
    script.clear();
    triggers.clear();
    actions.clear();
    store.clear();
    arg_lists.reset();
    bracket_lists.reset();
    rects.reset();
    trigger_pool.reset();
    trigger_lists.reset();
    action_pool.reset();
    action_lists.reset();
    response_lists.reset();
}

namespace {

// The order of the locals matters: the driver refers to maps and the parser to the driver, so each
// must outlive the next. The result is moved out because the driver ends with this call.
template <class T>
T run(int entry, Util::lexbuf& lb, Load::game& game, Bcs::ids_cache& ids, Dc::text_target texts,
      unresolved_text unresolved, T driver::*result) {
    Bcs::ids_memo maps(ids, game);
    driver drv(lb, maps, texts, unresolved);
    drv.entry = entry;
    grammar::parser p(drv);
    Parsing::run(p);
    return std::move(drv.*result);
}

}  // namespace

Bcs::script baf_file(Load::game& game, Bcs::ids_cache& ids, Util::lexbuf& lb, Dc::text_target texts,
                     unresolved_text unresolved) {
    return run(1, lb, game, ids, texts, unresolved, &driver::script);
}
std::vector<Bcs::trigger> trigger_list(Load::game& game, Bcs::ids_cache& ids, Util::lexbuf& lb,
                                       Dc::text_target texts, unresolved_text unresolved) {
    return run(2, lb, game, ids, texts, unresolved, &driver::triggers);
}
std::vector<Bcs::action> action_list(Load::game& game, Bcs::ids_cache& ids, Util::lexbuf& lb,
                                     Dc::text_target texts, unresolved_text unresolved) {
    return run(3, lb, game, ids, texts, unresolved, &driver::actions);
}

// The driver first, since the parser keeps a reference to it.
struct text_parser::parts {
    parts(Util::lexbuf& lb, Bcs::ids_memo& maps, Dc::text_target texts, unresolved_text unresolved)
        : drv(lb, maps, texts, unresolved), parser(drv) {}
    driver drv;
    grammar::parser parser;
};

text_parser::text_parser(Load::game& game, Bcs::ids_cache& ids, Dc::text_target texts,
                         unresolved_text unresolved)
    : maps_(ids, game), texts_(texts), unresolved_(unresolved) {}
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
    // Cleared before anything can fail or nest, so that a true left by an earlier read does not
    // outlive it.
    no_texts_ = false;
    if (busy_) {
        return Bafparser::trigger_list(game(), maps_.cache(), lb, texts_, unresolved_);
    }
    busy_mark mark(busy_);
    // Built at the first read and kept; restart then replaces the entry the constructor set.
    if (!parts_) {
        parts_ = std::make_unique<parts>(lb, maps_, texts_, unresolved_);
    }
    parts_->drv.restart(2, lb);
    Parsing::run(parts_->parser);
    no_texts_ = parts_->drv.texts == 0;
    return std::move(parts_->drv.triggers);
}

// Works as trigger_list does, with entry 3. Both share parts_ and busy_, so either one called
// during the other is also sent to a parser of its own.
std::vector<Bcs::action> text_parser::action_list(Util::lexbuf& lb) {
    no_texts_ = false;
    if (busy_) {
        return Bafparser::action_list(game(), maps_.cache(), lb, texts_, unresolved_);
    }
    busy_mark mark(busy_);
    if (!parts_) {
        parts_ = std::make_unique<parts>(lb, maps_, texts_, unresolved_);
    }
    parts_->drv.restart(3, lb);
    Parsing::run(parts_->parser);
    // Reached only when the parse succeeds; after a failure the flag stays false.
    no_texts_ = parts_->drv.texts == 0;
    return std::move(parts_->drv.actions);
}

}  // namespace Bafparser
