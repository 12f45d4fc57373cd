%require "3.8"
%skeleton "lalr1.cc"
%define api.namespace {Dparser::grammar}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define parse.assert
%param {Dparser::driver& drv}

%expect 0

%code requires {
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogues/d_action.h"
#include "strings/dc.h"

#include "dialogues/dparser_types.h"

namespace Dparser {
struct driver;
}
}

%code {
#include "dialogues/dparser.h"
#include "foundation/util.h"

namespace Dparser::grammar {
parser::symbol_type yylex(Dparser::driver& drv);
}

namespace {
std::string up(const std::string& s) { return Util::uppercase(s); }

// Statements, headers, texts and targets travel on the parser's stack by
// pointer: every slot of the stack is as large as the largest value.
std::unique_ptr<Dparser::header> new_header() { return std::make_unique<Dparser::header>(); }
std::unique_ptr<Dc::d_action> boxed_action(Dc::d_action a) {
    return std::make_unique<Dc::d_action>(std::move(a));
}
std::unique_ptr<Dlg::tlk_string> boxed_text(Dlg::tlk_string t) {
    return std::make_unique<Dlg::tlk_string>(std::move(t));
}
std::unique_ptr<Dlg::trans_next> boxed_next(Dlg::trans_next n) {
    return std::make_unique<Dlg::trans_next>(std::move(n));
}
}
}

%token START_D_FILE START_TRA_FILE START_LOG_FILE
%token <std::string> STRING SOUND INLINED_FILE
%token <long long> STRING_REF TRANS_REF FORCED_STRING_REF
%token ADD_STATE_TRIGGER ADD_TRANS_ACTION ADD_TRANS_TRIGGER APPEND APPENDI APPEND_EARLY BEGIN
       BRANCH CHAIN2 CHAIN3 COPY_TRANS DO END EXTEND_BOTTOM EXTEND_BOTTOM_REGEXP EXTEND_TOP
       EXTEND_TOP_REGEXP EXTERN EXIT FLAGS GOTO IF IF_FILE_EXISTS INTERJECT INTERJECT_COPY_TRANS
       INTERJECT_COPY_TRANS2 INTERJECT_COPY_TRANS3 INTERJECT_COPY_TRANS4 JOURNAL REPLACE
       REPLACE_ACTION_TEXT REPLACE_ACTION_TEXT_PROCESS REPLACE_ACTION_TEXT_PROCESS_REGEXP
       REPLACE_ACTION_TEXT_REGEXP REPLACE_SAY REPLACE_STATE_TRIGGER REPLACE_TRIGGER_TEXT
       REPLACE_TRIGGER_TEXT_REGEXP REPLY SAY SET_WEIGHT SOLVED_JOURNAL THEN UNSOLVED_JOURNAL WEIGHT
%token EQUALS "=" EQUALSEQUALS "==" PLUS "+" STRING_CONCAT "^"
%token EOF 0 "end of input"

%nterm <std::vector<Dc::d_action>> statements
%nterm <std::unique_ptr<Dc::d_action>> statement
%nterm <std::unique_ptr<Dparser::header>> begin_header append_header append_early_header extend_header
       replace_header replace_state_trigger_header add_state_trigger_header
       add_trans_trigger_header chain3_header interject_header i_c_t_header appendi_header
