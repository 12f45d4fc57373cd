%require "3.8"
%skeleton "lalr1.cc"
%define api.namespace {Tparser::grammar}
%define api.value.type variant
%define api.value.automove
%define api.token.constructor
%define api.token.prefix {TOK_}
%define parse.assert
%define parse.error detailed
%param {Tparser::driver& drv}
/* The known conflicts, all shift/reduce on STRING and all settled by shifting,
   as the language wants. A plain text after
   1. a complete translatable is its female text (SAY 0 ~a~ x = 1 fails);
   2. the file pairs of COPY, COPY_EXISTING and COPY_EXISTING_REGEXP starts
      another pair, not an assignment patch;
   3. the names of PATCH_INCLUDE,
   4. of PATCH_REINCLUDE,
   5. of REMOVE_MEMORIZED_SPELL, and
   6. the upper-cased names of REMOVE_CRE_ITEM, REMOVE_KNOWN_SPELL and
      REMOVE_STORE_ITEM (one state) is one more name;
   7. the stock of ADD_STORE_ITEM is its extra text.
   The grammar tests hold a case for each. */
%expect 7

%code requires {
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tp2/language/tp.h"
#include "tp2/language/tparser_driver.h"
}

%code {
#include "foundation/context.h"
#include "foundation/util.h"

namespace Tparser::grammar {
parser::symbol_type yylex(Tparser::driver& drv);
}

using namespace Tp;
}

/* The lexer's tokens, in the order of Tlexer::token_kind (EOF first), so that
   a token kind and its bison code differ by a constant; the lexer adapter in
   tparser.cpp relies on it, and a test checks every name. */
%token END_OF_TEXT 0
%token <std::string> STRING
%token <std::string> SOUND
%token <std::unique_ptr<Tparser::inlined>> INLINED_FILE
%token <int> STRING_REF
%token <int> TRANS_REF
%token <int> FORCED_STRING_REF
%token LPAREN RPAREN QUESTION DOLLARS COLON SEMICOLON PLUS MINUS TIMES TIMESTIMES DIVIDE
%token EQUALS GT LT STRING_CONCAT PLUS_EQUALS MINUS_EQUALS TIMES_EQUALS DIVIDE_EQUALS OR_EQUALS
%token AND_EQUALS BLSL_EQUALS BLSR_EQUALS BXOR_EQUALS NOT BAND BOR BXOR AND OR BLSL BLSR
%token BNOT GTE LTE EQUALSEQUALS NOTEQUALS ACTION_BASH_FOR ACTION_FOR_EACH ACTION_IF ACTION_READLN
%token ADD_CRE_ITEM ADD_KIT ADD_KNOWN_SPELL ADD_MAP_NOTE ADD_MEMORIZED_SPELL ADD_MUSIC ADD_PROJECTILE
%token ADD_SPELL ADD_STORE_ITEM AFTER ALLOW_MISSING ALWAYS APPEND APPEND_COL APPEND_FILE
%token APPEND_FILE_EVALUATE APPEND_OUTER APPLY_BCS_PATCH APPLY_BCS_PATCH_OR_COPY ASK_EVERY_COMPONENT
%token AT_EXIT AT_INTERACTIVE_EXIT AT_INTERACTIVE_NOW AT_INTERACTIVE_UNINSTALL AT_NOW AT_UNINSTALL
%token AUTHOR AUTO_TRA BACKUP BASR BEFORE BEGIN BIFF BUT_ONLY_IF_IT_CHANGES CASE_INSENSITIVE
%token CASE_SENSITIVE CLEAR_IDS_MAP CLEAR_MEMORY COMPILE COMPILE_BAF_TO_BCS COMPILE_D_TO_DLG
%token COPY COPY_ALL_GAM_FILES COPY_EXISTING COPY_EXISTING_REGEXP COPY_LARGE COPY_RANDOM
%token COUNT_2DA_COLS COUNT_2DA_ROWS COUNT_REGEXP_INSTANCES DECOMPILE_BCS_TO_BAF DECOMPILE_DLG_TO_D
%token DEFINE_ACTION_MACRO DEFINE_PATCH_MACRO DELETE_BYTES DEPRECATED DESCRIBE_ITEM DESIGNATED
%token ELSE END EQUIP EVALUATE_BUFFER EVALUATE_REGEXP EXACT_MATCH EXTEND_BOTTOM EXTEND_BOTTOM_REGEXP
%token EXTEND_TOP EXTEND_TOP_REGEXP FAIL FILE_CONTAINS FILE_CONTAINS_EVALUATED FILE_EXISTS
%token FILE_EXISTS_IN_GAME FILE_IS_IN_COMPRESSED_BIF FILE_MD5 FILE_SIZE FIRST FOR FORBID_COMPONENT
%token FORBID_FILE FORCED_SUBCOMPONENT FROM GAME_IS GET_STRREF GLOB GROUP IDS_OF_SYMBOL IF
%token IF_EVAL IF_FILE_EXISTS IF_SIZE_IS IN INCLUDE INNER_ACTION INNER_PATCH INNER_PATCH_FILE
%token INNER_PATCH_SAVE INSERT_2DA_ROW INSERT_BYTES INSERT_FILE INSTALL_BY_DEFAULT IS_AN_INT
%token LANGUAGE LAST LAUNCH_ACTION_MACRO LAUNCH_PATCH_MACRO LOAD LOAD_TRA LOCAL_SET LOCAL_SPRINT
%token LOCAL_TEXT_SPRINT MENU_STYLE MKDIR MODDER MOD_IS_INSTALLED NO_IF_EVAL_BUG NO_LOG_RECORD
%token OUTER_FOR OUTER_PATCH OUTER_PATCH_SAVE OUTER_SET OUTER_SPRINT OUTER_TEXT_SPRINT OUTER_WHILE
%token PATCH_BASH_FOR PATCH_FOR_EACH PATCH_GAM PATCH_IF PATCH_INCLUDE PATCH_PRINT PATCH_RANDOM_SEED
%token PATCH_READLN PATCH_REINCLUDE PATCH_SILENT PATCH_VERBOSE PRETTY_PRINT_2DA PRINT QUOTE
%token RANDOM RANDOM_SEED READ_2DA_ENTRIES_NOW READ_2DA_ENTRY READ_2DA_ENTRY_FORMER READ_ASCII
%token READ_BYTE READ_LONG READ_SBYTE READ_SHORT READ_SSHORT READ_STRREF REINCLUDE REMOVE_CRE_ITEM
%token REMOVE_KNOWN_SPELL REMOVE_MEMORIZED_SPELL REMOVE_STORE_ITEM REPLACE REPLACE_BCS_BLOCK
%token REPLACE_BCS_BLOCK_REGEXP REPLACE_CRE_ITEM REPLACE_EVALUATE REPLACE_TEXTUALLY REQUIRE_COMPONENT
%token REQUIRE_FILE REQUIRE_PREDICATE SAY SAY_EVALUATED SCRIPT_STYLE SET SET_2DA_ENTRIES_NOW
%token SET_2DA_ENTRY SET_2DA_ENTRY_LATER SET_IDS_SYMBOL_OF_INT SILENT SNPRINT SPACES SPRINT
%token STATE_WHICH_SAYS STRING_COMPARE STRING_COMPARE_CASE STRING_CONTAINS_REGEXP STRING_EQUAL
%token STRING_EQUAL_CASE STRING_MATCHES_REGEXP STRING_SET STRING_SET_EVALUATE STRING_SET_RANGE
%token SUBCOMPONENT TEXT_SPRINT THEN TO_LOWER TO_UPPER TWOHANDED UNINSTALL UNLESS USING VARIABLE_IS_SET
%token VERBOSE WHILE WRITE_ASCII WRITE_ASCII_TERMINATED WRITE_BYTE WRITE_EVALUATED_ASCII
%token WRITE_FILE WRITE_LONG WRITE_SHORT

