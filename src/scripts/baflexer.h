#pragma once
// The lexer of BAF, the source language of AI scripts.
//
// Tokens: ( ) [ ] . , and ! (NOT); names (a letter or '_', or '#' and a letter,
// '_', '!' or '-', then letters, digits and "_#!-"), which are keywords when
// they spell IF, THEN, END, RESPONSE, ANYONE or ACTIONOVERRIDE in any case;
// integers (decimal with an optional '-'; "0x" and decimal digits read as
// hexadecimal, so a letter ends the number; '#', blanks and decimal digits);
// @N translation references; "..." and ~~~~~...~~~~~ strings; ~...~ and %...%
// texts. Blanks, "//" comments and nesting "/* */" comments are skipped.
//
// A '!' directly after a character that continues no name and is no
// parenthesis (a blank, a line feed, ',', '.', a bracket, '/', '@', a quote
// that opens no complete string ...) is read together with that character as
// one NOT token, which the character then does not count for: a line feed
// read so is no new line, a comma read so is lost. Scripts written by hand
// rely on the blank form: "  !See(...)".

#include <cstdint>
#include <string_view>

#include "foundation/context.h"

namespace Baflexer {

// EOF is spelt EOF_, since the C library makes EOF a macro.
enum class token_kind : std::uint8_t {
    EOF_,
    LPAREN,
    RPAREN,
    LBRACKET,
    RBRACKET,
    PERIOD,
    COMMA,
    ACTIONOVERRIDE,
    NOT,
    IF,
    THEN,
    END,
    RESPONSE,
    ANYONE,
    STRING,
    SYMBOL,
    TILDE_STRING,
    INTEGER,
    TRANS_REF,
};

struct token {
    token_kind kind = token_kind::EOF_;
    std::string_view text;    // STRING, SYMBOL, TILDE_STRING: in the buffer's text
    std::int32_t number = 0;  // INTEGER, TRANS_REF
};

// The next token; EOF at the end of the text, as often as asked. A number
// that does not fit 32 bits fails with Failure("int_of_string"). Moves the
// innermost parse context, which the caller has pushed.
token initial(Util::lexbuf& lb);

}  // namespace Baflexer
