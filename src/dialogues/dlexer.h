#pragma once
// The lexer of D files, TRA files and the installation log.
//
// Tokens: STRING (~text~, "text", %text% without their delimiters, possibly
// over several lines; ~~~~~text~~~~~ holding anything, ~ and line breaks too;
// or a bare word), SOUND ([name]), STRING_REF (#N), TRANS_REF (@N),
// FORCED_STRING_REF (!N), = == + ^, the keywords and EOF. N is an optional '-'
// and decimal digits. A bare word starts with a letter, digit or '_' and goes
// on over letters, digits and "_#-."; a word that is exactly a keyword (case
// matters) is that keyword's token. Blanks, "//" comments to the end of the
// line and nesting "/* */" comments are skipped.
//
// Errors are lexer errors: "unterminated comment", "unterminated ~~~~~ string",
// and "invalid character [%s]" for a character that begins no token, also the
// opening delimiter of an unclosed string and a #, @ or ! without digits.
// Each call reads on from the buffer's position and moves the innermost parse
// context over what it reads; the caller has pushed that context.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/context.h"

// Every token without a value, as the grammar names it. Keep in sync with the
// %token list of d.y. The keywords come first.
// clang-format off
#define QUENK_D_KEYWORD_TOKENS(X) \
    X(ADD_STATE_TRIGGER) \
    X(ADD_TRANS_ACTION) \
    X(ADD_TRANS_TRIGGER) \
    X(APPEND) \
    X(APPENDI) \
    X(APPEND_EARLY) \
    X(BEGIN) \
    X(BRANCH) \
    X(CHAIN2) \
    X(CHAIN3) \
    X(COPY_TRANS) \
    X(DO) \
    X(END) \
    X(EXTEND_BOTTOM) \
    X(EXTEND_BOTTOM_REGEXP) \
    X(EXTEND_TOP) \
    X(EXTEND_TOP_REGEXP) \
    X(EXTERN) \
    X(EXIT) \
    X(FLAGS) \
    X(GOTO) \
    X(IF) \
    X(IF_FILE_EXISTS) \
    X(INTERJECT) \
    X(INTERJECT_COPY_TRANS) \
    X(INTERJECT_COPY_TRANS2) \
    X(INTERJECT_COPY_TRANS3) \
    X(INTERJECT_COPY_TRANS4) \
    X(JOURNAL) \
    X(REPLACE) \
    X(REPLACE_ACTION_TEXT) \
    X(REPLACE_ACTION_TEXT_PROCESS) \
    X(REPLACE_ACTION_TEXT_PROCESS_REGEXP) \
    X(REPLACE_ACTION_TEXT_REGEXP) \
    X(REPLACE_SAY) \
    X(REPLACE_STATE_TRIGGER) \
    X(REPLACE_TRIGGER_TEXT) \
    X(REPLACE_TRIGGER_TEXT_REGEXP) \
    X(REPLY) \
    X(SAY) \
    X(SET_WEIGHT) \
    X(SOLVED_JOURNAL) \
    X(THEN) \
    X(UNSOLVED_JOURNAL) \
    X(WEIGHT)
// clang-format on
#define QUENK_D_CONSTANT_TOKENS(X) \
    QUENK_D_KEYWORD_TOKENS(X) X(EQUALS) X(EQUALSEQUALS) X(PLUS) X(STRING_CONCAT) X(EOF_)

namespace Dlexer {

enum class token_kind : std::uint8_t {
#define QUENK_D_ENUM(name) name,
    QUENK_D_CONSTANT_TOKENS(QUENK_D_ENUM)
#undef QUENK_D_ENUM
        STRING,
    SOUND,
    STRING_REF,
    TRANS_REF,
    FORCED_STRING_REF,
};

// A STRING or SOUND token's text is a view into the buffer's text, valid
// while that text is: the parser copies what it keeps.
struct token {
    token_kind kind = token_kind::EOF_;
    std::string_view text;  // STRING, SOUND
    long long number = 0;   // STRING_REF, TRANS_REF, FORCED_STRING_REF
};

// The token a bare word stands for: its keyword, or STRING.
token_kind keyword_or_string(std::string_view word);

// The next token; EOF at the end of the text, as often as asked. A number too
// large for the platform's integers fails with Failure("int_of_string").
token initial(Util::lexbuf& lb);

}  // namespace Dlexer