/* The entry points' start tokens, handed out before the first token of the
   text: 1 a whole file, 2 an action file, 3 a patch file. */
%token START_FILE START_ACTION_FILE START_PATCH_FILE

/* Operator precedence, loosest first. NOT and BNOT bind tighter than every
   infix operator: NOT a = b is (NOT a) = b. */
%right QUESTION COLON
%left OR
%left AND
%left BOR
%left BXOR
%left BAND
%left EQUALS EQUALSEQUALS NOTEQUALS
%left GT GTE LT LTE
%left BLSL BLSR BASR
%left PLUS MINUS
%left TIMES DIVIDE
%left TIMESTIMES
%precedence NOT BNOT

%nterm <std::string> text_chain sound
%nterm <std::unique_ptr<Dlg::tlk_string>> translatable
%nterm <Tp::text_list> texts upper_texts using
%nterm <std::optional<std::string>> opt_text opt_else_text
%nterm <std::vector<Tp::tp_flag>> file_flags
%nterm <std::vector<Tparser::raw_flag>> flag_items
%nterm <Tparser::raw_flag> file_flag
%nterm <std::vector<Tp::tp_lang>> languages
%nterm <std::vector<Tp::tp_mod>> components
%nterm <std::vector<Tp::tp_mod_flag>> component_flags
%nterm <Tp::tp_mod_flag> component_flag
%nterm <Tp::tp_locals> locals
%nterm <Tp::tp_local_decl> local
%nterm <Tp::tp_actions> actions
%nterm <Tp::tp_action> action
%nterm <Tparser::copy_head> copy_head
%nterm <int> copy_sign
%nterm <bool> opt_glob opt_plus opt_evaluate opt_equip opt_twohanded
%nterm <std::vector<Tp::file_pair>> pairs
%nterm <Tp::tp_when_list> when_list
%nterm <Tp::tp_when> when
%nterm <std::optional<bool>> match_mode case_mode
%nterm <std::vector<Tp::file_set>> file_sets
%nterm <std::vector<Tp::text_list>> file_groups
%nterm <std::vector<Tp::string_set_entry>> string_sets
%nterm <std::vector<Tp::strref_set_entry>> value_sets
%nterm <Tp::tp_patches> patches
%nterm <Tp::tp_patch> patch patch_if
%nterm <std::optional<Tp::tp_pe>> opt_else_value opt_length opt_short_value
%nterm <std::unique_ptr<Tp::store_position>> store_position
%nterm <std::unique_ptr<Tp::cre_item>> cre_item
%nterm <Tparser::assign_op> assign_op
%nterm <Tp::tp_pe_string> string_value evaluated target
%nterm <std::vector<Tp::tp_pe_string>> indices
%nterm <std::unique_ptr<Tp::tp_sprint_value>> sprint_value
%nterm <Tp::tp_pe> value short_value

%start entry

%%

entry
    : START_FILE BACKUP STRING AUTHOR STRING file_flags languages components
        { drv.file = Tp::tp_file{$3, {}, $5, $6, $7, $8};
          drv.file.backup_dir = Tparser::backup_dir(drv.file.tp_filename); }
    | START_ACTION_FILE actions     { drv.actions = $2; }
    | START_PATCH_FILE patches      { drv.patches = $2; }
    ;

/* ---- Texts and translatable strings ---- */

/* The caret joins texts; joining left to right gives the same text as
   grouping to the right, without copying the tail at every step. */
text_chain
    : STRING                            { $$ = $1; }
    | text_chain STRING_CONCAT STRING   { $$ = $1; $$ += $3; }
    ;

sound
    : %empty                            {}
    | SOUND                             { $$ = $1; }
    ;

/* A plain text after a complete translatable is taken as its female text
   (the parser shifts): SAY 0 ~a~ x = 1 fails at the equals sign. */
translatable
    : text_chain sound                          { $$ = drv.local($1, $2); }
    | text_chain sound text_chain sound         { $$ = drv.local($1, $2, $3, $4); }
    | STRING_REF                                { $$ = tlk(Dlg::Tlk_index{$1}); }
    | TRANS_REF                                 { $$ = drv.trans($1); }
    | FORCED_STRING_REF translatable            { $$ = drv.forced($1, take($2)); }
    ;

/* Lists of texts take every plain text that follows (the parser shifts). */
texts
    : %empty                            {}
    | texts STRING                      { $$ = $1; $$.push_back($2); }
    ;

