%require "3.8"
%skeleton "lalr1.cc"
%define api.namespace {Dparser::grammar}
%define api.value.type {Dparser::grammar_value}
%define api.token.prefix {TOK_}
%param {Dparser::driver& drv}

%expect 0

%code requires {
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
int yylex(grammar_value* value, Dparser::driver& drv);
}

namespace {
using Dparser::driver;
using Dparser::grammar_value;
using strings_t = std::vector<std::string>;
using states_t = std::vector<Dlg::state>;
using transitions_t = std::vector<Dlg::trans_ptr>;
using chain_src_t = std::vector<Dparser::chain_line_src>;
using chain_lines_t = std::vector<Dc::chain_line>;
using chain2_t = std::vector<std::pair<std::string, Dlg::tlk_string>>;
using condition_t = std::pair<std::optional<long long>, std::optional<std::string>>;

std::string up(const std::string& s) { return Util::uppercase(s); }

// The values on the parser's stack are small handles (see dparser_types.h):
// what a rule builds is kept in the driver's pool of its type, and the rule
// that uses it takes it out.
template <class T>
std::int32_t put(driver& drv, T value) { return drv.pool_of<T>().add(std::move(value)); }
template <class T>
T& at(driver& drv, const grammar_value& v) { return drv.pool_of<T>()[v.i]; }
template <class T>
T take(driver& drv, const grammar_value& v) { return drv.pool_of<T>().take(v.i); }
// A text read in place: its slot keeps its buffer for the next token, and
// done() frees it once the rule has what it needs. str() copies the text
// out rather than moving it, so a name kept in a dialogue does not carry the
// buffer of a long text that the slot held before.
std::string_view view(driver& drv, const grammar_value& v) { return drv.pool_of<std::string>()[v.i]; }
void done(driver& drv, const grammar_value& v) { drv.pool_of<std::string>().release(v.i); }
std::string str(driver& drv, const grammar_value& v) {
    std::string s(view(drv, v));
    done(drv, v);
    return s;
}
std::optional<long long> weight(const grammar_value& v) {
    return v.i != 0 ? std::optional<long long>(v.n) : std::nullopt;
}
Dparser::header& new_header(driver& drv, grammar_value& out) {
    out.i = put<Dparser::header>(drv, {});
    return at<Dparser::header>(drv, out);
}
}
}

%token START_D_FILE START_TRA_FILE START_LOG_FILE
%token STRING SOUND INLINED_FILE
%token STRING_REF TRANS_REF FORCED_STRING_REF
%token ADD_STATE_TRIGGER ADD_TRANS_ACTION ADD_TRANS_TRIGGER APPEND APPENDI APPEND_EARLY BEGIN
       BRANCH CHAIN2 CHAIN3 COPY_TRANS DO END EXTEND_BOTTOM EXTEND_BOTTOM_REGEXP EXTEND_TOP
       EXTEND_TOP_REGEXP EXTERN EXIT FLAGS GOTO IF IF_FILE_EXISTS INTERJECT INTERJECT_COPY_TRANS
       INTERJECT_COPY_TRANS2 INTERJECT_COPY_TRANS3 INTERJECT_COPY_TRANS4 JOURNAL REPLACE
       REPLACE_ACTION_TEXT REPLACE_ACTION_TEXT_PROCESS REPLACE_ACTION_TEXT_PROCESS_REGEXP
       REPLACE_ACTION_TEXT_REGEXP REPLACE_SAY REPLACE_STATE_TRIGGER REPLACE_TRIGGER_TEXT
       REPLACE_TRIGGER_TEXT_REGEXP REPLY SAY SET_WEIGHT SOLVED_JOURNAL THEN UNSOLVED_JOURNAL WEIGHT
%token EQUALS "=" EQUALSEQUALS "==" PLUS "+" STRING_CONCAT "^"
%token EOF 0 "end of input"

%%