%nterm <std::pair<std::optional<long long>, std::optional<std::string>>> chain3_condition
%nterm <std::vector<std::string>> strings upper_names do_numbers
%nterm <std::vector<long long>> integers
%nterm <long long> position_opt
%nterm <std::vector<Dlg::state>> state_blocks state_block
%nterm <std::optional<long long>> weight_opt
%nterm <std::string> state_trigger trigger_opt concat_string sound_opt
%nterm <std::vector<Dlg::tlk_string>> say_texts
%nterm <std::vector<std::pair<std::string, Dlg::tlk_string>>> chain2_texts
%nterm <std::vector<Dlg::trans_ptr>> transitions chain_end
%nterm <Dlg::trans_ptr> transition
%nterm <std::optional<std::string>> trans_trigger chain_condition chain_action
%nterm <std::vector<Dparser::feature>> features
%nterm <std::unique_ptr<Dparser::feature>> feature
%nterm <std::unique_ptr<Dlg::trans_next>> target
%nterm <std::vector<Dparser::chain_line_src>> chain_texts
%nterm <std::vector<Dc::chain_line>> chain_more
%nterm <std::unique_ptr<Dlg::tlk_string>> text_value
%nterm <Dc::trans_pairs> tra_entries
%nterm <std::vector<Dparser::log_line>> log_entries
%nterm <Dparser::log_tail> log_tail

%%

start: START_D_FILE statements          { drv.finish_d_file(std::move($2)); }
     | START_TRA_FILE tra_entries       { drv.tra = std::move($2); }
     | START_LOG_FILE log_entries       { drv.log = std::move($2); }
     ;

/* Lists are built from the left: their items' actions have run by the time
   the list grows, so the order of side effects is the file's order. */
statements: %empty                      { }
          | statements statement        { $$ = std::move($1); $$.push_back(std::move(*$2)); }
          ;

tra_entries: %empty                     { }
           | tra_entries TRANS_REF "=" text_value
                                        { $$ = std::move($1); $$.emplace_back($2, std::move(*$4)); }
           ;

/* A log entry is a TP2 file, two numbers and an optional component name. A
   STRING after the numbers names the component unless a number follows it, in
   which case it starts the next entry; the tail rules decide that with one
   token of look-ahead. Entries are collected last first. */
log_entries: %empty                     { }
           | STRING STRING_REF STRING_REF log_tail
                                        { $$ = drv.log_entries({$1, $2, $3, std::move($4.name)}, std::move($4.rest)); }
           ;

log_tail: %empty                        { }
        | STRING                        { $$.name = std::move($1); }
        | STRING STRING_REF STRING_REF log_tail
                                        { $$.rest = std::move($4.rest); $$.rest.push_back({$1, $2, $3, std::move($4.name)}); }
        | STRING STRING STRING_REF STRING_REF log_tail
                                        { $$.name = std::move($1); $$.rest = std::move($5.rest);
                                          $$.rest.push_back({$2, $3, $4, std::move($5.name)}); }
        ;

/* Statement headers: each makes its dialogue the current unit. */
begin_header: BEGIN STRING              { $$ = new_header(); $$->dlg = up($2); drv.set_unit($$->dlg); }
            | BEGIN STRING STRING       { $$ = new_header(); $$->dlg = up($2); $$->number = drv.integer($3); drv.set_unit($$->dlg); }
            ;

append_header: APPEND STRING            { $$ = new_header(); $$->dlg = up($2); drv.set_unit($$->dlg); }
             | APPEND IF_FILE_EXISTS STRING
                                        { $$ = new_header(); $$->dlg = up($3); $$->flag1 = true; drv.set_unit($$->dlg); }
             ;

append_early_header: APPEND_EARLY STRING
                                        { $$ = new_header(); $$->dlg = up($2); drv.set_unit($$->dlg); }
                   | APPEND_EARLY IF_FILE_EXISTS STRING
                                        { $$ = new_header(); $$->dlg = up($3); $$->flag1 = true; drv.set_unit($$->dlg); }
                   ;

extend_header: EXTEND_TOP STRING strings position_opt
                    { $$ = new_header(); $$->flag1 = true; $$->dlg = up($2); $$->labels = std::move($3); $$->number = $4; drv.set_unit($$->dlg); }
             | EXTEND_BOTTOM STRING strings position_opt
                    { $$ = new_header(); $$->dlg = up($2); $$->labels = std::move($3); $$->number = $4; drv.set_unit($$->dlg); }
             ;