upper_texts
    : texts                             { $$ = Tparser::upper_texts($1); }
    ;

opt_text
    : %empty                            {}
    | STRING                            { $$ = $1; }
    ;

/* ---- Files, flags, languages and components ---- */

/* Reduced at the first token after the flags: only then do MODDER and
   SCRIPT_STYLE take effect. */
file_flags
    : flag_items                        { $$ = drv.finish_flags($1); }
    ;

flag_items
    : %empty                            {}
    | flag_items file_flag              { $$ = $1; $$.push_back($2); }
    ;

file_flag
    : AUTO_TRA STRING                   { $$ = tp_flag(Flag::AUTO_TRA{$2}); }
    | NO_IF_EVAL_BUG                    { $$ = tp_flag(Flag::NO_IF_EVAL_BUG{}); }
    | MENU_STYLE STRING                 { $$ = tp_flag(Flag::MENU_STYLE{$2}); }
    | ASK_EVERY_COMPONENT               { $$ = tp_flag(Flag::ASK_EVERY_COMPONENT{}); }
    | ALWAYS actions END                { $$ = tp_flag(Flag::ALWAYS{$2}); }
    | DEFINE_ACTION_MACRO STRING BEGIN locals actions END
        { $$ = tp_flag(Flag::DEFINE_ACTION_MACRO{$2, $4, $5}); }
    | DEFINE_PATCH_MACRO STRING BEGIN locals patches END
        { $$ = tp_flag(Flag::DEFINE_PATCH_MACRO{$2, $4, $5}); }
    | LOAD texts                        { $$ = tp_flag(Flag::LOAD{$2}); }
    | MODDER                            { $$ = Tparser::modder_flag{}; }
    | ALLOW_MISSING upper_texts         { $$ = tp_flag(Flag::ALLOW_MISSING{$2}); }
    | SCRIPT_STYLE STRING               { $$ = Tparser::script_style_flag{$2}; }
    ;

locals
    : %empty                            {}
    | locals local                      { $$ = $1; $$.push_back($2); }
    ;

local
    : LOCAL_SET target EQUALS value     { $$ = Local::LOCAL_SET{$2, $4}; }
    | LOCAL_SPRINT target sprint_value  { $$ = Local::LOCAL_SPRINT{$2, take($3)}; }
    | LOCAL_TEXT_SPRINT target string_value
                                        { $$ = Local::LOCAL_TEXT_SPRINT{$2, $3}; }
    ;

languages
    : %empty                            {}
    | languages LANGUAGE STRING STRING texts
        { $$ = $1; $$.push_back(Tp::tp_lang{$3, $4, $5}); }
    ;

components
    : %empty                            {}
    /* No closing keyword: the actions end at the next BEGIN or the end. */
    | components BEGIN translatable component_flags actions
        { $$ = $1; $$.push_back(Tp::tp_mod{take($3), $5, $4}); }
    ;

component_flags
    : %empty                            {}
    | component_flags component_flag    { $$ = $1; $$.push_back($2); }
    ;

component_flag
    : SUBCOMPONENT translatable         { $$ = Mod_flag::SUBCOMPONENT{take($2), Pe::One{}, false}; }
    | SUBCOMPONENT translatable value   { $$ = Mod_flag::SUBCOMPONENT{take($2), $3, false}; }
    | FORCED_SUBCOMPONENT translatable  { $$ = Mod_flag::SUBCOMPONENT{take($2), Pe::One{}, true}; }
    | FORCED_SUBCOMPONENT translatable value
                                        { $$ = Mod_flag::SUBCOMPONENT{take($2), $3, true}; }
    | NO_LOG_RECORD                     { $$ = Mod_flag::NO_LOG_RECORD{}; }
    | DEPRECATED translatable           { $$ = Mod_flag::DEPRECATED{take($2)}; }
    | DESIGNATED STRING                 { $$ = Mod_flag::DESIGNATED{Util::my_int_of_string($2)}; }
    | REQUIRE_COMPONENT STRING STRING translatable
        { long long n = Util::my_int_of_string($3); $$ = Mod_flag::REQUIRE_COMPONENT{$2, n, take($4)}; }
    | INSTALL_BY_DEFAULT                { $$ = Mod_flag::INSTALL_BY_DEFAULT{}; }
    | FORBID_COMPONENT STRING STRING translatable
        { long long n = Util::my_int_of_string($3); $$ = Mod_flag::FORBID_COMPONENT{$2, n, take($4)}; }
    | REQUIRE_PREDICATE value translatable
                                        { $$ = Mod_flag::REQUIRE_PREDICATE{$2, take($3)}; }
    | GROUP translatable                { $$ = Mod_flag::GROUP{take($2)}; }
    ;

/* ---- Actions ---- */

actions
    : %empty                            {}
    | actions action                    { $$ = $1; $$.push_back($2); }
    ;

