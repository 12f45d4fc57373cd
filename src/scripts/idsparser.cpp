/*
 * Feeds tokens to the generated grammar and gathers the IDS entries it recognises. ids_file ties a
 * driver to a parser, runs it and moves the entries out. yylex draws tokens through the driver's
 * lexer pointer, so one grammar serves both IDS lexers. Lists reach the driver last piece first,
 * and its helpers restore the written order.
 */
#include "scripts/idsparser.h"

#include <algorithm>

#include "foundation/parsing.h"
#include "scripts/ids_parser.h"

namespace Idsparser {

namespace grammar {

parser::symbol_type yylex(driver& drv) {
    // The first call hands out the start token without touching the buffer; the flag makes sure
    // this happens once per driver, and later calls read real tokens.
    if (!drv.started) {
        drv.started = true;
        return parser::make_START_IDS_FILE();
    }
    Idslexer::token t = drv.lex(drv.lb);
    switch (t.kind) {
        case Idslexer::token_kind::EOF_:
            return parser::make_EOF();
        case Idslexer::token_kind::LPAREN:
            return parser::make_LPAREN();
        case Idslexer::token_kind::RPAREN:
            return parser::make_RPAREN();
        case Idslexer::token_kind::COLON:
            return parser::make_COLON();
        case Idslexer::token_kind::STAR:
            return parser::make_STAR();
        case Idslexer::token_kind::COMMA:
            return parser::make_COMMA();
        case Idslexer::token_kind::INTEGER:
            return parser::make_INTEGER(t.number);
        case Idslexer::token_kind::STRING:
            return parser::make_STRING(std::move(t.text));
    }
    return parser::make_EOF();
}

}  // namespace grammar

// Pieces are joined with nothing between them: {"c", "b"} gives "bc", and an empty list gives "".
// The first pass only adds up the length for reserve.
std::string driver::join(const std::vector<std::string>& reversed) {
    std::size_t len = 0;
    for (const std::string& piece : reversed) {
        len += piece.size();
    }
    std::string s;
    s.reserve(len);
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
        s += *it;
    }
    return s;
}

std::vector<Ids::formal_arg> driver::in_order(std::vector<Ids::formal_arg>&& reversed) {
    std::reverse(reversed.begin(), reversed.end());
    return std::move(reversed);
}

void driver::add_entry(std::int32_t number, const std::vector<std::string>& name,
                       std::vector<Ids::formal_arg> args) {
    entries.push_back(Ids::ids_entry{number, join(name), std::move(args)});
}

// The letter is compared as a whole string with its case, so "o" or "OB" is an unknown type. An
// empty ids_file list becomes "", which stands for no symbol file.
Ids::formal_arg driver::formal(const std::string& letter, const std::vector<std::string>& name,
                               const std::vector<std::string>& ids_file) {
    Ids::arg_kind kind;
    if (letter == "O") {
        kind = Ids::arg_kind::object;
    } else if (letter == "A") {
        kind = Ids::arg_kind::action;
    } else if (letter == "P") {
        kind = Ids::arg_kind::point;
    } else if (letter == "S") {
        kind = Ids::arg_kind::string;
    } else if (letter == "I") {
        kind = Ids::arg_kind::integer;
    } else {
        Util::parse_error("unknown argument type [" + letter + "]");
    }
    return Ids::formal_arg{kind, join(name), join(ids_file)};
}

std::vector<Ids::ids_entry> ids_file(lexer lex, Util::lexbuf& lb) {
    driver drv(lex, lb);
    grammar::parser p(drv);
    Parsing::run(p);
    // entries is a member of drv, not a local variable, so without the move the whole list would
    // be copied.
    return std::move(drv.entries);
}

}  // namespace Idsparser