position_opt: %empty                    { $$ = 0; }
            | STRING_REF                { $$ = $1; }
            ;

replace_header: REPLACE STRING          { $$ = new_header(); $$->dlg = up($2); drv.set_unit($$->dlg); }
              ;

replace_state_trigger_header: REPLACE_STATE_TRIGGER STRING STRING STRING strings
                    { $$ = new_header(); $$->dlg = up($2); $$->labels = drv.cons(std::move($3), std::move($5)); $$->trigger = $4; drv.set_unit($$->dlg); }
                            ;

add_state_trigger_header: ADD_STATE_TRIGGER STRING STRING STRING strings
                    { $$ = new_header(); $$->dlg = up($2); $$->labels = drv.cons(std::move($3), std::move($5)); $$->trigger = $4; drv.set_unit($$->dlg); }
                        ;

add_trans_trigger_header: ADD_TRANS_TRIGGER STRING STRING STRING strings do_numbers
                    { $$ = new_header(); $$->dlg = up($2); $$->labels = drv.cons(std::move($3), std::move($5)); $$->trigger = $4;
                      $$->numbers = std::move($6); drv.set_unit($$->dlg); }
                        ;

do_numbers: %empty                      { }
          | DO strings                  { $$ = std::move($2); }
          ;

chain3_header: CHAIN3 chain3_condition STRING STRING
                    { $$ = new_header(); $$->cond_weight = $2.first; $$->cond_trigger = $2.second; $$->dlg = up($3); $$->label = $4; drv.set_unit($$->dlg); }
             | CHAIN3 chain3_condition IF_FILE_EXISTS STRING STRING
                    { $$ = new_header(); $$->cond_weight = $2.first; $$->cond_trigger = $2.second; $$->dlg = up($4); $$->label = $5;
                      $$->flag1 = true; drv.set_unit($$->dlg); }
             ;

chain3_condition: %empty                { }
                | IF weight_opt STRING THEN
                                        { $$ = {$2, drv.verify_trigger_list($3)}; }
                ;

interject_header: INTERJECT STRING STRING STRING
                    { $$ = new_header(); $$->dlg = up($2); $$->label = $3; $$->variable = $4; drv.set_unit($$->dlg); }
                ;

i_c_t_header: INTERJECT_COPY_TRANS STRING STRING STRING
                    { $$ = new_header(); $$->dlg = up($2); $$->label = $3; $$->variable = $4; drv.set_unit($$->dlg); }
            | INTERJECT_COPY_TRANS2 STRING STRING STRING
                    { $$ = new_header(); $$->dlg = up($2); $$->label = $3; $$->variable = $4; $$->flag1 = true; drv.set_unit($$->dlg); }
            | INTERJECT_COPY_TRANS3 STRING STRING STRING
                    { $$ = new_header(); $$->dlg = up($2); $$->label = $3; $$->variable = $4; $$->flag2 = true; drv.set_unit($$->dlg); }
            | INTERJECT_COPY_TRANS4 STRING STRING STRING
                    { $$ = new_header(); $$->dlg = up($2); $$->label = $3; $$->variable = $4; $$->flag1 = $$->flag2 = true; drv.set_unit($$->dlg); }
            ;

strings: %empty                         { }
       | strings STRING                 { $$ = std::move($1); $$.push_back(std::move($2)); }
       ;

integers: %empty                        { }
        | integers STRING               { $$ = std::move($1); $$.push_back(drv.integer($2)); }
        ;

upper_names: %empty                     { }
           | upper_names STRING         { $$ = std::move($1); $$.push_back(up($2)); }
           ;