action
    : ACTION_BASH_FOR file_sets BEGIN actions END
        { $$ = Act::ACTION_BASH_FOR{$2, $4}; }
    | ACTION_FOR_EACH string_value IN texts BEGIN actions END
        { $$ = Act::ACTION_FOR_EACH{$2, $4, $6}; }
    | CLEAR_MEMORY                      { $$ = Act::CLEAR_MEMORY{}; }
    | CLEAR_IDS_MAP                     { $$ = Act::CLEAR_IDS_MAP{}; }
    | SILENT                            { $$ = Act::SILENT{}; }
    | VERBOSE                           { $$ = Act::VERBOSE{}; }
    | copy_head pairs patches when_list
        { $$ = Tparser::copy_action($1, $2, $3, $4); }
    | COPY_ALL_GAM_FILES patches when_list
        { $$ = Act::COPY_ALL_GAM_FILES{$2, $3}; }
    | COPY_LARGE opt_plus opt_glob pairs
        { bool plus = $2; $$ = Act::COPY_LARGE{$3, $4, !plus}; }
    | COPY_RANDOM file_groups patches when_list
        { $$ = Act::COPY_RANDOM{$2, $3, $4}; }
    | RANDOM_SEED value                 { $$ = Act::RANDOM_SEED{$2}; }
    | COMPILE opt_evaluate texts using  { $$ = Act::COMPILE{$2, $3, $4}; }
    | AT_NOW STRING                     { $$ = Act::AT_NOW{$2}; }
    | AT_INTERACTIVE_NOW STRING         { $$ = Act::AT_INTERACTIVE_NOW{$2}; }
    | AT_EXIT STRING                    { $$ = Act::AT_EXIT{$2}; }
    | AT_INTERACTIVE_EXIT STRING        { $$ = Act::AT_INTERACTIVE_EXIT{$2}; }
    | AT_UNINSTALL STRING               { $$ = Act::AT_UNINSTALL{$2}; }
    | AT_INTERACTIVE_UNINSTALL STRING   { $$ = Act::AT_INTERACTIVE_UNINSTALL{$2}; }
    | BIFF STRING BEGIN file_sets END   { $$ = Act::MAKE_BIFF{$2, $4}; }
    | INLINED_FILE
        { Tparser::inlined f = take($1); $$ = Act::INLINED_FILE{std::move(f.first), std::move(f.second)}; }
    | DEFINE_ACTION_MACRO STRING BEGIN locals actions END
        { $$ = Act::DEFINE_ACTION_MACRO{$2, $4, $5}; }
    | DEFINE_PATCH_MACRO STRING BEGIN locals patches END
        { $$ = Act::DEFINE_PATCH_MACRO{$2, $4, $5}; }
    | LAUNCH_ACTION_MACRO STRING        { $$ = Act::LAUNCH_ACTION_MACRO{$2}; }
    | INCLUDE texts                     { $$ = Act::INCLUDE{$2}; }
    | REINCLUDE texts                   { $$ = Act::REINCLUDE{$2}; }
    | LOAD_TRA texts                    { $$ = Act::LOAD_TRA{$2}; }
    | MKDIR texts                       { $$ = Act::MKDIR{$2}; }
    | OUTER_FOR LPAREN patches SEMICOLON value SEMICOLON patches RPAREN BEGIN actions END
        { $$ = Act::OUTER_FOR{$3, $5, $7, $10}; }
    | OUTER_PATCH STRING BEGIN patches END
        { $$ = Act::OUTER_PATCH{$2, $4}; }
    | OUTER_PATCH_SAVE STRING STRING BEGIN patches END
        { $$ = Act::OUTER_PATCH_SAVE{$2, $3, $5}; }
    | OUTER_SET target EQUALS value     { $$ = Act::OUTER_SET{$2, $4}; }
    | OUTER_SPRINT target sprint_value  { $$ = Act::OUTER_SPRINT{$2, take($3)}; }
    | OUTER_TEXT_SPRINT target string_value
                                        { $$ = Act::OUTER_TEXT_SPRINT{$2, $3}; }
    | OUTER_WHILE value BEGIN actions END
                                        { $$ = Act::OUTER_WHILE{$2, $4}; }
    | ACTION_READLN target              { $$ = Act::ACTION_READLN{$2}; }
    | REQUIRE_FILE STRING translatable  { $$ = Act::REQUIRE_FILE{$2, take($3)}; }
    | FORBID_FILE STRING translatable   { $$ = Act::FORBID_FILE{$2, take($3)}; }
    | APPEND STRING STRING when_list    { $$ = Act::APPEND{$2, $3, $4, true}; }
    | APPEND_OUTER STRING STRING when_list
                                        { $$ = Act::APPEND{$2, $3, $4, false}; }
    | APPEND_COL STRING STRING when_list
                                        { $$ = Act::APPEND_COL{$2, $3, 0, $4}; }
    | APPEND_COL STRING STRING STRING when_list
        { long long n = Util::my_int_of_string($4); $$ = Act::APPEND_COL{$2, $3, n, $5}; }
    | EXTEND_TOP STRING STRING patches using
                                        { $$ = Act::EXTEND_TOP{false, $2, $3, $4, $5}; }
    | EXTEND_BOTTOM STRING STRING patches using
                                        { $$ = Act::EXTEND_BOTTOM{false, $2, $3, $4, $5}; }
    | EXTEND_TOP_REGEXP STRING STRING patches using
                                        { $$ = Act::EXTEND_TOP{true, $2, $3, $4, $5}; }
    | EXTEND_BOTTOM_REGEXP STRING STRING patches using
                                        { $$ = Act::EXTEND_BOTTOM{true, $2, $3, $4, $5}; }
    | ADD_MUSIC STRING STRING           { $$ = Act::ADD_MUSIC{$2, $3}; }
    | ADD_PROJECTILE STRING             { $$ = Act::ADD_PROJECTILE{$2}; }
    | ADD_SPELL STRING value value STRING patches when_list
        { $$ = Act::ADD_SPELL{$2, $3, $4, $5, $6, $7}; }
    | STRING_SET string_sets            { $$ = Act::STRING_SET{$2, std::nullopt}; }
    | STRING_SET string_sets USING STRING
                                        { $$ = Act::STRING_SET{$2, $4}; }
    | STRING_SET_EVALUATE value_sets    { $$ = Act::STRING_SET_EVALUATE{$2, std::nullopt}; }
    | STRING_SET_EVALUATE value_sets USING STRING
                                        { $$ = Act::STRING_SET_EVALUATE{$2, $4}; }
    | STRING_SET_RANGE short_value short_value USING STRING
                                        { $$ = Act::STRING_SET_RANGE{$2, $3, $5}; }
    | UNINSTALL STRING value            { $$ = Act::UNINSTALL{$2, $3}; }
    /* Fourteen words, then three SAY texts; the record keeps its own order. */
    | ADD_KIT STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING
      STRING STRING SAY translatable SAY translatable SAY translatable
        { $$ = Act::ADD_KIT{Tp::tp_add_kit{$2, $3, $4, $5, $6, $7, $8, $10, $9, $11, $12,
                                           take($17), take($19), take($21), $13,
                                           Tparser::kit_words($15), $14}}; }
    | FAIL translatable                 { $$ = Act::FAIL{take($2)}; }
    | PRINT translatable                { $$ = Act::PRINT{take($2)}; }
    | ACTION_IF value THEN BEGIN actions END
                                        { $$ = Act::ACTION_IF{$2, $5, {}}; }
    | ACTION_IF value THEN BEGIN actions END ELSE BEGIN actions END
                                        { $$ = Act::ACTION_IF{$2, $5, $9}; }
    ;