start: START_D_FILE statements          { drv.finish_d_file(take<std::vector<Dc::d_action>>(drv, $2)); }
     | START_TRA_FILE tra_entries       { drv.tra = take<Dc::trans_pairs>(drv, $2); }
     | START_LOG_FILE log_entries       { drv.log = take<std::vector<Dparser::log_line>>(drv, $2); }
     ;

/* Lists are built from the left: their items' actions have run by the time
   the list grows, so the order of side effects is the file's order. */
statements: %empty                      { $$.i = put<std::vector<Dc::d_action>>(drv, {}); }
          | statements statement        { $$ = $1; at<std::vector<Dc::d_action>>(drv, $1).push_back(take<Dc::d_action>(drv, $2)); }
          ;

tra_entries: %empty                     { $$.i = put<Dc::trans_pairs>(drv, {}); }
           | tra_entries TRANS_REF "=" text_value
                                        { $$ = $1; at<Dc::trans_pairs>(drv, $1).emplace_back($2.n, take<Dlg::tlk_string>(drv, $4)); }
           ;

/* A log entry is a TP2 file, two numbers and an optional component name. A
   STRING after the numbers names the component unless a number follows it, in
   which case it starts the next entry; the tail rules decide that with one
   token of look-ahead. Entries are collected last first. */
log_entries: %empty                     { $$.i = put<std::vector<Dparser::log_line>>(drv, {}); }
           | STRING STRING_REF STRING_REF log_tail
                                        { auto t = take<Dparser::log_tail>(drv, $4);
                                          $$.i = put<std::vector<Dparser::log_line>>(drv, drv.log_entries({str(drv, $1), $2.n, $3.n, std::move(t.name)}, std::move(t.rest))); }
           ;

log_tail: %empty                        { $$.i = put<Dparser::log_tail>(drv, {}); }
        | STRING                        { Dparser::log_tail r; r.name = str(drv, $1); $$.i = put<Dparser::log_tail>(drv, std::move(r)); }
        | STRING STRING_REF STRING_REF log_tail
                                        { auto t = take<Dparser::log_tail>(drv, $4); Dparser::log_tail r;
                                          r.rest = std::move(t.rest); r.rest.push_back({str(drv, $1), $2.n, $3.n, std::move(t.name)});
                                          $$.i = put<Dparser::log_tail>(drv, std::move(r)); }
        | STRING STRING STRING_REF STRING_REF log_tail
                                        { auto t = take<Dparser::log_tail>(drv, $5); Dparser::log_tail r;
                                          r.name = str(drv, $1); r.rest = std::move(t.rest);
                                          r.rest.push_back({str(drv, $2), $3.n, $4.n, std::move(t.name)});
                                          $$.i = put<Dparser::log_tail>(drv, std::move(r)); }
        ;

/* Statement headers: each makes its dialogue the current unit. */
begin_header: BEGIN STRING              { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); drv.set_unit(h.dlg); }
            | BEGIN STRING STRING       { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.number = drv.integer(str(drv, $3)); drv.set_unit(h.dlg); }
            ;

append_header: APPEND STRING            { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); drv.set_unit(h.dlg); }
             | APPEND IF_FILE_EXISTS STRING
                                        { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $3)); h.flag1 = true; drv.set_unit(h.dlg); }
             ;

append_early_header: APPEND_EARLY STRING
                                        { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); drv.set_unit(h.dlg); }
                   | APPEND_EARLY IF_FILE_EXISTS STRING
                                        { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $3)); h.flag1 = true; drv.set_unit(h.dlg); }
                   ;

extend_header: EXTEND_TOP STRING strings position_opt
                    { auto& h = new_header(drv, $$); h.flag1 = true; h.dlg = up(str(drv, $2)); h.labels = take<strings_t>(drv, $3); h.number = $4.n; drv.set_unit(h.dlg); }
             | EXTEND_BOTTOM STRING strings position_opt
                    { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.labels = take<strings_t>(drv, $3); h.number = $4.n; drv.set_unit(h.dlg); }
             ;

