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
// The trigger compiled at the end of its list, from the argument list args
// (freed after).
void add_trigger(driver& drv, std::int32_t list, bool negated, std::string_view name,
                 std::int32_t args) {
    std::vector<Bcs::trigger>& l = drv.trigger_lists[list];
    l.emplace_back();
    drv.trigger(l.back(), negated, name, drv.arg_lists[args]);
    drv.arg_lists.release(args);
}
void add_action(driver& drv, std::int32_t list, std::string_view name, std::int32_t args) {
    std::vector<Bcs::action>& l = drv.action_lists[list];
    l.emplace_back();
    drv.action(l.back(), name, drv.arg_lists[args]);
    drv.arg_lists.release(args);
}
// The value of a bracket's number.
grammar_value number_value(std::int32_t n) {
    grammar_value v;
    v.n = n;
    return v;
}
// The list with the item at its end.
std::int32_t add_item(driver& drv, std::int32_t list, const grammar_value& item) {
    drv.bracket_lists[list].push_back(driver::bracket_item_of(item));
    return list;
}
// The node of a bracket of the items of list (freed after).
std::int32_t bracket(driver& drv, std::int32_t list, std::int32_t rect) {
    const std::int32_t n = drv.bracket(drv.bracket_lists[list], rect);
    drv.bracket_lists.release(list);
    return n;
}
// The action compiled into a slot of the pool.
std::int32_t compiled_action(driver& drv, std::string_view name, std::int32_t args) {
    const std::int32_t n = drv.action_pool.claim();
    drv.action(drv.action_pool[n], name, drv.arg_lists[args]);
    drv.arg_lists.release(args);
    return n;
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
   read, in place at the end of its list. A whole file's blocks go straight
   into the script. The parser's own work is paid per reduction, so optional
   parts are spelt out in their parent's alternatives rather than reduced
   from nothing, and an element joins its list in the rule that reads it. */
cr_list: %empty                         { }
       | cr_list IF trigger_list THEN response_list END
                                        { drv.script.push_back({drv.trigger_lists.take($3.n),
                                                                drv.response_lists.take($5.n)});
                                          drv.store.clear(); }
       ;

trigger_list: %empty                    { $$.n = drv.trigger_lists.fresh(); drv.trigger_lists[$$.n].reserve(4); }
            | trigger_list SYMBOL "(" ")"
                                        { $$ = $1; add_trigger(drv, $1.n, false, $2.view(), drv.arg_lists.fresh()); }
            | trigger_list SYMBOL "(" args ")"
                                        { $$ = $1; add_trigger(drv, $1.n, false, $2.view(), $4.n); }
            | trigger_list "!" SYMBOL "(" ")"
                                        { $$ = $1; add_trigger(drv, $1.n, true, $3.view(), drv.arg_lists.fresh()); }
            | trigger_list "!" SYMBOL "(" args ")"
                                        { $$ = $1; add_trigger(drv, $1.n, true, $3.view(), $5.n); }
            ;

/* One or more arguments, in a list of their nodes. */
args: arg                               { $$.n = drv.arg_lists.fresh(); drv.arg_lists[$$.n].push_back($1.n); }
    | args "," arg                      { $$ = $1; drv.arg_lists[$1.n].push_back($3.n); }
    ;

opt_sound: %empty                       { $$ = {}; }
         | "[" SYMBOL "]"               { $$ = $2; }
         ;

/* The rectangle's place in the pool plus one (0 stands for none). */
rect: "[" INTEGER "." INTEGER "." INTEGER "." INTEGER "]"
                                        { $$.n = drv.rects.add(Bcs::rect{$2.n, $4.n, $6.n, $8.n}) + 1; }
    ;

/* Each is its node in the store. */
arg: SYMBOL                             { $$.n = drv.arg(with_text(arg_form::symbol, $1.view()), 0); }
   | SYMBOL rect                        { $$.n = drv.arg(with_text(arg_form::symbol, $1.view()), $2.n); }
   | SYMBOL call                        { $$.n = drv.compound($1.view(), $2.n, 0); }
   | SYMBOL call rect                   { $$.n = drv.compound($1.view(), $2.n, $3.n); }
   | INTEGER                            { $$.n = drv.arg(integer($1.n), 0); }
   | INTEGER rect                       { $$.n = drv.arg(integer($1.n), $2.n); }
   | STRING                             { $$.n = drv.arg(with_text(arg_form::string, $1.view()), 0); }
   | STRING rect                        { $$.n = drv.arg(with_text(arg_form::string, $1.view()), $2.n); }
   | TILDE_STRING opt_sound             { $$.n = drv.arg(integer(drv.text($1.view(), $2.view(), $1.view(), $2.view())), 0); }
   | TILDE_STRING opt_sound TILDE_STRING opt_sound
                                        { $$.n = drv.arg(integer(drv.text($1.view(), $2.view(), $3.view(), $4.view())), 0); }
   | TRANS_REF                          { $$.n = drv.arg(integer(drv.trans_ref($1.n)), 0); }
   | "[" "]"                            { $$.n = bracket(drv, drv.bracket_lists.fresh(), 0); }
   | "[" "]" rect                       { $$.n = bracket(drv, drv.bracket_lists.fresh(), $3.n); }
   | "[" items "]"                      { $$.n = bracket(drv, $2.n, 0); }
   | "[" items "]" rect                 { $$.n = bracket(drv, $2.n, $4.n); }
   ;

/* The inner argument's node; an empty call means the script's own object. */
call: "(" ")"                           { $$.n = drv.arg(with_text(arg_form::symbol, "Myself"), 0); }
    | "(" arg ")"                       { $$.n = $2.n; }
    ;

/* A bracket's items in a list: each a number, or a name (its text). */
items: INTEGER                          { $$.n = add_item(drv, drv.bracket_lists.fresh(), number_value($1.n)); }
     | ANYONE                           { $$.n = add_item(drv, drv.bracket_lists.fresh(), number_value(0)); }
     | SYMBOL                           { $$.n = add_item(drv, drv.bracket_lists.fresh(), $1); }
     | items "." INTEGER                { $$.n = add_item(drv, $1.n, number_value($3.n)); }
     | items "." ANYONE                 { $$.n = add_item(drv, $1.n, number_value(0)); }
     | items "." SYMBOL                 { $$.n = add_item(drv, $1.n, $3); }
     ;

response_list: %empty                   { $$.n = drv.response_lists.fresh(); }
             | response_list RESPONSE INTEGER action_list
                                        { $$ = $1; drv.response_lists[$1.n].push_back(
                                                       {$3.n, drv.action_lists.take($4.n)}); }
             ;

/* The closing parenthesis of ActionOverride may be left out. */
opt_rparen: %empty
          | ")"
          ;

action_list: %empty                     { $$.n = drv.action_lists.fresh(); drv.action_lists[$$.n].reserve(4); }
           | action_list SYMBOL "(" ")" { $$ = $1; add_action(drv, $1.n, $2.view(), drv.arg_lists.fresh()); }
           | action_list SYMBOL "(" args ")"
                                        { $$ = $1; add_action(drv, $1.n, $2.view(), $4.n); }
           | action_list ACTIONOVERRIDE "(" arg "," action opt_rparen
                                        { $$ = $1; drv.action_override($4.n, drv.action_pool[$6.n]);
                                          drv.action_lists[$1.n].push_back(std::move(drv.action_pool[$6.n]));
                                          drv.action_pool.release($6.n); }
           ;

/* The action inside ActionOverride, compiled before its actor is known. */
action: SYMBOL "(" ")"                  { $$.n = compiled_action(drv, $1.view(), drv.arg_lists.fresh()); }
      | SYMBOL "(" args ")"             { $$.n = compiled_action(drv, $1.view(), $3.n); }
      ;

%%

void Bafparser::grammar::parser::error(const std::string&) { Util::parse_error("syntax error"); }