/* Statements. */
statement: begin_header state_blocks
                { $$ = boxed_action(Dc::Create{Dlg::dlg{$1->dlg, std::move($2), $1->number}}); }
         | append_header state_blocks END
                { $$ = boxed_action(Dc::Append{$1->dlg, $1->flag1, std::move($2)}); drv.current_unit.reset(); }
         | append_early_header state_blocks END
                { $$ = boxed_action(Dc::Append_early{$1->dlg, $1->flag1, std::move($2)}); drv.current_unit.reset(); }
         | extend_header transitions END
                { if ($1->flag1) { $$ = boxed_action(Dc::Extend_top{$1->dlg, std::move($1->labels), $1->number, std::move($2)}); }
                  else { $$ = boxed_action(Dc::Extend_bottom{$1->dlg, std::move($1->labels), $1->number, std::move($2)}); }
                  drv.current_unit.reset(); }
         | replace_header state_blocks END
                { $$ = boxed_action(Dc::Replace{$1->dlg, std::move($2)}); drv.current_unit.reset(); }
         | REPLACE_SAY STRING STRING text_value
                { $$ = boxed_action(Dc::Replace_say{up($2), $3, std::move(*$4)}); }
         | replace_state_trigger_header
                { $$ = boxed_action(Dc::Replace_state_trigger{$1->dlg, std::move($1->labels), drv.verify_trigger_list($1->trigger)});
                  drv.current_unit.reset(); }
         | add_state_trigger_header
                { $$ = boxed_action(Dc::Add_state_trigger{$1->dlg, std::move($1->labels), drv.verify_trigger_list($1->trigger)});
                  drv.current_unit.reset(); }
         | add_trans_trigger_header
                { $$ = boxed_action(Dc::Add_trans_trigger{$1->dlg, std::move($1->labels), drv.verify_trigger_list($1->trigger),
                                             std::move($1->numbers)});
                  drv.current_unit.reset(); }
         | ADD_TRANS_ACTION STRING BEGIN strings END BEGIN integers END STRING
                { drv.set_unit(up($2));
                  $$ = boxed_action(Dc::Add_trans_action{up($2), std::move($4), std::move($7), drv.verify_action_list($9)});
                  drv.current_unit.reset(); }
         | SET_WEIGHT STRING STRING STRING_REF
                { $$ = boxed_action(Dc::Set_weight{up($2), $3, $4}); }
         | chain3_header chain_texts chain_more chain_end
                { $$ = boxed_action(drv.chain3(*$1, $1->cond_trigger, $1->cond_weight, $1->flag1,
                                  drv.concat(drv.spoken_by($1->dlg, false, $2), std::move($3)),
                                  std::move($4), std::nullopt)); }
         | interject_header chain_more chain_end
                { $$ = boxed_action(drv.chain3(*$1, std::nullopt, std::nullopt, false, std::move($2), std::move($3),
                                  $1->variable)); }
         | i_c_t_header chain_more END
                { $$ = boxed_action(drv.chain3(*$1, std::nullopt, std::nullopt, false, std::move($2),
                                  {Dlg::make_trans_of_next(Dlg::Copy{$1->dlg, $1->label})}, $1->variable,
                                  $1->flag1, $1->flag2)); }
         | REPLACE_TRIGGER_TEXT STRING STRING STRING
                { $$ = boxed_action(Dc::Replace_trigger_text{up($2), $3, $4, false}); }
         | REPLACE_TRIGGER_TEXT_REGEXP STRING STRING STRING
                { $$ = boxed_action(Dc::Replace_trigger_text{up($2), $3, $4, true}); }
         | REPLACE_ACTION_TEXT STRING STRING STRING upper_names
                { $$ = boxed_action(Dc::Replace_action_text{drv.cons(up($2), std::move($5)), $3, $4, false}); }
         | REPLACE_ACTION_TEXT_PROCESS STRING STRING STRING upper_names
                { $$ = boxed_action(Dc::Replace_action_text{drv.cons(up($2), std::move($5)), $3, drv.verify_action_list($4), false}); }
         | REPLACE_ACTION_TEXT_REGEXP STRING STRING STRING upper_names
                { $$ = boxed_action(Dc::Replace_action_text{drv.cons(up($2), std::move($5)), $3, $4, true}); }
         | REPLACE_ACTION_TEXT_PROCESS_REGEXP STRING STRING STRING upper_names
                { $$ = boxed_action(Dc::Replace_action_text{drv.cons(up($2), std::move($5)), $3, drv.verify_action_list($4), true}); }
         ;

