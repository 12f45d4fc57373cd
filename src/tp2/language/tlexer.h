#pragma once
// The TP2 lexer: turns the text of a TP2, TPA, TPH or TPP file into tokens for
// the TP2 grammar. Words are looked up in a case-sensitive keyword table; a word
// that is no keyword is a STRING, and so are digits (there is no number token).
// The lexer moves the innermost parse context over every character it reads, so
// later errors are located, and reports its own errors through Util::lex_error.
//
// Each call of initial reads on from the buffer's position; the buffer is all
// the state there is, so any number of TP2 parses may be running at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/context.h"

namespace Tlexer {

// One kind per token of the grammar, named after it: EOF (spelt EOF_, since the
// C library makes EOF a macro), the six valued tokens, the punctuation, then the
// keyword tokens in alphabetical order. Keep in sync with the names in
// tlexer.cpp.
// clang-format off
enum class token_kind : std::uint16_t {
    EOF_, STRING, SOUND, INLINED_FILE, STRING_REF, TRANS_REF, FORCED_STRING_REF, LPAREN, RPAREN,
    QUESTION, DOLLARS, COLON, SEMICOLON, PLUS, MINUS, TIMES, TIMESTIMES, DIVIDE, EQUALS, GT, LT,
    STRING_CONCAT, PLUS_EQUALS, MINUS_EQUALS, TIMES_EQUALS, DIVIDE_EQUALS, OR_EQUALS, AND_EQUALS,
    BLSL_EQUALS, BLSR_EQUALS, BXOR_EQUALS, NOT, BAND, BOR, BXOR, AND, OR, BLSL, BLSR, BNOT, GTE,
    LTE, EQUALSEQUALS, NOTEQUALS, ACTION_BASH_FOR, ACTION_FOR_EACH, ACTION_IF, ACTION_READLN,
    ADD_CRE_ITEM, ADD_KIT, ADD_KNOWN_SPELL, ADD_MAP_NOTE, ADD_MEMORIZED_SPELL, ADD_MUSIC,
    ADD_PROJECTILE, ADD_SPELL, ADD_STORE_ITEM, AFTER, ALLOW_MISSING, ALWAYS, APPEND, APPEND_COL,
    APPEND_FILE, APPEND_FILE_EVALUATE, APPEND_OUTER, APPLY_BCS_PATCH, APPLY_BCS_PATCH_OR_COPY,
    ASK_EVERY_COMPONENT, AT_EXIT, AT_INTERACTIVE_EXIT, AT_INTERACTIVE_NOW,
    AT_INTERACTIVE_UNINSTALL, AT_NOW, AT_UNINSTALL, AUTHOR, AUTO_TRA, BACKUP, BASR, BEFORE, BEGIN,
    BIFF, BUT_ONLY_IF_IT_CHANGES, CASE_INSENSITIVE, CASE_SENSITIVE, CLEAR_IDS_MAP, CLEAR_MEMORY,
    COMPILE, COMPILE_BAF_TO_BCS, COMPILE_D_TO_DLG, COPY, COPY_ALL_GAM_FILES, COPY_EXISTING,
    COPY_EXISTING_REGEXP, COPY_LARGE, COPY_RANDOM, COUNT_2DA_COLS, COUNT_2DA_ROWS,
    COUNT_REGEXP_INSTANCES, DECOMPILE_BCS_TO_BAF, DECOMPILE_DLG_TO_D, DEFINE_ACTION_MACRO,
    DEFINE_PATCH_MACRO, DELETE_BYTES, DEPRECATED, DESCRIBE_ITEM, DESIGNATED, ELSE, END, EQUIP,
    EVALUATE_BUFFER, EVALUATE_REGEXP, EXACT_MATCH, EXTEND_BOTTOM, EXTEND_BOTTOM_REGEXP, EXTEND_TOP,
    EXTEND_TOP_REGEXP, FAIL, FILE_CONTAINS, FILE_CONTAINS_EVALUATED, FILE_EXISTS,
    FILE_EXISTS_IN_GAME, FILE_IS_IN_COMPRESSED_BIF, FILE_MD5, FILE_SIZE, FIRST, FOR,
    FORBID_COMPONENT, FORBID_FILE, FORCED_SUBCOMPONENT, FROM, GAME_IS, GET_STRREF, GLOB, GROUP,
    IDS_OF_SYMBOL, IF, IF_EVAL, IF_FILE_EXISTS, IF_SIZE_IS, IN, INCLUDE, INNER_ACTION, INNER_PATCH,
    INNER_PATCH_FILE, INNER_PATCH_SAVE, INSERT_2DA_ROW, INSERT_BYTES, INSERT_FILE,
    INSTALL_BY_DEFAULT, IS_AN_INT, LANGUAGE, LAST, LAUNCH_ACTION_MACRO, LAUNCH_PATCH_MACRO, LOAD,
    LOAD_TRA, LOCAL_SET, LOCAL_SPRINT, LOCAL_TEXT_SPRINT, MENU_STYLE, MKDIR, MODDER,
    MOD_IS_INSTALLED, NO_IF_EVAL_BUG, NO_LOG_RECORD, OUTER_FOR, OUTER_PATCH, OUTER_PATCH_SAVE,
    OUTER_SET, OUTER_SPRINT, OUTER_TEXT_SPRINT, OUTER_WHILE, PATCH_BASH_FOR, PATCH_FOR_EACH,
    PATCH_GAM, PATCH_IF, PATCH_INCLUDE, PATCH_PRINT, PATCH_RANDOM_SEED, PATCH_READLN,
    PATCH_REINCLUDE, PATCH_SILENT, PATCH_VERBOSE, PRETTY_PRINT_2DA, PRINT, QUOTE, RANDOM,
    RANDOM_SEED, READ_2DA_ENTRIES_NOW, READ_2DA_ENTRY, READ_2DA_ENTRY_FORMER, READ_ASCII,
    READ_BYTE, READ_LONG, READ_SBYTE, READ_SHORT, READ_SSHORT, READ_STRREF, REINCLUDE,
    REMOVE_CRE_ITEM, REMOVE_KNOWN_SPELL, REMOVE_MEMORIZED_SPELL, REMOVE_STORE_ITEM, REPLACE,
    REPLACE_BCS_BLOCK, REPLACE_BCS_BLOCK_REGEXP, REPLACE_CRE_ITEM, REPLACE_EVALUATE,
    REPLACE_TEXTUALLY, REQUIRE_COMPONENT, REQUIRE_FILE, REQUIRE_PREDICATE, SAY, SAY_EVALUATED,
    SCRIPT_STYLE, SET, SET_2DA_ENTRIES_NOW, SET_2DA_ENTRY, SET_2DA_ENTRY_LATER,
    SET_IDS_SYMBOL_OF_INT, SILENT, SNPRINT, SPACES, SPRINT, STATE_WHICH_SAYS, STRING_COMPARE,
    STRING_COMPARE_CASE, STRING_CONTAINS_REGEXP, STRING_EQUAL, STRING_EQUAL_CASE,
    STRING_MATCHES_REGEXP, STRING_SET, STRING_SET_EVALUATE, STRING_SET_RANGE, SUBCOMPONENT,
    TEXT_SPRINT, THEN, TO_LOWER, TO_UPPER, TWOHANDED, UNINSTALL, UNLESS, USING, VARIABLE_IS_SET,
    VERBOSE, WHILE, WRITE_ASCII, WRITE_ASCII_TERMINATED, WRITE_BYTE, WRITE_EVALUATED_ASCII,
    WRITE_FILE, WRITE_LONG, WRITE_SHORT,
};
// clang-format on

constexpr int token_kind_count = static_cast<int>(token_kind::WRITE_SHORT) + 1;

// The token's name as the grammar writes it ("EOF" for EOF_).
const char* token_name(token_kind kind);

struct token {
    token_kind kind = token_kind::EOF_;
    // STRING: the text; SOUND: the name between the brackets; INLINED_FILE: the
    // file name.
    std::string text;
    // INLINED_FILE: the file's contents. The lexer only reads them; running
    // the action stores them among the in-memory files, under the name with
    // its variables substituted.
    std::string contents;
    // STRING_REF, TRANS_REF, FORCED_STRING_REF: the number.
    int number = 0;
};

struct keyword_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using keyword_map = std::unordered_map<std::string, token_kind, keyword_hash, std::equal_to<>>;

// Every keyword text with its token, aliases included. Built once, on first use.
const keyword_map& keyword_table();

// Builds the keyword table at start-up, so that the first parse does not pay.
void init();

// The next token of the buffer; EOF at its end, as often as asked. The caller
// has pushed the buffer's parse context.
token initial(Util::lexbuf& lb);

}  // namespace Tlexer