position_opt: %empty                    { $$.n = 0; }
            | STRING_REF                { $$ = $1; }
            ;

replace_header: REPLACE STRING          { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); drv.set_unit(h.dlg); }
              ;

replace_state_trigger_header: REPLACE_STATE_TRIGGER STRING STRING STRING strings
                    { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.labels = drv.cons(str(drv, $3), take<strings_t>(drv, $5));
                      h.trigger = str(drv, $4); drv.set_unit(h.dlg); }
                            ;

add_state_trigger_header: ADD_STATE_TRIGGER STRING STRING STRING strings
                    { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.labels = drv.cons(str(drv, $3), take<strings_t>(drv, $5));
                      h.trigger = str(drv, $4); drv.set_unit(h.dlg); }
                        ;

add_trans_trigger_header: ADD_TRANS_TRIGGER STRING STRING STRING strings do_numbers
                    { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.labels = drv.cons(str(drv, $3), take<strings_t>(drv, $5));
                      h.trigger = str(drv, $4); h.numbers = take<strings_t>(drv, $6); drv.set_unit(h.dlg); }
                        ;

do_numbers: %empty                      { $$.i = put<strings_t>(drv, {}); }
          | DO strings                  { $$ = $2; }
          ;

chain3_header: CHAIN3 chain3_condition STRING STRING
                    { auto c = take<condition_t>(drv, $2); auto& h = new_header(drv, $$); h.cond_weight = c.first; h.cond_trigger = c.second;
                      h.dlg = up(str(drv, $3)); h.label = str(drv, $4); drv.set_unit(h.dlg); }
             | CHAIN3 chain3_condition IF_FILE_EXISTS STRING STRING
                    { auto c = take<condition_t>(drv, $2); auto& h = new_header(drv, $$); h.cond_weight = c.first; h.cond_trigger = c.second;
                      h.dlg = up(str(drv, $4)); h.label = str(drv, $5); h.flag1 = true; drv.set_unit(h.dlg); }
             ;

chain3_condition: %empty                { $$.i = put<condition_t>(drv, {}); }
                | IF weight_opt STRING THEN
                                        { std::string t = drv.verify_trigger_list(view(drv, $3)); done(drv, $3);
                                          $$.i = put<condition_t>(drv, {weight($2), std::move(t)}); }
                ;

interject_header: INTERJECT STRING STRING STRING
                    { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.label = str(drv, $3); h.variable = str(drv, $4); drv.set_unit(h.dlg); }
                ;

i_c_t_header: INTERJECT_COPY_TRANS STRING STRING STRING
                    { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.label = str(drv, $3); h.variable = str(drv, $4); drv.set_unit(h.dlg); }
            | INTERJECT_COPY_TRANS2 STRING STRING STRING
                    { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.label = str(drv, $3); h.variable = str(drv, $4); h.flag1 = true;
                      drv.set_unit(h.dlg); }
            | INTERJECT_COPY_TRANS3 STRING STRING STRING
                    { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.label = str(drv, $3); h.variable = str(drv, $4); h.flag2 = true;
                      drv.set_unit(h.dlg); }
            | INTERJECT_COPY_TRANS4 STRING STRING STRING
                    { auto& h = new_header(drv, $$); h.dlg = up(str(drv, $2)); h.label = str(drv, $3); h.variable = str(drv, $4);
                      h.flag1 = h.flag2 = true; drv.set_unit(h.dlg); }
            ;

strings: %empty                         { $$.i = put<strings_t>(drv, {}); }
       | strings STRING                 { $$ = $1; at<strings_t>(drv, $1).push_back(str(drv, $2)); }
       ;

integers: %empty                        { $$.i = put<std::vector<long long>>(drv, {}); }
        | integers STRING               { $$ = $1; const long long n = drv.integer(str(drv, $2)); at<std::vector<long long>>(drv, $1).push_back(n); }
        ;

