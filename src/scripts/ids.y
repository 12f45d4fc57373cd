%require "3.8"
%skeleton "lalr1.cc"
%define api.namespace {Idsparser::grammar}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define parse.assert
%param {Idsparser::driver& drv}

/* A name may be followed by more names (name_words), and the part of a formal
   after its star may be empty, so a STRING after a name can either continue it
   or start what follows: after the colon of a formal, inside a name, and after
   the star. Shifting resolves all three: a name takes every STRING up to the
   next other token, so "Spell" before the star is the name and "Spell" after
   it the IDS file. */
%expect 3

%code requires {
#include <string>
#include <utility>
#include <vector>

#include "scripts/ids.h"

namespace Idsparser { struct driver; }
}

%code {
#include "scripts/idsparser.h"

namespace Idsparser::grammar {
parser::symbol_type yylex(Idsparser::driver& drv);
}
}

%token START_IDS_FILE
%token <std::string> STRING
%token <std::int32_t> INTEGER
%token LPAREN "(" RPAREN ")" COLON ":" STAR "*" COMMA ","
%token EOF 0 "end of text"
%nterm <std::vector<Ids::formal_arg>> opt_prototype formal_list
%nterm <Ids::formal_arg> formal
%nterm <std::string> arg_letter
%nterm <std::vector<std::string>> name_words

%%

start: START_IDS_FILE ids_file
     ;

ids_file: ids_entries
        | STRING ids_entries
        ;

/* Right recursion, as written: each line is recorded when it is complete, so
   the entries come out in file order. */
ids_entries: %empty
           | ids_line ids_entries
           ;

ids_line: INTEGER name_words opt_prototype  { drv.add_entry($1, $2, std::move($3)); }
        ;

opt_prototype: %empty                       { }
             | "(" formal_list ")"          { $$ = driver::in_order(std::move($2)); }
             ;

/* Built from the back: the list holds the formals last first. */
formal_list: %empty                         { }
           | formal formal_list             { $$ = driver::push(std::move($2), std::move($1)); }
           ;

formal: arg_letter ":" name_words opt_star name_words opt_comma
                                            { $$ = drv.formal($1, $3, $5); }
      ;

arg_letter: STRING                          { $$ = std::move($1); }
          | INTEGER                         { $$ = "O"; }
          ;

opt_comma: %empty | ",";

opt_star: %empty | "*";

/* Built from the back as well: the pieces stand last first. */
name_words: %empty                          { }
          | STRING name_words               { $$ = driver::push(std::move($2), std::move($1)); }
          ;

%%

void Idsparser::grammar::parser::error(const std::string&) { Util::parse_error("syntax error"); }