/* The keyword and switches of the COPY family, in one state so that the file
   pairs after them conflict with the patches only once: a plain text after a
   pair starts another pair (the parser shifts), so COPY a b x = 1 fails at the
   equals sign. */
copy_head
    : COPY copy_sign opt_glob           { $$ = Tparser::copy_head{false, false, $3, $2}; }
    | COPY_EXISTING copy_sign           { $$ = Tparser::copy_head{true, false, false, $2}; }
    | COPY_EXISTING_REGEXP copy_sign opt_glob
                                        { $$ = Tparser::copy_head{true, true, $3, $2}; }
    ;

/* 0 none, 1 the plus sign (no backup), 2 the minus sign (in-memory files). */
copy_sign
    : %empty                            { $$ = 0; }
    | PLUS                              { $$ = 1; }
    | MINUS                             { $$ = 2; }
    ;

opt_glob
    : %empty                            { $$ = false; }
    | GLOB                              { $$ = true; }
    ;

opt_plus
    : %empty                            { $$ = false; }
    | PLUS                              { $$ = true; }
    ;

opt_evaluate
    : %empty                            { $$ = false; }
    | EVALUATE_BUFFER                   { $$ = true; }
    ;

pairs
    : %empty                            {}
    | pairs STRING STRING               { $$ = $1; $$.push_back(Tp::file_pair{$2, $3}); }
    ;

when_list
    : %empty                            {}
    | when_list when                    { $$ = $1; $$.push_back($2); }
    ;

when
    : IF STRING                         { $$ = When::IF{$2}; }
    | UNLESS STRING                     { $$ = When::UNLESS{$2}; }
    | IF_SIZE_IS STRING                 { $$ = When::IF_SIZE_IS{Util::my_int_of_string($2)}; }
    | IF_EVAL value                     { $$ = When::IF_EVAL{$2}; }
    | BUT_ONLY_IF_IT_CHANGES            { $$ = When::BUT_ONLY_IF_IT_CHANGES{}; }
    ;

match_mode
    : %empty                            {}
    | EXACT_MATCH                       { $$ = true; }
    | EVALUATE_REGEXP                   { $$ = false; }
    ;

file_sets
    : %empty                            {}
    | file_sets STRING match_mode STRING
        { $$ = $1; $$.push_back(Tp::file_set{$2, $3, $4}); }
    ;

using
    : %empty                            {}
    | USING texts                       { $$ = $2; }
    ;

file_groups
    : %empty                            {}
    | file_groups LPAREN texts RPAREN   { $$ = $1; $$.push_back($3); }
    ;

string_sets
    : %empty                            {}
    | string_sets STRING translatable
        { $$ = $1; $$.push_back(Tp::string_set_entry{$2, take($3)}); }
    ;

value_sets
    : %empty                            {}
    | value_sets value translatable
        { $$ = $1; $$.push_back(Tp::strref_set_entry{$2, take($3)}); }
    ;

/* ---- Patches ---- */

patches
    : %empty                            {}
    | patches patch                     { $$ = $1; $$.push_back($2); }
    ;