upper_names: %empty                     { $$.i = put<strings_t>(drv, {}); }
           | upper_names STRING         { $$ = $1; at<strings_t>(drv, $1).push_back(up(str(drv, $2))); }
           ;

/* Statements. */
statement: begin_header state_blocks
                { auto h = take<Dparser::header>(drv, $1);
                  $$.i = put<Dc::d_action>(drv, Dc::Create{Dlg::dlg{h.dlg, take<states_t>(drv, $2), h.number}}); }
         | append_header state_blocks END
                { auto h = take<Dparser::header>(drv, $1);
                  $$.i = put<Dc::d_action>(drv, Dc::Append{h.dlg, h.flag1, take<states_t>(drv, $2)}); drv.current_unit.reset(); }
         | append_early_header state_blocks END
                { auto h = take<Dparser::header>(drv, $1);
                  $$.i = put<Dc::d_action>(drv, Dc::Append_early{h.dlg, h.flag1, take<states_t>(drv, $2)}); drv.current_unit.reset(); }
         | extend_header transitions END
                { auto h = take<Dparser::header>(drv, $1);
                  if (h.flag1) { $$.i = put<Dc::d_action>(drv, Dc::Extend_top{h.dlg, std::move(h.labels), h.number, take<transitions_t>(drv, $2)}); }
                  else { $$.i = put<Dc::d_action>(drv, Dc::Extend_bottom{h.dlg, std::move(h.labels), h.number, take<transitions_t>(drv, $2)}); }
                  drv.current_unit.reset(); }
         | replace_header state_blocks END
                { auto h = take<Dparser::header>(drv, $1);
                  $$.i = put<Dc::d_action>(drv, Dc::Replace{h.dlg, take<states_t>(drv, $2)}); drv.current_unit.reset(); }
         | REPLACE_SAY STRING STRING text_value
                { $$.i = put<Dc::d_action>(drv, Dc::Replace_say{up(str(drv, $2)), str(drv, $3), take<Dlg::tlk_string>(drv, $4)}); }
         | replace_state_trigger_header
                { auto h = take<Dparser::header>(drv, $1);
                  $$.i = put<Dc::d_action>(drv, Dc::Replace_state_trigger{h.dlg, std::move(h.labels), drv.verify_trigger_list(h.trigger)});
                  drv.current_unit.reset(); }
         | add_state_trigger_header
                { auto h = take<Dparser::header>(drv, $1);
                  $$.i = put<Dc::d_action>(drv, Dc::Add_state_trigger{h.dlg, std::move(h.labels), drv.verify_trigger_list(h.trigger)});
                  drv.current_unit.reset(); }
         | add_trans_trigger_header
                { auto h = take<Dparser::header>(drv, $1);
                  $$.i = put<Dc::d_action>(drv, Dc::Add_trans_trigger{h.dlg, std::move(h.labels), drv.verify_trigger_list(h.trigger),
                                                                    std::move(h.numbers)});
                  drv.current_unit.reset(); }
         | ADD_TRANS_ACTION STRING BEGIN strings END BEGIN integers END STRING
                { const std::string dlg = up(str(drv, $2)); drv.set_unit(dlg);
                  $$.i = put<Dc::d_action>(drv, Dc::Add_trans_action{dlg, take<strings_t>(drv, $4), take<std::vector<long long>>(drv, $7),
                                                                   drv.verify_action_list(str(drv, $9))});
                  drv.current_unit.reset(); }
         | SET_WEIGHT STRING STRING STRING_REF
                { $$.i = put<Dc::d_action>(drv, Dc::Set_weight{up(str(drv, $2)), str(drv, $3), $4.n}); }
         | chain3_header chain_texts chain_more chain_end
                { auto h = take<Dparser::header>(drv, $1); const auto lines = take<chain_src_t>(drv, $2);
                  $$.i = put<Dc::d_action>(drv, drv.chain3(h, h.cond_trigger, h.cond_weight, h.flag1,
                                  drv.concat(drv.spoken_by(h.dlg, false, lines), take<chain_lines_t>(drv, $3)),
                                  take<transitions_t>(drv, $4), std::nullopt)); }
         | interject_header chain_more chain_end
                { auto h = take<Dparser::header>(drv, $1);
                  $$.i = put<Dc::d_action>(drv, drv.chain3(h, std::nullopt, std::nullopt, false, take<chain_lines_t>(drv, $2),
                                  take<transitions_t>(drv, $3), h.variable)); }
         | i_c_t_header chain_more END
                { auto h = take<Dparser::header>(drv, $1);
                  $$.i = put<Dc::d_action>(drv, drv.chain3(h, std::nullopt, std::nullopt, false, take<chain_lines_t>(drv, $2),
                                  {Dlg::make_trans_of_next(Dlg::Copy{h.dlg, h.label})}, h.variable,
                                  h.flag1, h.flag2)); }
         | REPLACE_TRIGGER_TEXT STRING STRING STRING
                { $$.i = put<Dc::d_action>(drv, Dc::Replace_trigger_text{up(str(drv, $2)), str(drv, $3), str(drv, $4), false}); }
         | REPLACE_TRIGGER_TEXT_REGEXP STRING STRING STRING
                { $$.i = put<Dc::d_action>(drv, Dc::Replace_trigger_text{up(str(drv, $2)), str(drv, $3), str(drv, $4), true}); }
         | REPLACE_ACTION_TEXT STRING STRING STRING upper_names
                { $$.i = put<Dc::d_action>(drv, Dc::Replace_action_text{drv.cons(up(str(drv, $2)), take<strings_t>(drv, $5)), str(drv, $3),
                                                                      str(drv, $4), false}); }
         | REPLACE_ACTION_TEXT_PROCESS STRING STRING STRING upper_names
                { $$.i = put<Dc::d_action>(drv, Dc::Replace_action_text{drv.cons(up(str(drv, $2)), take<strings_t>(drv, $5)), str(drv, $3),
                                                                      drv.verify_action_list(str(drv, $4)), false}); }
         | REPLACE_ACTION_TEXT_REGEXP STRING STRING STRING upper_names
                { $$.i = put<Dc::d_action>(drv, Dc::Replace_action_text{drv.cons(up(str(drv, $2)), take<strings_t>(drv, $5)), str(drv, $3),
                                                                      str(drv, $4), true}); }
         | REPLACE_ACTION_TEXT_PROCESS_REGEXP STRING STRING STRING upper_names
                { $$.i = put<Dc::d_action>(drv, Dc::Replace_action_text{drv.cons(up(str(drv, $2)), take<strings_t>(drv, $5)), str(drv, $3),
                                                                      drv.verify_action_list(str(drv, $4)), true}); }
         ;