/* State blocks. */
state_blocks: %empty                    { }
            | state_blocks state_block  { $$ = drv.concat(std::move($1), std::move($2)); }
            ;

state_block: IF weight_opt state_trigger then_opt begin_opt STRING SAY say_texts transitions END
                { $$ = drv.process_say_list($2, std::move($3), std::move($6), std::move($8), std::move($9)); }
           | appendi_header state_blocks END
                { drv.extra_actions.push_back(Dc::Append{$1->dlg, false, std::move($2)});
                  drv.current_unit = $1->previous_unit; }
           | CHAIN2 STRING STRING chain2_texts END STRING STRING
                { drv.chain2(up($2), $3, $4, up($6), $7); }
           ;

appendi_header: APPENDI STRING          { $$ = new_header(); $$->previous_unit = drv.current_unit; $$->dlg = up($2); drv.set_unit($$->dlg); }
              ;

weight_opt: %empty                      { }
          | WEIGHT STRING_REF           { $$ = $2; }
          ;

state_trigger: STRING                   { $$ = $1.empty() ? std::string() : drv.verify_trigger_list($1); }
             ;

then_opt: %empty | THEN;
begin_opt: %empty | BEGIN;

say_texts: text_value                   { $$.push_back(std::move(*$1)); }
         | say_texts "=" text_value     { $$ = std::move($1); $$.push_back(std::move(*$3)); }
         ;

chain2_texts: text_value                { $$.emplace_back("", std::move(*$1)); }
            | text_value "=" chain2_texts
                                        { $$ = drv.cons(std::pair<std::string, Dlg::tlk_string>("", std::move(*$1)), std::move($3)); }
            | text_value "==" chain2_texts
                                        { $$ = drv.cons(std::pair<std::string, Dlg::tlk_string>("==", std::move(*$1)), std::move($3)); }
            ;

/* Transitions. */
transitions: %empty                     { }
           | transitions transition     { $$ = std::move($1); $$.push_back(std::move($2)); }
           ;

transition: IF trans_trigger then_opt features target
                { $$ = drv.apply_trans_features(std::move($2), std::nullopt, $4, std::move(*$5)); }
          | "+" trigger_opt "+" text_value features target
                { $$ = drv.apply_trans_features($2.empty() ? std::nullopt : std::optional<std::string>(drv.verify_trigger_list($2)),
                                      std::move(*$4), $5, std::move(*$6)); }
          | COPY_TRANS STRING STRING
                { $$ = Dlg::make_trans_of_next(Dlg::Copy{up($2), $3}); }
          ;

trans_trigger: STRING                   { if (!$1.empty()) { $$ = drv.verify_trigger_list($1); } }
             ;

trigger_opt: STRING                     { $$ = std::move($1); }
           | %empty                     { }
           ;

features: %empty                        { }
        | features feature              { $$ = std::move($1); $$.push_back(std::move(*$2)); }
        ;

feature: REPLY text_value               { $$ = std::make_unique<Dparser::feature>(); $$->kind = Dparser::feature::reply; $$->text = std::move(*$2); }
       | DO STRING                      { $$ = std::make_unique<Dparser::feature>(); $$->kind = Dparser::feature::action; $$->action_text = drv.verify_action_list($2); }
       | JOURNAL text_value             { $$ = std::make_unique<Dparser::feature>(); $$->kind = Dparser::feature::journal; $$->text = std::move(*$2); }
       | SOLVED_JOURNAL text_value      { $$ = std::make_unique<Dparser::feature>(); $$->kind = Dparser::feature::journal; $$->text = std::move(*$2);
                                          $$->journal_kind = Dlg::journal_kind::Solved_journal; }
       | UNSOLVED_JOURNAL text_value    { $$ = std::make_unique<Dparser::feature>(); $$->kind = Dparser::feature::journal; $$->text = std::move(*$2);
                                          $$->journal_kind = Dlg::journal_kind::Unsolved_journal; }
       | FLAGS STRING                   { $$ = std::make_unique<Dparser::feature>(); $$->kind = Dparser::feature::flags; $$->flags_value = drv.integer($2); }
       ;

