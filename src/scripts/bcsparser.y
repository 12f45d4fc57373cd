%require "3.8"
%skeleton "lalr1.cc"
%define api.namespace {Bcsparser::grammar}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define parse.assert
%param {Bcsparser::driver& drv}
%expect 0

%code requires {
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "scripts/bcs.h"
namespace Bcsparser { struct driver; }
}

%code {
#include "scripts/bcsparser.h"

namespace Bcsparser::grammar {
parser::symbol_type yylex(Bcsparser::driver& drv);
}
}

%token SC CR CO TR RS RE AC OB
%token LPAREN "(" RPAREN ")" LBRACKET "[" RBRACKET "]" PERIOD "." COMMA "," NOT "!"
%token <std::int32_t> INTEGER
%token <std::string> STRING
%token END 0 "end of text"

%nterm <Bcs::script> cr_list
%nterm <Bcs::condition_response> cr
%nterm <std::vector<Bcs::trigger>> condition trigger_list
%nterm <Bcs::trigger> trigger trigger_tail
%nterm <std::vector<Bcs::response>> response_list
%nterm <Bcs::response> response
%nterm <std::vector<Bcs::action>> action_list
%nterm <Bcs::action> action
%nterm <std::pair<std::optional<std::string>, std::optional<std::string>>> opt_strings
%nterm <std::int32_t> opt_int
%nterm <Bcs::rect> opt_rect
%nterm <std::vector<std::int32_t>> int_list
%nterm <Bcs::object_param> object

%%

/* Lists are built left to right; each list keeps its elements in text order. */
bcs_file: %empty
        | SC cr_list SC                 { drv.result = std::move($2); }
        ;

cr_list: %empty                         { }
       | cr_list cr                     { $$ = std::move($1); $$.push_back(std::move($2)); }
       ;

cr: CR condition RS response_list RS CR
                                        { $$.triggers = std::move($2); $$.responses = std::move($4); }
  ;

condition: CO trigger_list CO           { $$ = std::move($2); }
         ;

trigger_list: %empty                    { }
            | trigger_list trigger      { $$ = std::move($1); $$.push_back(std::move($2)); }
            ;

trigger_tail: %empty                    { }
            | INTEGER INTEGER INTEGER STRING STRING
                                        { $$.negated = $1 == 1; $$.int2 = $2; $$.int3 = $3;
                                          $$.str1 = std::move($4); $$.str2 = std::move($5); }
            | INTEGER INTEGER INTEGER "[" INTEGER "," INTEGER "]" STRING STRING
                                        { $$.negated = $1 == 1; $$.int2 = $2; $$.int3 = $3;
                                          $$.pt = {$5, $7};
                                          $$.str1 = std::move($9); $$.str2 = std::move($10); }
            ;

trigger: TR INTEGER INTEGER trigger_tail object TR
                                        { $$ = std::move($4); $$.id = $2; $$.int1 = $3;
                                          $$.object = std::move($5); }
       ;

response_list: %empty                   { }
             | response_list response   { $$ = std::move($1); $$.push_back(std::move($2)); }
             ;

response: RE INTEGER action_list RE     { $$.weight = $2; $$.actions = std::move($3); }
        ;

action_list: %empty                     { }
           | action_list action         { $$ = std::move($1); $$.push_back(std::move($2)); }
           ;

/* The strings of an action: a lone one is str1. */
opt_strings: %empty                     { }
           | STRING                     { $$.first = std::move($1); }
           | STRING STRING              { $$.first = std::move($1); $$.second = std::move($2); }
           ;

opt_int: INTEGER                        { $$ = $1; }
       | %empty                         { $$ = drv.omitted_int(); }
       ;

action: AC INTEGER object object object INTEGER INTEGER INTEGER INTEGER opt_int opt_strings AC
                                        { $$.id = $2; $$.actor = std::move($3);
                                          $$.int1 = $6; $$.pt = {$7, $8}; $$.int2 = $9; $$.int3 = $10;
                                          $$.str1 = $11.first ? std::move(*$11.first) : $4.name;
                                          $$.str2 = $11.second ? std::move(*$11.second) : $5.name;
                                          $$.obj2 = std::move($4); $$.obj3 = std::move($5); }
      ;

opt_rect: %empty                        { }
        | "[" INTEGER "." INTEGER "." INTEGER "." INTEGER "]"
                                        { $$ = Bcs::rect{$2, $4, $6, $8}; }
        ;

int_list: %empty                        { }
        | int_list INTEGER              { $$ = std::move($1); $$.push_back($2); }
        ;

object: OB int_list opt_rect STRING int_list OB
                                        { $$ = drv.object($2, $3, std::move($4), $5); }
      ;

%%

void Bcsparser::grammar::parser::error(const std::string&) { Util::parse_error("syntax error"); }
