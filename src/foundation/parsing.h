#pragma once
// The parser engine: how every grammar of the program is built and run, so that
// one parse may start another (a D file re-parsing its trigger texts as BAF, a
// BAF parse loading an IDS file) and the outer one goes on where it was.
//
// Every grammar follows these conventions.
//
// Files. One bison file src/<folder>/<name>.y, listed in src/<folder>/grammars.cmake
// as quenk_grammar(<library> <name> <folder>); its lexer is either <name>.l beside
// it (reentrant flex, picked up by quenk_grammar) or hand-written C++ in the folder.
// The parser is generated into the build folder as "<folder>/<name>_parser.h".
//
// Bison declarations, at the top of every .y:
//     %require "3.8"
//     %skeleton "lalr1.cc"
//     %define api.namespace {Xx::grammar}      // one namespace per grammar
//     %define api.value.type variant
//     %define api.token.constructor
//     %define api.token.prefix {TOK_}
//     %define parse.assert                     // a mistyped $n fails loudly
//     %param {Xx::driver& drv}
//     %expect N                                // the known conflicts, pinned
// A grammar that reads much text per run (BAF, D) may instead declare a small,
// trivially copied value (%define api.value.type {Xx::grammar_value}: a
// number, a view into the source or an index into the driver's pools), since
// the parser copies a value at every shift and reduction; it then has no
// token constructors (nor parse.assert), and its yylex fills the value.
// No %locations: positions live in the parse context (foundation/context.h),
// which the lexer moves and the located error printer reads.
//
// State. A parse owns everything it uses: the parser object (its stacks are
// std::vectors that grow as needed, so deep inputs cost only memory), its
// lexer state and a driver object holding the results and whatever the
// actions record. Nothing lives in globals, so an action may run a complete
// parse of another text, with the same or another grammar, and a failed parse
// leaves nothing behind. Actions are one-line calls into the driver.
//
// Entry points. Each entry point has a start token, declared first among the
// grammar's tokens in entry order (START_FILE, START_ACTION_FILE, ...); entry
// points are numbered from 1 in that order. The top rule is
//     entry: START_FILE file { drv.result = ... } | START_ACTION_FILE ... ;
// and the lexer adapter Xx::grammar::yylex(driver&) hands out the start token of
// the chosen entry before the first token of the text.
//
// Errors. The parser's error function ignores bison's text and calls
//     Util::parse_error("syntax error");
// which prints the located message and throws Parsing::Parse_error, ending the
// parse. Actions reject input the same way (Util::parse_error with their own
// message); lexers with Util::lex_error. No rule uses the error token, so no
// input is ever skipped to resynchronise; never throw bison's syntax_error.
// Any other exception (a failing file load inside an action) passes through
// unchanged. Bison's own clean-up runs on every way out.
//
// Contexts. Whoever makes the lexer buffer pushes its parse context and pops
// it with a Util::context_guard, so the context stack is back where it was
// after every parse, also a failed one: Util::parse_file does this for whole
// files; an action parsing a text does it around its nested parse.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/failure.h"

namespace Parsing {

// The number of parses running now, the innermost included.
std::size_t depth();

// Counts one running parse for as long as it lives.
class parse_scope {
public:
    parse_scope();
    ~parse_scope();
    parse_scope(const parse_scope&) = delete;
    parse_scope& operator=(const parse_scope&) = delete;
};

// Runs a generated parser to the end of its text. A parser stopped by YYABORT
// counts as a rejection too; every other failure passes unchanged.
template <class Parser>
void run(Parser& parser) {
    parse_scope scope;
    if (parser.parse() != 0) {
        throw Parse_error();
    }
}

// Values the grammar's actions build, each in a slot named by its index until
// the rule that uses it takes it out. Freed slots are used again, so a parse
// holds only the values still on its stack, and a parser reused for many texts
// stops allocating slots once it has seen its largest.
template <class T>
class pool {
public:
    std::int32_t add(T value) {
        const std::int32_t i = slot();
        items_[static_cast<std::size_t>(i)] = std::move(value);
        return i;
    }
    // An empty list.
    std::int32_t fresh() {
        const std::int32_t i = slot();
        items_[static_cast<std::size_t>(i)].clear();
        return i;
    }
    // A slot holding whatever it held last, for a caller that sets all of it.
    std::int32_t claim() { return slot(); }
    T& operator[](std::int32_t i) { return items_[static_cast<std::size_t>(i)]; }
    // Frees the slot and leaves what it holds for the next user to clear.
    void release(std::int32_t i) { free_.push_back(i); }
    T take(std::int32_t i) {
        free_.push_back(i);
        return std::move(items_[static_cast<std::size_t>(i)]);
    }
    // Every slot free again (a failed parse leaves some taken).
    void reset() {
        free_.clear();
        for (std::size_t i = items_.size(); i > 0; --i) {
            free_.push_back(static_cast<std::int32_t>(i - 1));
        }
    }

private:
    std::int32_t slot() {
        if (!free_.empty()) {
            const std::int32_t i = free_.back();
            free_.pop_back();
            return i;
        }
        items_.emplace_back();
        return static_cast<std::int32_t>(items_.size() - 1);
    }
    std::vector<T> items_;
    std::vector<std::int32_t> free_;
};

}  // namespace Parsing