target: GOTO STRING                     { $$ = boxed_next(Dlg::Symbolic{drv.unit(), $2, false}); }
      | "+" STRING                      { $$ = boxed_next(Dlg::Symbolic{drv.unit(), $2, false}); }
      | EXTERN STRING STRING            { $$ = boxed_next(Dlg::Symbolic{up($2), $3, false}); }
      | EXTERN IF_FILE_EXISTS STRING STRING
                                        { $$ = boxed_next(Dlg::Symbolic{up($3), $4, true}); }
      | EXIT                            { $$ = boxed_next(Dlg::Exit{}); }
      ;

/* Chains. */
chain_texts: chain_condition text_value chain_action
                { $$.push_back({std::move($1), std::move(*$2), std::move($3)}); }
           | chain_condition text_value chain_action "=" chain_texts
                { $$ = drv.chain_cons({std::move($1), std::move(*$2), std::move($3)}, std::move($5)); }
           ;

chain_condition: IF STRING then_opt     { $$ = drv.verify_trigger_list($2); }
               | %empty                 { }
               ;

chain_action: %empty                    { }
            | DO STRING                 { $$ = drv.verify_action_list($2); }
            ;

/* Right recursion, as written: a speaker's lines are numbered when its group
   is complete. */
chain_more: %empty                      { }
          | "==" STRING chain_texts chain_more
                { $$ = drv.concat(drv.spoken_by(up($2), false, $3), std::move($4)); }
          | "==" IF_FILE_EXISTS STRING chain_texts chain_more
                { $$ = drv.concat(drv.spoken_by(up($3), true, $4), std::move($5)); }
          | BRANCH STRING BEGIN chain_more END chain_more
                { $$ = drv.branch($2, std::move($4), std::move($6)); }
          ;

chain_end: END STRING STRING            { $$.push_back(Dlg::make_trans_of_next(Dlg::Symbolic{up($2), $3, false})); }
         | EXTERN STRING STRING         { $$.push_back(Dlg::make_trans_of_next(Dlg::Symbolic{up($2), $3, false})); }
         | COPY_TRANS STRING STRING     { $$.push_back(Dlg::make_trans_of_next(Dlg::Copy{up($2), $3})); }
         | EXIT                         { $$.push_back(Dlg::make_trans_of_next(Dlg::Exit{})); }
         | END transitions              { $$ = std::move($2); }
         ;

/* Text values. */
concat_string: STRING                   { $$ = std::move($1); }
             | STRING "^" concat_string { $$ = std::move($1) + $3; }
             ;

sound_opt: %empty                       { }
         | SOUND                        { $$ = std::move($1); }
         ;

text_value: concat_string sound_opt     { $$ = boxed_text(drv.local(std::move($1), std::move($2))); }
          | concat_string sound_opt concat_string sound_opt
                                        { $$ = boxed_text(drv.local(std::move($1), std::move($2), std::move($3), std::move($4))); }
          | STRING_REF                  { $$ = boxed_text(Dlg::Tlk_index{$1}); }
          | TRANS_REF                   { $$ = boxed_text(drv.trans_ref($1)); }
          | FORCED_STRING_REF text_value
                                        { $$ = boxed_text(drv.forced($1, *$2)); }
          ;

%%

void Dparser::grammar::parser::error(const std::string&) { Util::parse_error("syntax error"); }
