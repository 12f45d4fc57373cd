#pragma once
// The lexer of IDS text. Tokens: ( ) : * , INTEGER, STRING (a name) and EOF.
//
// A name starts with a letter, '_' or '#' and goes on over letters, digits and
// "_# !'-./", so it may hold spaces ("IDS V1.0" is one name); its value loses
// its trailing spaces. An INTEGER is an optional '-' and decimal digits, or
// "0x" and hexadecimal digits (read as an unsigned 32-bit pattern). Blanks,
// "//" comments to the end of the line and nesting "/* */" comments are
// skipped; any other character is the lexer error "invalid character [%s]".
//
// Idslexer2 (idslexer2.h) differs only in letting '(' ')' ',' continue a name.
// Each call reads on from the buffer's position and moves the innermost parse
// context over what it reads; the caller has pushed that context.

#include <cstdint>
#include <string>

#include "foundation/context.h"

namespace Idslexer {

// EOF is spelt EOF_, since the C library makes EOF a macro.
enum class token_kind : std::uint8_t { EOF_, LPAREN, RPAREN, COLON, STAR, COMMA, INTEGER, STRING };

// The token's name as the grammar writes it.
const char* token_name(token_kind kind);

struct token {
    token_kind kind = token_kind::EOF_;
    std::string text;         // STRING
    std::int32_t number = 0;  // INTEGER
};

// The next token; EOF at the end of the text, as often as asked. A number
// that does not fit 32 bits fails with Failure("int_of_string").
token initial(Util::lexbuf& lb);

// The lexer both variants share; with parens_in_names, '(' ')' ',' continue a name.
token scan(Util::lexbuf& lb, bool parens_in_names);

}  // namespace Idslexer