/* State blocks. */
state_blocks: %empty                    { $$.i = put<states_t>(drv, {}); }
            | state_blocks state_block  { $$ = $1; auto block = take<states_t>(drv, $2);
                                          at<states_t>(drv, $1) = drv.concat(std::move(at<states_t>(drv, $1)), std::move(block)); }
            ;

state_block: IF weight_opt state_trigger then_opt begin_opt STRING SAY say_texts transitions END
                { $$.i = put<states_t>(drv, drv.process_say_list(weight($2), str(drv, $3), str(drv, $6),
                                                                 take<std::vector<Dlg::tlk_string>>(drv, $8), take<transitions_t>(drv, $9))); }
           | appendi_header state_blocks END
                { auto h = take<Dparser::header>(drv, $1);
                  drv.extra_actions.push_back(Dc::Append{h.dlg, false, take<states_t>(drv, $2)});
                  drv.current_unit = h.previous_unit; $$.i = put<states_t>(drv, {}); }
           | CHAIN2 STRING STRING chain2_texts END STRING STRING
                { drv.chain2(up(str(drv, $2)), str(drv, $3), take<chain2_t>(drv, $4), up(str(drv, $6)), str(drv, $7));
                  $$.i = put<states_t>(drv, {}); }
           ;

appendi_header: APPENDI STRING          { auto& h = new_header(drv, $$); h.previous_unit = drv.current_unit; h.dlg = up(str(drv, $2)); drv.set_unit(h.dlg); }
              ;

