%require "3.8"
%skeleton "lalr1.cc"
%define api.namespace {Bafparser::grammar}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define parse.assert
%param {Bafparser::driver& drv}
%expect 0

%code requires {
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scripts/bafparser.h"
}

%code {
namespace Bafparser::grammar {
parser::symbol_type yylex(Bafparser::driver& drv);

namespace {
// Without a rectangle the argument stands alone: every reader looks through
// a With_rect to what it holds.
arg_ptr with_rect(baf_arg inner, std::optional<Bcs::rect> r) {
    auto in = std::make_shared<const baf_arg>(std::move(inner));
    if (!r) {
        return in;
    }
    return std::make_shared<const baf_arg>(baf_arg{With_rect{std::move(in), r}});
}
arg_ptr plain(std::int32_t n) { return std::make_shared<const baf_arg>(baf_arg{Integer{n}}); }
}  // namespace
}
}

%token START_FILE START_TRIGGERS START_ACTIONS
%token LPAREN "(" RPAREN ")" LBRACKET "[" RBRACKET "]" PERIOD "." COMMA ","
%token ACTIONOVERRIDE NOT "!" IF THEN END RESPONSE ANYONE
%token <std::string> STRING SYMBOL TILDE_STRING
%token <std::int32_t> INTEGER TRANS_REF
%token END_OF_TEXT 0 "end of text"

%nterm <Bcs::script> cr_list
%nterm <Bcs::condition_response> cr
%nterm <std::vector<Bcs::trigger>> trigger_list
%nterm <std::unique_ptr<Bcs::trigger>> trigger
%nterm <std::vector<Bafparser::arg_ptr>> arg_list more_args
%nterm <std::string> opt_sound
%nterm <std::optional<Bcs::rect>> opt_rect
%nterm <Bafparser::arg_ptr> arg
%nterm <std::optional<Bafparser::arg_ptr>> opt_call
%nterm <std::vector<Bafparser::bracket_item>> bracket_items more_items
%nterm <Bafparser::bracket_item> bracket_item
%nterm <bool> opt_not
%nterm <std::vector<Bcs::response>> response_list
%nterm <Bcs::response> response
%nterm <std::vector<Bcs::action>> action_list
%nterm <std::unique_ptr<Bcs::action>> action_stmt action

%%

start: START_FILE cr_list               { drv.script = std::move($2); }
     | START_TRIGGERS trigger_list      { drv.triggers = std::move($2); }
     | START_ACTIONS action_list        { drv.actions = std::move($2); }
     ;

/* Lists are built left to right; each keeps its elements in text order, and
   each trigger and action is compiled as soon as it has been read. Triggers
   and actions travel on the parser's stack by pointer: every slot of the
   stack is as large as the largest value, and both are large. */
cr_list: %empty                         { }
       | cr_list cr                     { $$ = std::move($1); $$.push_back(std::move($2)); }
       ;

cr: IF trigger_list THEN response_list END
                                        { $$.triggers = std::move($2); $$.responses = std::move($4); }
  ;

trigger_list: %empty                    { }
            | trigger_list trigger      { $$ = std::move($1); $$.push_back(std::move(*$2)); }
            ;

trigger: opt_not SYMBOL "(" arg_list ")"
                                        { $$ = drv.trigger($1, $2, $4); }
       ;

arg_list: %empty                        { }
        | arg more_args                 { $$ = std::move($2); $$.insert($$.begin(), std::move($1)); }
        ;

more_args: %empty                       { }
         | more_args "," arg            { $$ = std::move($1); $$.push_back(std::move($3)); }
         ;

opt_sound: %empty                       { }
         | "[" SYMBOL "]"               { $$ = std::move($2); }
         ;

opt_rect: %empty                        { }
        | "[" INTEGER "." INTEGER "." INTEGER "." INTEGER "]"
                                        { $$ = Bcs::rect{$2, $4, $6, $8}; }
        ;

arg: SYMBOL opt_call opt_rect           { $$ = $2 ? with_rect(drv.compound(std::move($1), std::move(*$2)), $3)
                                                  : with_rect(baf_arg{Symbol{std::move($1)}}, $3); }
   | INTEGER opt_rect                   { $$ = with_rect(baf_arg{Integer{$1}}, $2); }
   | STRING opt_rect                    { $$ = with_rect(baf_arg{String{std::move($1)}}, $2); }
   | TILDE_STRING opt_sound             { $$ = plain(drv.text($1, $2, $1, $2)); }
   | TILDE_STRING opt_sound TILDE_STRING opt_sound
                                        { $$ = plain(drv.text($1, $2, $3, $4)); }
   | TRANS_REF                          { $$ = plain(drv.trans_ref($1)); }
   | "[" bracket_items "]" opt_rect     { $$ = with_rect(baf_arg{Bracket{std::move($2)}}, $4); }
   ;

/* An empty call means the script's own object. */
opt_call: %empty                        { }
        | "(" ")"                       { $$ = std::make_shared<const baf_arg>(baf_arg{Symbol{"Myself"}}); }
        | "(" arg ")"                   { $$ = std::move($2); }
        ;

bracket_items: %empty                   { }
             | bracket_item more_items  { $$ = std::move($2); $$.insert($$.begin(), std::move($1)); }
             ;

more_items: %empty                      { }
          | more_items "." bracket_item { $$ = std::move($1); $$.push_back(std::move($3)); }
          ;

bracket_item: INTEGER                   { $$ = Number{$1}; }
            | ANYONE                    { $$ = Number{0}; }
            | SYMBOL                    { $$ = Name{std::move($1)}; }
            ;

opt_not: %empty                         { $$ = false; }
       | "!"                            { $$ = true; }
       ;

response_list: %empty                   { }
             | response_list response   { $$ = std::move($1); $$.push_back(std::move($2)); }
             ;

response: RESPONSE INTEGER action_list  { $$.weight = $2; $$.actions = std::move($3); }
        ;

action_list: %empty                     { }
           | action_list action_stmt    { $$ = std::move($1); $$.push_back(std::move(*$2)); }
           ;

/* The closing parenthesis of ActionOverride may be left out. */
opt_rparen: %empty
          | ")"
          ;

action_stmt: action                     { $$ = std::move($1); }
           | ACTIONOVERRIDE "(" arg "," action opt_rparen
                                        { $$ = drv.action_override($3, std::move($5)); }
           ;

action: SYMBOL "(" arg_list ")"         { $$ = drv.action($1, $3); }
      ;

%%

void Bafparser::grammar::parser::error(const std::string&) { Util::parse_error("syntax error"); }
