#pragma once
// The lexer of compiled-script (BCS) text, and the pieces of lexing it shares
// with the BAF lexer.
//
// Tokens: the eight group tags SC CR CO TR RS RE AC OB (exact upper case; any
// other word is "invalid keyword [%s]"), INTEGER (optional '-' and decimal
// digits, signed 32-bit), STRING ("...", %...%, ~...~ or ~~~~~...~~~~~, any
// characters up to the closing delimiter), ( ) [ ] . , ! and EOF. Blanks, "//"
// comments to the end of the line and nesting "/* */" comments are skipped;
// any other character is "invalid character [%s]". Each call reads on from
// the buffer's position and moves the innermost parse context over what it
// reads; the caller has pushed that context.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/context.h"
#include "foundation/lexing.h"

namespace Bcslexer {

// EOF is spelt EOF_, since the C library makes EOF a macro.
enum class token_kind : std::uint8_t {
    EOF_,
    SC,
    CR,
    CO,
    TR,
    RS,
    RE,
    AC,
    OB,
    INTEGER,
    STRING,
    LPAREN,
    RPAREN,
    LBRACKET,
    RBRACKET,
    PERIOD,
    COMMA,
    NOT,
};

struct token {
    token_kind kind = token_kind::EOF_;
    std::string text;         // STRING
    std::int32_t number = 0;  // INTEGER
};

// The next token; EOF at the end of the text, as often as asked. A number
// that does not fit 32 bits fails with Failure("int_of_string").
token initial(Util::lexbuf& lb);

// Shared with the BAF lexer. Each takes the position p where its lexeme
// starts, moves the context over it and leaves lb.pos after it.

// The generic pieces, under the names the BAF lexer knows them by.
using Lexing::block_comment;
using Lexing::convert;
using Lexing::invalid_character;
using Lexing::line_comment;
using Lexing::width;
using Lexing::width_lines;
// A text between two delimiters d at p, viewed in the buffer's text; false
// (nothing read) when d does not occur again.
bool delimited(Util::lexbuf& lb, std::size_t p, char d, std::string_view& out);
// True when five tildes start at p.
bool five_tildes_at(const std::string& s, std::size_t p);
// Five tildes at p: the text up to the next five tildes; at the end of the
// text the lexer error "unterminated ~~~~~ string". Viewed in the buffer's text.
std::string_view five_tilde_string(Util::lexbuf& lb, std::size_t p);

}  // namespace Bcslexer