patch
    : PATCH_SILENT                      { $$ = Pat::PATCH_SILENT{}; }
    | PATCH_VERBOSE                     { $$ = Pat::PATCH_VERBOSE{}; }
    | COMPILE_BAF_TO_BCS                { $$ = Pat::COMPILE_BAF_TO_BCS{}; }
    | DECOMPILE_BCS_TO_BAF              { $$ = Pat::DECOMPILE_BCS_TO_BAF{}; }
    | COMPILE_D_TO_DLG                  { $$ = Pat::COMPILE_D_TO_DLG{}; }
    | DECOMPILE_DLG_TO_D                { $$ = Pat::DECOMPILE_DLG_TO_D{}; }
    | EVALUATE_BUFFER                   { $$ = Pat::EVALUATE_BUFFER{}; }
    | SAY value translatable            { $$ = Pat::SAY{$2, take($3)}; }
    | SAY_EVALUATED value STRING        { $$ = Pat::SAY_EVALUATED{$2, $3}; }
    | DESCRIBE_ITEM STRING              { $$ = Pat::DESCRIBE_ITEM{$2}; }
    | LAUNCH_PATCH_MACRO STRING         { $$ = Pat::LAUNCH_PATCH_MACRO{$2}; }
    | REPLACE case_mode match_mode STRING translatable
                                        { $$ = Pat::REPLACE{$2, $3, $4, take($5)}; }
    | REPLACE_TEXTUALLY case_mode match_mode STRING STRING
        { $$ = Pat::REPLACE_TEXTUALLY{$2, $3, $4, $5, std::nullopt}; }
    /* With a length the match mode written is ignored: the regexp is evaluated. */
    | REPLACE_TEXTUALLY case_mode match_mode STRING STRING LPAREN value RPAREN
        { $$ = Pat::REPLACE_TEXTUALLY{$2, false, $4, $5, $7}; }
    | REPLACE_EVALUATE case_mode STRING BEGIN patches END STRING
                                        { $$ = Pat::REPLACE_EVALUATE{$2, $3, $5, $7}; }
    | REPLACE_BCS_BLOCK STRING STRING   { $$ = Pat::REPLACE_BCS_BLOCK{$2, $3}; }
    | REPLACE_BCS_BLOCK_REGEXP STRING STRING
                                        { $$ = Pat::REPLACE_BCS_BLOCK_REGEXP{$2, $3}; }
    | APPLY_BCS_PATCH STRING            { $$ = Pat::APPLY_BCS_PATCH{$2, std::nullopt}; }
    | APPLY_BCS_PATCH_OR_COPY STRING STRING
                                        { $$ = Pat::APPLY_BCS_PATCH{$2, $3}; }
    | REPLACE_CRE_ITEM cre_item         { $$ = Pat::REPLACE_CRE_ITEM{take($2)}; }
    | ADD_CRE_ITEM cre_item             { $$ = Pat::ADD_CRE_ITEM{take($2)}; }
    | GET_STRREF value STRING           { $$ = Pat::GET_STRREF{$2, $3}; }
    | READ_STRREF value STRING opt_else_text
                                        { $$ = Pat::READ_STRREF{$2, $3, $4}; }
    | READ_ASCII value STRING opt_else_text opt_length
                                        { $$ = Pat::READ_ASCII{$2, $3, $4, $5}; }
    | READ_BYTE value STRING opt_else_value
                                        { $$ = Pat::READ_BYTE{$2, $3, $4}; }
    | READ_SBYTE value STRING           { $$ = Pat::READ_SBYTE{$2, $3, std::nullopt}; }
    | READ_SSHORT value STRING          { $$ = Pat::READ_SSHORT{$2, $3, std::nullopt}; }
    | READ_SHORT value STRING opt_else_value
                                        { $$ = Pat::READ_SHORT{$2, $3, $4}; }
    | READ_LONG value STRING opt_else_value
                                        { $$ = Pat::READ_LONG{$2, $3, $4}; }
    | WRITE_FILE value STRING           { $$ = Pat::WRITE_FILE{$2, $3, false}; }
    | INSERT_FILE value STRING          { $$ = Pat::WRITE_FILE{$2, $3, true}; }
    | APPEND_FILE STRING                { $$ = Pat::APPEND_FILE{$2, false}; }
    | APPEND_FILE_EVALUATE STRING       { $$ = Pat::APPEND_FILE{$2, true}; }
    | WRITE_BYTE value value            { $$ = Pat::WRITE_BYTE{$2, $3}; }
    | WRITE_SHORT value value           { $$ = Pat::WRITE_SHORT{$2, $3}; }
    | WRITE_LONG value value            { $$ = Pat::WRITE_LONG{$2, $3}; }
    | WRITE_ASCII value STRING opt_short_value
                                        { $$ = Pat::WRITE_ASCII{$2, $3, false, $4}; }
    | WRITE_EVALUATED_ASCII value STRING opt_short_value
                                        { $$ = Pat::WRITE_ASCII{$2, $3, true, $4}; }
    | WRITE_ASCII_TERMINATED value STRING
                                        { $$ = Pat::WRITE_ASCII_TERMINATED{$2, $3}; }
    | INSERT_BYTES value value          { $$ = Pat::INSERT_BYTES{$2, $3}; }
    | DELETE_BYTES value value          { $$ = Pat::DELETE_BYTES{$2, $3}; }
    | SET target EQUALS value           { $$ = Pat::SET{$2, $4}; }
    | SET target assign_op value        { $$ = Tparser::assignment($2, $3, $4); }
    | STRING EQUALS value               { $$ = Pat::SET{drv.literal($1), $3}; }
    | STRING assign_op value            { $$ = Tparser::assignment(drv.literal($1), $2, $3); }
    | SET_IDS_SYMBOL_OF_INT STRING STRING value
                                        { $$ = Pat::SET_IDS_SYMBOL_OF_INT{$2, $3, $4}; }
    | ADD_KNOWN_SPELL STRING short_value STRING
                                        { $$ = Pat::ADD_KNOWN_SPELL{$2, $3, $4}; }
    | ADD_MEMORIZED_SPELL STRING short_value STRING
                                        { $$ = Pat::ADD_MEMORIZED_SPELL{$2, $3, $4}; }
    | WHILE value BEGIN patches END     { $$ = Pat::WHILE{$2, $4}; }
    | PATCH_BASH_FOR file_sets BEGIN patches END
                                        { $$ = Pat::PATCH_BASH_FOR{$2, $4}; }
    | PATCH_FOR_EACH string_value IN texts BEGIN patches END
                                        { $$ = Pat::PATCH_FOR_EACH{$2, $4, $6}; }
    | FOR LPAREN patches SEMICOLON value SEMICOLON patches RPAREN BEGIN patches END
                                        { $$ = Pat::FOR{$3, $5, $7, $10}; }
    | PATCH_INCLUDE texts               { $$ = Pat::PATCH_INCLUDE{$2}; }
    | PATCH_REINCLUDE texts             { $$ = Pat::PATCH_REINCLUDE{$2}; }
    | PATCH_RANDOM_SEED value           { $$ = Pat::PATCH_RANDOM_SEED{$2}; }
    | patch_if                          { $$ = $1; }
    | PATCH_READLN target               { $$ = Pat::PATCH_READLN{$2}; }
    | INNER_ACTION BEGIN actions END    { $$ = Pat::INNER_ACTION{$3}; }
    | INNER_PATCH STRING BEGIN patches END
                                        { $$ = Pat::INNER_PATCH{$2, $4}; }
    | INNER_PATCH_FILE STRING BEGIN patches END
                                        { $$ = Pat::INNER_PATCH_FILE{$2, $4}; }
    | INNER_PATCH_SAVE STRING STRING BEGIN patches END
                                        { $$ = Pat::INNER_PATCH_SAVE{$2, $3, $5}; }
    | PATCH_PRINT translatable          { $$ = Pat::PATCH_PRINT{take($2)}; }
    | TO_LOWER string_value             { $$ = Pat::TO_LOWER{$2}; }
    | TO_UPPER string_value             { $$ = Pat::TO_UPPER{$2}; }
    | SPRINT target sprint_value        { $$ = Pat::SPRINT{$2, take($3)}; }
    | SNPRINT value target sprint_value { $$ = Pat::SNPRINT{$2, $3, take($4)}; }
    | TEXT_SPRINT target string_value   { $$ = Pat::TEXT_SPRINT{$2, $3}; }
    | SPACES target string_value        { $$ = Pat::SPACES{$2, $3}; }
    | QUOTE target string_value         { $$ = Pat::QUOTE{$2, $3}; }
    | INSERT_2DA_ROW value value value  { $$ = Pat::INSERT_2DA_ROW{$2, $3, $4}; }
    | SET_2DA_ENTRY value value value value
                                        { $$ = Pat::SET_2DA_ENTRY{$2, $3, $4, $5}; }
    | SET_2DA_ENTRY_LATER STRING value value value
                                        { $$ = Pat::SET_2DA_ENTRY_LATER{$2, $3, $4, $5}; }
    | SET_2DA_ENTRIES_NOW STRING value  { $$ = Pat::SET_2DA_ENTRIES_NOW{$2, $3}; }
    | READ_2DA_ENTRY value value value STRING
                                        { $$ = Pat::READ_2DA_ENTRY{$2, $3, $4, $5}; }
    | READ_2DA_ENTRIES_NOW STRING value { $$ = Pat::READ_2DA_ENTRIES_NOW{$2, $3}; }
    | READ_2DA_ENTRY_FORMER STRING value value STRING
                                        { $$ = Pat::READ_2DA_ENTRY_FORMER{$2, $3, $4, $5}; }
    | COUNT_2DA_ROWS value STRING       { $$ = Pat::COUNT_2DA_ROWS{$2, $3}; }
    | COUNT_2DA_COLS STRING             { $$ = Pat::COUNT_2DA_COLS{$2}; }
    | COUNT_REGEXP_INSTANCES case_mode match_mode STRING STRING
                                        { $$ = Pat::COUNT_REGEXP_INSTANCES{$2, $3, $4, $5}; }
    | PRETTY_PRINT_2DA                  { $$ = Pat::PATCH_INCLUDE{{"qj#pretty_print.tpp"}}; }
    /* The colour is written before the text and stored after it. */
    | ADD_MAP_NOTE short_value short_value STRING translatable
                                        { $$ = Pat::ADD_MAP_NOTE{$2, $3, take($5), $4}; }
    | PATCH_GAM STRING STRING short_value short_value
                                        { $$ = Pat::PATCH_GAM{$2, $3, $4, $5}; }
    /* A plain text after the stock is the extra text (the parser shifts). */
    | ADD_STORE_ITEM opt_plus STRING store_position short_value short_value short_value STRING
      short_value opt_text
        { bool plus = $2;
          $$ = Pat::ADD_STORE_ITEM{!plus, $3, maybe($4), $5, $6, $7, $8, $9, $10}; }
    | REMOVE_CRE_ITEM upper_texts       { $$ = Pat::REMOVE_CRE_ITEM{$2}; }
    | REMOVE_KNOWN_SPELL upper_texts    { $$ = Pat::REMOVE_KNOWN_SPELL{$2}; }
    | REMOVE_MEMORIZED_SPELL texts      { $$ = Pat::REMOVE_MEMORIZED_SPELL{$2}; }
    | REMOVE_STORE_ITEM upper_texts     { $$ = Pat::REMOVE_STORE_ITEM{$2}; }
    ;