/* In n the weight; i is 1 when there is one. */
weight_opt: %empty                      { $$.i = 0; }
          | WEIGHT STRING_REF           { $$.n = $2.n; $$.i = 1; }
          ;

state_trigger: STRING                   { const std::string_view t = view(drv, $1);
                                          std::string r = t.empty() ? std::string() : drv.verify_trigger_list(t); done(drv, $1);
                                          $$.i = put<std::string>(drv, std::move(r)); }
             ;

then_opt: %empty | THEN;
begin_opt: %empty | BEGIN;

say_texts: text_value                   { auto t = take<Dlg::tlk_string>(drv, $1); $$.i = put<std::vector<Dlg::tlk_string>>(drv, {});
                                          at<std::vector<Dlg::tlk_string>>(drv, $$).push_back(std::move(t)); }
         | say_texts "=" text_value     { $$ = $1; at<std::vector<Dlg::tlk_string>>(drv, $1).push_back(take<Dlg::tlk_string>(drv, $3)); }
         ;

chain2_texts: text_value                { auto t = take<Dlg::tlk_string>(drv, $1); $$.i = put<chain2_t>(drv, {});
                                          at<chain2_t>(drv, $$).emplace_back("", std::move(t)); }
            | text_value "=" chain2_texts
                                        { $$.i = put<chain2_t>(drv, drv.cons(std::pair<std::string, Dlg::tlk_string>("", take<Dlg::tlk_string>(drv, $1)),
                                                                             take<chain2_t>(drv, $3))); }
            | text_value "==" chain2_texts
                                        { $$.i = put<chain2_t>(drv, drv.cons(std::pair<std::string, Dlg::tlk_string>("==", take<Dlg::tlk_string>(drv, $1)),
                                                                             take<chain2_t>(drv, $3))); }
            ;

/* Transitions. */
transitions: %empty                     { $$.i = put<transitions_t>(drv, {}); }
           | transitions transition     { $$ = $1; at<transitions_t>(drv, $1).push_back(take<Dlg::trans_ptr>(drv, $2)); }
           ;

transition: IF trans_trigger then_opt features target
                { auto features = take<std::vector<Dparser::feature>>(drv, $4);
                  $$.i = put<Dlg::trans_ptr>(drv, drv.apply_trans_features(take<std::optional<std::string>>(drv, $2), std::nullopt, std::move(features),
                                                                           take<Dlg::trans_next>(drv, $5))); }
          | "+" trigger_opt "+" text_value features target
                { const std::string_view trigger = view(drv, $2); auto features = take<std::vector<Dparser::feature>>(drv, $5);
                  std::optional<std::string> checked;
                  if (!trigger.empty()) { checked = drv.verify_trigger_list(trigger); }
                  done(drv, $2);
                  $$.i = put<Dlg::trans_ptr>(drv, drv.apply_trans_features(std::move(checked), take<Dlg::tlk_string>(drv, $4), std::move(features),
                                                                           take<Dlg::trans_next>(drv, $6))); }
          | COPY_TRANS STRING STRING
                { $$.i = put<Dlg::trans_ptr>(drv, Dlg::make_trans_of_next(Dlg::Copy{up(str(drv, $2)), str(drv, $3)})); }
          ;

