#pragma once
// Pieces the hand-written lexers share (BCS, BAF, IDS, D): each takes the
// position where its lexeme starts, moves the parse context over it and
// leaves lb.pos after it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/context.h"

namespace Lexing {

// A token of len characters at from, on one line.
void width(Util::lexbuf& lb, std::size_t from, std::size_t len);
// A token (or a run of blanks) of len characters at from, on one line, left
// in the text: the near text of a message is cut from it only when one is
// printed. Inline: the lexers call it for every token.
inline void width_in_place(Util::lexbuf& lb, std::size_t from, std::size_t len) {
    lb.near_from = from;
    lb.pos = from + len;
    Util::parse_context& c = Util::the_context();
    c.lb = &lb;
    c.delta = static_cast<int>(len);
    c.col += c.delta;
}
// A token that may span lines.
void width_lines(Util::lexbuf& lb, std::size_t from, std::size_t len);
// The lexer error message at the end of the text; the last token is empty.
[[noreturn]] void error_at_end(Util::lexbuf& lb, const char* message);
// The lexer error "invalid character [%s]" for the character at p.
[[noreturn]] void invalid_character(Util::lexbuf& lb, std::size_t p);
// After "/*" at p: up to the "*/" that closes it (comments nest); at the end of
// the text the lexer error "unterminated comment".
void block_comment(Util::lexbuf& lb, std::size_t p);
// "//" at p: the comment and its line feed. False when it reaches the end of
// the text, which then counts as EOF.
bool line_comment(Util::lexbuf& lb, std::size_t p);
// From lb.pos over blanks, form feeds, carriage returns, tabs, line feeds and
// comments ("//" to the line's end, nested "/* */"): true at the first other
// character (lb.pos on it), false at the end of the text (the lexeme empty).
bool skip_layout(Util::lexbuf& lb);
// The value of the digits in [from, to), in base 10 or 16: decimal values must
// fit a signed 32-bit integer (negative ones down to -2^31), hexadecimal ones
// an unsigned 32-bit pattern; otherwise Failure("int_of_string").
std::int32_t convert(const std::string& s, std::size_t from, std::size_t to, bool hex,
                     bool negative);

}  // namespace Lexing