/* ELSE may be followed by one patch, itself perhaps a PATCH_IF: an else-if
   chain. An ELSE always belongs to the innermost PATCH_IF. */
patch_if
    : PATCH_IF value opt_then BEGIN patches END
                                        { $$ = Pat::PATCH_IF{$2, $5, {}}; }
    | PATCH_IF value opt_then BEGIN patches END ELSE BEGIN patches END
                                        { $$ = Pat::PATCH_IF{$2, $5, $9}; }
    | PATCH_IF value opt_then BEGIN patches END ELSE patch
                                        { $$ = Pat::PATCH_IF{$2, $5, {$8}}; }
    ;

opt_then
    : %empty
    | THEN
    ;

case_mode
    : %empty                            {}
    | CASE_SENSITIVE                    { $$ = true; }
    | CASE_INSENSITIVE                  { $$ = false; }
    ;

opt_else_text
    : %empty                            {}
    | ELSE STRING                       { $$ = $2; }
    ;

opt_else_value
    : %empty                            {}
    | ELSE value                        { $$ = $2; }
    ;

opt_length
    : %empty                            {}
    | LPAREN value RPAREN               { $$ = $2; }
    ;

opt_short_value
    : %empty                            {}
    | short_value                       { $$ = $1; }
    ;

store_position
    : %empty                            {}
    | FIRST                             {}
    | LAST        { $$ = std::make_unique<Tp::store_position>(Tp::store_position{"", Tp::store_kind::last}); }
    | AFTER STRING
        { $$ = std::make_unique<Tp::store_position>(Tp::store_position{$2, Tp::store_kind::after}); }
    | BEFORE STRING
        { $$ = std::make_unique<Tp::store_position>(Tp::store_position{$2, Tp::store_kind::before}); }
    ;

cre_item
    : STRING short_value short_value short_value STRING STRING opt_equip opt_twohanded
        { bool two = $8;
          $$ = std::make_unique<Tp::cre_item>(Tp::cre_item{$1, $2, $3, $4, $5, $6, $7, !two}); }
    ;

opt_equip
    : %empty                            { $$ = false; }
    | EQUIP                             { $$ = true; }
    ;

opt_twohanded
    : %empty                            { $$ = false; }
    | TWOHANDED                         { $$ = true; }
    ;

assign_op
    : PLUS_EQUALS                       { $$ = Tparser::assign_op::plus; }
    | MINUS_EQUALS                      { $$ = Tparser::assign_op::minus; }
    | TIMES_EQUALS                      { $$ = Tparser::assign_op::times; }
    | DIVIDE_EQUALS                     { $$ = Tparser::assign_op::divide; }
    | OR_EQUALS                         { $$ = Tparser::assign_op::bor; }
    | AND_EQUALS                        { $$ = Tparser::assign_op::band; }
    | BLSL_EQUALS                       { $$ = Tparser::assign_op::blsl; }
    | BLSR_EQUALS                       { $$ = Tparser::assign_op::blsr; }
    | BXOR_EQUALS                       { $$ = Tparser::assign_op::bxor; }
    ;

/* ---- Values and string values ---- */

string_value
    : STRING                            { $$ = drv.literal($1); }
    | evaluated                         { $$ = $1; }
    ;

/* The string values that are no plain text: they are also SPRINT values. */
evaluated
    : EVALUATE_BUFFER string_value      { $$ = Pe_str::EVALUATE_BUFFER{$2}; }
    | DOLLARS string_value LPAREN indices RPAREN
                                        { $$ = Pe_str::DOLLARS{$2, $4, true}; }
    ;

indices
    : %empty                            {}
    | indices string_value              { $$ = $1; $$.push_back($2); }
    ;

