%require "3.8"
%skeleton "lalr1.cc"
%define api.namespace {Nest::grammar}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define parse.assert
%param {Nest::driver& drv}
%expect 0

%code requires {
#include <string>
namespace Nest { struct driver; }
}

%code {
#include "foundation/nest_driver.h"

namespace Nest::grammar {
parser::symbol_type yylex(Nest::driver& drv);
}
}

%token START_SUM START_PRODUCT
%token <std::string> NUM TEXT
%token STAR "*" QUERY "?" BANG "!"
%token END 0 "end of text"
%nterm <long long> sum product item

%%

entry: START_SUM sum          { drv.result = $2; }
     | START_PRODUCT product  { drv.result = $2; }
     ;

/* Right recursion on purpose: every item stays on the stack until the end. */
sum: %empty                   { $$ = 0; }
   | item sum                 { $$ = $1 + $2; }
   ;

product: %empty               { $$ = 1; }
       | item product         { $$ = $1 * $2; }
       ;

item: NUM                     { $$ = drv.number($1); }
    | TEXT                    { $$ = drv.nested(1, $1); }
    | "*" TEXT                { $$ = drv.nested(2, $2); }
    | "?" TEXT                { $$ = drv.attempt($2); }
    | "!"                     { drv.fail(); }
    ;

%%

void Nest::grammar::parser::error(const std::string&) { Util::parse_error("syntax error"); }