trans_trigger: STRING                   { const std::string_view t = view(drv, $1); std::optional<std::string> r;
                                          if (!t.empty()) { r = drv.verify_trigger_list(t); }
                                          done(drv, $1); $$.i = put<std::optional<std::string>>(drv, std::move(r)); }
             ;

trigger_opt: STRING                     { $$ = $1; }
           | %empty                     { $$.i = drv.pool_of<std::string>().fresh(); }
           ;

features: %empty                        { $$.i = put<std::vector<Dparser::feature>>(drv, {}); }
        | features feature              { $$ = $1; at<std::vector<Dparser::feature>>(drv, $1).push_back(take<Dparser::feature>(drv, $2)); }
        ;

feature: REPLY text_value               { Dparser::feature f{}; f.kind = Dparser::feature::reply; f.text = take<Dlg::tlk_string>(drv, $2);
                                          $$.i = put<Dparser::feature>(drv, std::move(f)); }
       | DO STRING                      { Dparser::feature f{}; f.kind = Dparser::feature::action; f.action_text = drv.verify_action_list(view(drv, $2)); done(drv, $2);
                                          $$.i = put<Dparser::feature>(drv, std::move(f)); }
       | JOURNAL text_value             { Dparser::feature f{}; f.kind = Dparser::feature::journal; f.text = take<Dlg::tlk_string>(drv, $2);
                                          $$.i = put<Dparser::feature>(drv, std::move(f)); }
       | SOLVED_JOURNAL text_value      { Dparser::feature f{}; f.kind = Dparser::feature::journal; f.text = take<Dlg::tlk_string>(drv, $2);
                                          f.journal_kind = Dlg::journal_kind::Solved_journal; $$.i = put<Dparser::feature>(drv, std::move(f)); }
       | UNSOLVED_JOURNAL text_value    { Dparser::feature f{}; f.kind = Dparser::feature::journal; f.text = take<Dlg::tlk_string>(drv, $2);
                                          f.journal_kind = Dlg::journal_kind::Unsolved_journal; $$.i = put<Dparser::feature>(drv, std::move(f)); }
       | FLAGS STRING                   { Dparser::feature f{}; f.kind = Dparser::feature::flags; f.flags_value = drv.integer(str(drv, $2));
                                          $$.i = put<Dparser::feature>(drv, std::move(f)); }
       ;

target: GOTO STRING                     { $$.i = put<Dlg::trans_next>(drv, Dlg::Symbolic{drv.unit(), str(drv, $2), false}); }
      | "+" STRING                      { $$.i = put<Dlg::trans_next>(drv, Dlg::Symbolic{drv.unit(), str(drv, $2), false}); }
      | EXTERN STRING STRING            { $$.i = put<Dlg::trans_next>(drv, Dlg::Symbolic{up(str(drv, $2)), str(drv, $3), false}); }
      | EXTERN IF_FILE_EXISTS STRING STRING
                                        { $$.i = put<Dlg::trans_next>(drv, Dlg::Symbolic{up(str(drv, $3)), str(drv, $4), true}); }
      | EXIT                            { $$.i = put<Dlg::trans_next>(drv, Dlg::Exit{}); }
      ;

/* Chains. */
chain_texts: chain_condition text_value chain_action
                { Dparser::chain_line_src line{take<std::optional<std::string>>(drv, $1), take<Dlg::tlk_string>(drv, $2),
                                               take<std::optional<std::string>>(drv, $3)};
                  $$.i = put<chain_src_t>(drv, {}); at<chain_src_t>(drv, $$).push_back(std::move(line)); }
           | chain_condition text_value chain_action "=" chain_texts
                { Dparser::chain_line_src line{take<std::optional<std::string>>(drv, $1), take<Dlg::tlk_string>(drv, $2),
                                               take<std::optional<std::string>>(drv, $3)};
                  $$.i = put<chain_src_t>(drv, drv.chain_cons(std::move(line), take<chain_src_t>(drv, $5))); }
           ;

