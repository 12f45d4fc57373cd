%require "3.8"
%skeleton "lalr1.cc"
%define api.namespace {Bafparser::grammar}
%define api.value.type {Bafparser::grammar_value}
%define api.token.prefix {TOK_}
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
int yylex(grammar_value* value, Bafparser::driver& drv);

namespace {
baf_arg integer(std::int32_t n) {
    baf_arg a;
    a.number = n;
    return a;
}
baf_arg with_text(arg_form form, std::string_view text) {
    baf_arg a;
    a.form = form;
    a.text = text;
    return a;
}
}  // namespace
}
}

%token START_FILE START_TRIGGERS START_ACTIONS
%token LPAREN "(" RPAREN ")" LBRACKET "[" RBRACKET "]" PERIOD "." COMMA ","
%token ACTIONOVERRIDE NOT "!" IF THEN END RESPONSE ANYONE
%token STRING SYMBOL TILDE_STRING
%token INTEGER TRANS_REF
%token END_OF_TEXT 0 "end of text"

%%

start: START_FILE cr_list               { }
     | START_TRIGGERS trigger_list      { drv.triggers = drv.trigger_lists.take($2.n); }
     | START_ACTIONS action_list        { drv.actions = drv.action_lists.take($2.n); }
     ;

/* Every value on the parser's stack is a small handle, copied at each shift
   and reduction: a number, a text (a view into the source) or an index into
   the parse's pools, where the lists, arguments, triggers and actions are
   built. Lists are built left to right; each keeps its elements in text
   order, and each trigger and action is compiled as soon as it has been
   read. A whole file's blocks go straight into the script. */
cr_list: %empty                         { }
       | cr_list cr                     { }
       ;

cr: IF trigger_list THEN response_list END
                                        { drv.script.push_back({drv.trigger_lists.take($2.n),
                                                                drv.response_lists.take($4.n)});
                                          drv.store.clear(); }
  ;

trigger_list: %empty                    { $$.n = drv.trigger_lists.fresh(); drv.trigger_lists[$$.n].reserve(4); }
            | trigger_list trigger      { $$ = $1; drv.trigger_lists[$1.n].push_back(std::move(drv.trigger_pool[$2.n]));
                                          drv.trigger_pool.release($2.n); }
            ;

trigger: opt_not SYMBOL "(" arg_list ")"
                                        { $$.n = drv.trigger_pool.claim();
                                          drv.trigger(drv.trigger_pool[$$.n], $1.n != 0, $2.view(), drv.arg_lists[$4.n]);
                                          drv.arg_lists.release($4.n); }
       ;

arg_list: %empty                        { $$.n = drv.arg_lists.fresh(); }
        | arg more_args                 { $$ = $2; auto& l = drv.arg_lists[$2.n];
                                          l.insert(l.begin(), $1.n); }
        ;

more_args: %empty                       { $$.n = drv.arg_lists.fresh(); }
         | more_args "," arg            { $$ = $1; drv.arg_lists[$1.n].push_back($3.n); }
         ;

opt_sound: %empty                       { $$ = {}; }
         | "[" SYMBOL "]"               { $$ = $2; }
         ;

/* 0 without a rectangle, else the rectangle's place in the pool plus one. */
opt_rect: %empty                        { $$.n = 0; }
        | "[" INTEGER "." INTEGER "." INTEGER "." INTEGER "]"
                                        { $$.n = drv.rects.add(Bcs::rect{$2.n, $4.n, $6.n, $8.n}) + 1; }
        ;

/* Each is its node in the store. */
arg: SYMBOL opt_call opt_rect           { $$.n = $2.n != 0 ? drv.compound($1.view(), $2.n - 1, $3.n)
                                                           : drv.arg(with_text(arg_form::symbol, $1.view()), $3.n); }
   | INTEGER opt_rect                   { $$.n = drv.arg(integer($1.n), $2.n); }
   | STRING opt_rect                    { $$.n = drv.arg(with_text(arg_form::string, $1.view()), $2.n); }
   | TILDE_STRING opt_sound             { $$.n = drv.arg(integer(drv.text($1.view(), $2.view(), $1.view(), $2.view())), 0); }
   | TILDE_STRING opt_sound TILDE_STRING opt_sound
                                        { $$.n = drv.arg(integer(drv.text($1.view(), $2.view(), $3.view(), $4.view())), 0); }
   | TRANS_REF                          { $$.n = drv.arg(integer(drv.trans_ref($1.n)), 0); }
   | "[" bracket_items "]" opt_rect     { $$.n = drv.bracket(drv.bracket_lists[$2.n], $4.n); drv.bracket_lists.release($2.n); }
   ;

/* An empty call means the script's own object. 0 without a call, else the
   inner argument's node plus one. */
opt_call: %empty                        { $$.n = 0; }
        | "(" ")"                       { $$.n = drv.arg(with_text(arg_form::symbol, "Myself"), 0) + 1; }
        | "(" arg ")"                   { $$.n = $2.n + 1; }
        ;

bracket_items: %empty                   { $$.n = drv.bracket_lists.fresh(); }
             | bracket_item more_items  { $$ = $2; auto& l = drv.bracket_lists[$2.n];
                                          l.insert(l.begin(), drv.bracket_item_of($1)); }
             ;

more_items: %empty                      { $$.n = drv.bracket_lists.fresh(); }
          | more_items "." bracket_item { $$ = $1; drv.bracket_lists[$1.n].push_back(drv.bracket_item_of($3)); }
          ;

/* A number, or a name (its text). */
bracket_item: INTEGER                   { $$ = {}; $$.n = $1.n; }
            | ANYONE                    { $$ = {}; $$.n = 0; }
            | SYMBOL                    { $$ = $1; }
            ;

opt_not: %empty                         { $$.n = 0; }
       | "!"                            { $$.n = 1; }
       ;

response_list: %empty                   { $$.n = drv.response_lists.fresh(); }
             | response_list response   { $$ = $1; drv.response_lists[$1.n].push_back(
                                                       {$2.n, drv.action_lists.take(static_cast<std::int32_t>($2.size))}); }
             ;

/* The weight, and in size the action list's place in the pool. */
response: RESPONSE INTEGER action_list  { $$ = {}; $$.n = $2.n; $$.size = static_cast<std::uint32_t>($3.n); }
        ;

action_list: %empty                     { $$.n = drv.action_lists.fresh(); drv.action_lists[$$.n].reserve(4); }
           | action_list action_stmt    { $$ = $1; drv.action_lists[$1.n].push_back(std::move(drv.action_pool[$2.n]));
                                          drv.action_pool.release($2.n); }
           ;

/* The closing parenthesis of ActionOverride may be left out. */
opt_rparen: %empty
          | ")"
          ;

action_stmt: action                     { $$ = $1; }
           | ACTIONOVERRIDE "(" arg "," action opt_rparen
                                        { $$ = $5; drv.action_override($3.n, drv.action_pool[$5.n]); }
           ;

action: SYMBOL "(" arg_list ")"         { $$.n = drv.action_pool.claim();
                                          drv.action(drv.action_pool[$$.n], $1.view(), drv.arg_lists[$3.n]);
                                          drv.arg_lists.release($3.n); }
      ;

%%

void Bafparser::grammar::parser::error(const std::string&) { Util::parse_error("syntax error"); }
