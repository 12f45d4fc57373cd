#pragma once
// The IDS lexer for the symbol files of the IWD games, whose names may carry a
// parenthesised, comma-separated list ("Foo(3)" is one name): like
// Idslexer::initial, with '(' ')' ',' also continuing a name after its first
// character.

#include "foundation/context.h"
#include "scripts/idslexer.h"

namespace Idslexer2 {

Idslexer::token initial(Util::lexbuf& lb);

}  // namespace Idslexer2