chain_condition: IF STRING then_opt     { std::string t = drv.verify_trigger_list(view(drv, $2)); done(drv, $2);
                                          $$.i = put<std::optional<std::string>>(drv, std::move(t)); }
               | %empty                 { $$.i = put<std::optional<std::string>>(drv, std::nullopt); }
               ;

chain_action: %empty                    { $$.i = put<std::optional<std::string>>(drv, std::nullopt); }
            | DO STRING                 { std::string t = drv.verify_action_list(view(drv, $2)); done(drv, $2);
                                          $$.i = put<std::optional<std::string>>(drv, std::move(t)); }
            ;

/* Right recursion, as written: a speaker's lines are numbered when its group
   is complete. */
chain_more: %empty                      { $$.i = put<chain_lines_t>(drv, {}); }
          | "==" STRING chain_texts chain_more
                { const auto lines = take<chain_src_t>(drv, $3);
                  $$.i = put<chain_lines_t>(drv, drv.concat(drv.spoken_by(up(str(drv, $2)), false, lines), take<chain_lines_t>(drv, $4))); }
          | "==" IF_FILE_EXISTS STRING chain_texts chain_more
                { const auto lines = take<chain_src_t>(drv, $4);
                  $$.i = put<chain_lines_t>(drv, drv.concat(drv.spoken_by(up(str(drv, $3)), true, lines), take<chain_lines_t>(drv, $5))); }
          | BRANCH STRING BEGIN chain_more END chain_more
                { $$.i = put<chain_lines_t>(drv, drv.branch(str(drv, $2), take<chain_lines_t>(drv, $4), take<chain_lines_t>(drv, $6))); }
          ;

chain_end: END STRING STRING            { $$.i = put<transitions_t>(drv, {Dlg::make_trans_of_next(Dlg::Symbolic{up(str(drv, $2)), str(drv, $3), false})}); }
         | EXTERN STRING STRING         { $$.i = put<transitions_t>(drv, {Dlg::make_trans_of_next(Dlg::Symbolic{up(str(drv, $2)), str(drv, $3), false})}); }
         | COPY_TRANS STRING STRING     { $$.i = put<transitions_t>(drv, {Dlg::make_trans_of_next(Dlg::Copy{up(str(drv, $2)), str(drv, $3)})}); }
         | EXIT                         { $$.i = put<transitions_t>(drv, {Dlg::make_trans_of_next(Dlg::Exit{})}); }
         | END transitions              { $$ = $2; }
         ;

/* Text values. */
concat_string: STRING                   { $$ = $1; }
             | STRING "^" concat_string { std::string s = str(drv, $1); s += take<std::string>(drv, $3); $$.i = put<std::string>(drv, std::move(s)); }
             ;

sound_opt: %empty                       { $$.i = drv.pool_of<std::string>().fresh(); }
         | SOUND                        { $$ = $1; }
         ;

text_value: concat_string sound_opt     { $$.i = put<Dlg::tlk_string>(drv, drv.local(view(drv, $1), view(drv, $2)));
                                          done(drv, $1); done(drv, $2); }
          | concat_string sound_opt concat_string sound_opt
                                        { $$.i = put<Dlg::tlk_string>(drv, drv.local(view(drv, $1), view(drv, $2), view(drv, $3), view(drv, $4)));
                                          done(drv, $1); done(drv, $2); done(drv, $3); done(drv, $4); }
          | STRING_REF                  { $$.i = put<Dlg::tlk_string>(drv, Dlg::Tlk_index{$1.n}); }
          | TRANS_REF                   { $$.i = put<Dlg::tlk_string>(drv, drv.trans_ref($1.n)); }
          | FORCED_STRING_REF text_value
                                        { const auto text = take<Dlg::tlk_string>(drv, $2); $$.i = put<Dlg::tlk_string>(drv, drv.forced($1.n, text)); }
          ;

%%

void Dparser::grammar::parser::error(const std::string&) { Util::parse_error("syntax error"); }
