#pragma once
// The parser of IDS text: a list of entries, each a number, a name and an
// optional prototype "(" formals ")", a formal being a kind letter, ":", a
// name, an optional "*", the name of the IDS file that gives the argument's
// symbols, and an optional ",". Line breaks mean nothing to it; a leading name
// (a version header) is dropped. The grammar is ids.y.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "scripts/ids.h"
#include "scripts/idslexer.h"

namespace Idsparser {

using lexer = Idslexer::token (*)(Util::lexbuf&);

// What one parse owns: its input, its lexer and the entries read so far.
struct driver {
    driver(lexer lex, Util::lexbuf& lb) : lex(lex), lb(lb) {}

    lexer lex;
    Util::lexbuf& lb;
    bool started = false;  // the start token has been handed out
    std::vector<Ids::ids_entry> entries;

    // name_words is built last piece first.
    void add_entry(std::int32_t number, const std::vector<std::string>& name,
                   std::vector<Ids::formal_arg> args);
    // The formal of a kind letter, its name and its IDS file; an unknown letter
    // is the parse error "unknown argument type [%s]".
    Ids::formal_arg formal(const std::string& letter, const std::vector<std::string>& name,
                           const std::vector<std::string>& ids_file);

    template <class T>
    static std::vector<T> push(std::vector<T>&& rest, T&& first) {
        rest.push_back(std::move(first));
        return std::move(rest);
    }
    static std::vector<Ids::formal_arg> in_order(std::vector<Ids::formal_arg>&& reversed);
    static std::string join(const std::vector<std::string>& reversed);
};

// The entries of the buffer's text in file order. The caller has pushed the
// buffer's parse context; errors are reported in the located form and end the
// parse with Parsing::Parse_error.
std::vector<Ids::ids_entry> ids_file(lexer lex, Util::lexbuf& lb);

}  // namespace Idsparser