/* A variable to be written or tested: the dollar form names the element
   rather than reading it. */
target
    : STRING                            { $$ = drv.literal($1); }
    | EVALUATE_BUFFER string_value      { $$ = Pe_str::EVALUATE_BUFFER{$2}; }
    | DOLLARS string_value LPAREN indices RPAREN
                                        { $$ = Pe_str::DOLLARS{$2, $4, false}; }
    ;

sprint_value
    : translatable                      { $$ = std::make_unique<Tp::tp_sprint_value>(take($1)); }
    | evaluated                         { $$ = std::make_unique<Tp::tp_sprint_value>($1); }
    ;

short_value
    : STRING_REF                        { $$ = drv.value_of(drv.literal(std::to_string($1))); }
    | LPAREN value RPAREN               { $$ = $2; }
    ;

/* There is no unary minus: a value never begins with MINUS. */
value
    : string_value                      { $$ = drv.value_of($1); }
    | LPAREN value RPAREN               { $$ = $2; }
    | string_value STRING_COMPARE string_value
                                        { $$ = Pe::STRING_COMPARE{$1, $3, false, false}; }
    | string_value STRING_COMPARE_CASE string_value
                                        { $$ = Pe::STRING_COMPARE{$1, $3, true, false}; }
    | string_value STRING_EQUAL string_value
                                        { $$ = Pe::STRING_COMPARE{$1, $3, false, true}; }
    | string_value STRING_EQUAL_CASE string_value
                                        { $$ = Pe::STRING_COMPARE{$1, $3, true, true}; }
    | string_value STRING_MATCHES_REGEXP string_value
                                        { $$ = Pe::STRING_MATCHES_REGEXP{$1, $3, true}; }
    | string_value STRING_CONTAINS_REGEXP string_value
                                        { $$ = Pe::STRING_MATCHES_REGEXP{$1, $3, false}; }
    | RANDOM LPAREN value value RPAREN  { $$ = Pe::RANDOM{$3, $4}; }
    | FILE_CONTAINS_EVALUATED LPAREN string_value string_value RPAREN
                                        { $$ = Pe::FILE_CONTAINS_EVALUATED{$3, $4}; }
    | FILE_CONTAINS string_value string_value
                                        { $$ = Pe::FILE_CONTAINS{$2, $3}; }
    | FILE_EXISTS string_value          { $$ = Pe::FILE_EXISTS{$2}; }
    | FILE_EXISTS_IN_GAME string_value  { $$ = Pe::FILE_EXISTS_IN_GAME{$2}; }
    | FILE_IS_IN_COMPRESSED_BIF string_value
                                        { $$ = Pe::FILE_IS_IN_COMPRESSED_BIF{$2}; }
    | FILE_MD5 string_value string_value
                                        { $$ = Pe::FILE_MD5{$2, $3}; }
    | FILE_SIZE string_value STRING
        { $$ = Pe::FILE_SIZE{$2, Util::my_int_of_string($3)}; }
    | MOD_IS_INSTALLED STRING STRING
        { long long n = Util::my_int_of_string($3); $$ = Pe::MOD_IS_INSTALLED{$2, n}; }
    | GAME_IS STRING                    { $$ = Pe::GAME_IS{$2}; }
    | VARIABLE_IS_SET target            { $$ = Pe::VARIABLE_IS_SET{$2}; }
    | IS_AN_INT target                  { $$ = Pe::IS_AN_INT{$2}; }
    | IDS_OF_SYMBOL LPAREN STRING STRING RPAREN
                                        { $$ = Pe::IDS_OF_SYMBOL{$3, $4}; }
    | STATE_WHICH_SAYS translatable FROM STRING
        { $$ = Pe::STATE_WHICH_SAYS{take($2), std::nullopt, Tparser::dialogue_file($4)}; }
    | STATE_WHICH_SAYS value IN STRING FROM STRING
        { $$ = Pe::STATE_WHICH_SAYS{std::nullopt, Pe::state_tra{$2, $4}, Tparser::dialogue_file($6)}; }
    | NOT value                         { $$ = Pe::NOT{$2}; }
    | BNOT value                        { $$ = Pe::BNOT{$2}; }
    | value PLUS value                  { $$ = Pe::PLUS{$1, $3}; }
    | value MINUS value                 { $$ = Pe::MINUS{$1, $3}; }
    | value TIMES value                 { $$ = Pe::TIMES{$1, $3}; }
    | value DIVIDE value                { $$ = Pe::DIVIDE{$1, $3}; }
    | value TIMESTIMES value            { $$ = Pe::TIMESTIMES{$1, $3, Pe::One{}}; }
    | value TIMESTIMES LPAREN value value RPAREN
                                        { $$ = Pe::TIMESTIMES{$1, $4, $5}; }
    | value EQUALS value                { $$ = Pe::EQUALS{$1, $3}; }
    | value EQUALSEQUALS value          { $$ = Pe::EQUALS{$1, $3}; }
    | value NOTEQUALS value             { $$ = Pe::NOT{Pe::EQUALS{$1, $3}}; }
    | value AND value                   { $$ = Pe::AND{$1, $3}; }
    | value OR value                    { $$ = Pe::OR{$1, $3}; }
    | value GT value                    { $$ = Pe::GT{$1, $3}; }
    | value GTE value                   { $$ = Pe::GTE{$1, $3}; }
    | value LT value                    { $$ = Pe::LT{$1, $3}; }
    | value LTE value                   { $$ = Pe::LTE{$1, $3}; }
    | value BAND value                  { $$ = Pe::BAND{$1, $3}; }
    | value BOR value                   { $$ = Pe::BOR{$1, $3}; }
    | value BXOR value                  { $$ = Pe::BXOR{$1, $3}; }
    | value BLSL value                  { $$ = Pe::BLSL{$1, $3}; }
    | value BLSR value                  { $$ = Pe::BLSR{$1, $3}; }
    | value BASR value                  { $$ = Pe::BASR{$1, $3}; }
    | value QUESTION value COLON value  { $$ = Pe::QUESTION{$1, $3, $5}; }
    ;

%%

void Tparser::grammar::parser::error(const std::string&) { Util::parse_error("syntax error"); }
