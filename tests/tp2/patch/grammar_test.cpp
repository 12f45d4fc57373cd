/*
 * Feeds short texts to the three entry points of the grammar and compares the resulting trees,
 * printed as text, with the expected form. Tables of text and tree cover the accepted language,
 * and a table of refusals covers the located error messages. Later tests look at the nodes
 * themselves where the printed form hides something, such as shared nodes or stored flags. The
 * remaining ones follow effects outside the tree: recorded strings, the modder mode, the context
 * depth and the stack needed for deep input.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/parsing.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "strings/local_strings.h"
#include "strings/string_game.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "tp2/language/tlexer.h"
#include "tp2/language/tp2_parser.h"
#include "tp2/language/tparser.h"
#include "tp2/language/tph.h"
#include "tp2/patch/generated_tp2.h"
#include "tp2/patch/printers.h"

// The lexer adapter of the grammar.
namespace Tparser::grammar {
// Declared here because one test calls it directly. The signature has to agree with the
// definition, or the test no longer links.
parser::symbol_type to_symbol(Tlexer::token t);
}

namespace {

using namespace Tp;

// Selects the parser for a text: a whole mod file, a list of actions or a list of patches. The
// same words can be valid in one and refused in another, as PRINT is an action but no patch.
enum class entry { file, actions, patches };

// What a parse gave: the tree's text, or the located message it printed.
struct outcome {
    // Stays empty when the parse fails, as the printer then has no tree to work on.
    std::string tree;
    bool failed = false;
    std::string near;     // the near text of the first located message
    std::string message;  // its message
    std::string printed;  // everything printed
};

// Gives the rest of the line after the first occurrence of mark, or an empty text when mark does
// not occur.
std::string line_after(const std::string& text, const std::string& mark) {
    const std::size_t at = text.find(mark);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + mark.size();
    // Without a newline find returns npos and the length becomes a huge number, which substr cuts
    // to the end of the text.
    return text.substr(from, text.find('\n', from) - from);
}

// Runs one parse with its output captured and turns each known ending into an outcome, so callers
// can compare failures as data. The default texts is a target without a game or a recording.
outcome parse(entry e, const std::string& text, Dc::text_target texts = {}) {
    Capture::screen screen;
    outcome out;
    // Taken before the lexer buffer exists. The inner block then destroys the guard and the buffer
    // before the depth is compared, so a context left behind by a failed parse shows up here.
    const std::size_t depth = Util::context_depth();
    {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tp2", text);
        // Declared after the buffer and therefore destroyed before it, on the normal path as well
        // as when the parser throws.
        Util::context_guard adopted;
        try {
            switch (e) {
                case entry::file:
                    out.tree = tree_to_str(Tparser::tp_file(*lb, texts));
                    break;
                case entry::actions:
                    out.tree = tree_to_str(Tparser::tph_file(*lb, texts));
                    break;
                case entry::patches:
                    out.tree = tree_to_str(Tparser::tpp_file(*lb, texts));
                    break;
            }
        } catch (const Parsing::Parse_error&) {
            // message is left empty on purpose: the parser has already printed the located text,
            // and the code after the block picks it out of there.
            out.failed = true;
        } catch (const Util::Error& err) {
            out.failed = true;
            // Other failures carry their text in the exception, for example "unknown SCRIPT_STYLE"
            // or a string failure without a game, unless they were printed first.
            out.message = err.printable();
        }
    }
    out.printed = screen.text();
    // From "Near Text: )" and the tab-indented line after it this takes ")" and "syntax error". As
    // line_after stops at the first mark, the first message counts when several were printed.
    if (out.failed && out.message.empty()) {
        out.near = line_after(out.printed, "Near Text: ");
        out.message = line_after(out.printed, "\n\t");
    }
    // Holds for good and bad input alike, so each table row that goes through parse also tests the
    // cleanup.
    EXPECT_EQ(Util::context_depth(), depth);
    return out;
}

// The value of SET x = text, printed.
std::string value(const std::string& text) {
    // Wrapping the text in an assignment makes it a complete patch list, since the grammar has no
    // entry point for a bare value.
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tpp", "SET x = " + text);
    Util::context_guard adopted;
    const tp_patches p = Tparser::tpp_file(*lb);
    // An expression that ended too early could leave words that start another patch, so the count
    // is checked before the value is printed.
    EXPECT_EQ(p.size(), 1u);
    return pe_to_str(p.at(0).get_if<Pat::SET>()->value);
}

// A source text and the printed form of the tree it must give.
struct tree_case {
    std::string text;
    std::string tree;
};

// Runs a table through one entry point. A row that fails to parse shows the parser's output, and
// the rows after it still run.
void expect_trees(entry e, const std::vector<tree_case>& cases) {
    for (const tree_case& c : cases) {
        const outcome got = parse(e, c.text);
        EXPECT_FALSE(got.failed) << c.text << "\n" << got.printed;
        EXPECT_EQ(got.tree, c.tree) << c.text;
    }
}

// Gives each grammar test the fresh run of the base class, so that state from one parse is not
// handed to the next test.
class Grammar : public Support::fresh_run {
protected:
};

// The printer puts parentheses round operands, so the text shows how the parser grouped them and
// not how they were written.
TEST_F(Grammar, values_follow_the_precedence_table) {
    // From loosest to tightest the levels are ?:, OR, AND, BOR, BXOR, BAND, equality, ordering,
    // shifts, sums, products and **. All two-sided ones group to the left, ** included: a ** b **
    // c is (a ** b) ** c, while ?: nests to the right. NOT and BNOT take just the next operand, so
    // NOT a = b compares NOT a with b. String comparisons bind tighter still, so NOT b
    // STRING_EQUAL c negates the comparison.
    const std::vector<tree_case> cases = {
        {"a + b * c", "(a) + ((b) * (c))"},
        {"a - b - c", "((a) - (b)) - (c)"},
        {"a ** b ** c", "((a) ** (b)) ** (c)"},
        {"a OR b AND c", "(a) OR ((b) AND (c))"},
        {"a BAND b = c", "(a) BAND ((b) = (c))"},
        {"a = b > c", "(a) = ((b) > (c))"},
        {"a ** (b)", "(a) ** (b)"},
        {"a ** (b c)", "(a) ** ((b) (c))"},
        {"a != b", "NOT ((a) = (b))"},
        {"NOT a = b", "(NOT (a)) = (b)"},
        {"!a", "NOT (a)"},
        {"BNOT a + b", "(BNOT (a)) + (b)"},
        {"`a", "BNOT (a)"},
        {"a + b STRING_EQUAL c", "(a) + (b STRING_EQUAL c)"},
        {"NOT b STRING_EQUAL c", "NOT (b STRING_EQUAL c)"},
        {"a ? b : c ? d : e", "(a) ? (b) : ((c) ? (d) : (e))"},
        {"a ? b OR c ? d : e : f", "(a) ? (((b) OR (c)) ? (d) : (e)) : (f)"},
        {"a OR b ? c : d", "((a) OR (b)) ? (c) : (d)"},
        // One operator of each level, loosest first: each binds its right side.
        {"a OR b AND c BOR d BXOR e BAND f = g > h BLSL i + j * k ** l",
         "(a) OR ((b) AND ((c) BOR ((d) BXOR ((e) BAND ((f) = ((g) > ((h) BLSL ((i) + ((j) * "
         "((k) ** (l)))))))))))"},
        // And tightest first: each groups to the left.
        {"a ** b * c + d >> e < f == g & h ^^ i | j && k || l",
         "(((((((((((a) ** (b)) * (c)) + (d)) BLSR (e)) < (f)) = (g)) BAND (h)) BXOR (i)) BOR "
         "(j)) AND (k)) OR (l)"},
        {"a == b = c != d", "NOT ((((a) = (b)) = (c)) = (d))"},
        {"a < b <= c > d >= e", "((((a) < (b)) <= (c)) > (d)) >= (e)"},
        {"a BASR b << c", "((a) BASR (b)) BLSL (c)"},
        {"a / b * c", "((a) / (b)) * (c)"},
        {"(a + b) * c", "((a) + (b)) * (c)"},
        {"~-1~", "-1"},
        {"0 - 1", "(0) - (1)"},
        {"a STRING_COMPARE b", "a STRING_COMPARE b"},
        {"a STR_CMP b", "a STRING_COMPARE b"},
        {"a STRING_COMPARE_CASE b", "a STRING_COMPARE_CASE b"},
        {"a STRING_EQUAL_CASE b", "a STRING_EQUAL_CASE b"},
        {"a STRING_MATCHES_REGEXP b", "a STRING_MATCHES_REGEXP b"},
        {"a STRING_COMPARE_REGEXP b", "a STRING_MATCHES_REGEXP b"},
        {"a STRING_CONTAINS_REGEXP b", "a STRING_CONTAINS_REGEXP b"},
        {"RANDOM(1 6) + 1", "(RANDOM((1) (6))) + (1)"},
        {"FILE_CONTAINS_EVALUATED (f r)", "FILE_CONTAINS_EVALUATED(f r)"},
        {"FILE_CONTAINS f r", "FILE_CONTAINS f r"},
        {"FILE_EXISTS f AND FILE_EXISTS_IN_GAME g", "(FILE_EXISTS f) AND (FILE_EXISTS_IN_GAME g)"},
        {"FILE_IS_IN_COMPRESSED_BIF f", "FILE_IS_IN_COMPRESSED_BIF f"},
        {"FILE_MD5 f d", "FILE_MD5 f"},
        {"FILE_SIZE f 0x10", "FILE_SIZE f 16"},
        {"MOD_IS_INSTALLED ~x.tp2~ 3", "MOD_IS_INSTALLED ~x.tp2~ #3"},
        {"GAME_IS ~bg2 tob~", "GAME_IS ~bg2 tob~"},
        {"VARIABLE_IS_SET x", "VARIABLE_IS_SET x"},
        {"IS_AN_INT %x%", "IS_AN_INT x"},
        {"IDS_OF_SYMBOL (spell WIZARD_X)", "IDS_OF_SYMBOL (spell WIZARD_X)"},
        {"STATE_WHICH_SAYS ~t~ FROM foo", "STATE_WHICH_SAYS __ FROM foo.dlg"},
        {"STATE_WHICH_SAYS 5 IN x.tra FROM a.b.c", "STATE_WHICH_SAYS (5) IN x.tra FROM a.b.dlg"},
        {"STATE_WHICH_SAYS (5) IN x.tra FROM foo.DLG",
         "STATE_WHICH_SAYS (5) IN x.tra FROM foo.dlg"},
        {"STATE_WHICH_SAYS #5 FROM foo.dlg", "STATE_WHICH_SAYS __ FROM foo.dlg"},
        {"STATE_WHICH_SAYS ~t~ FROM ~a.d/foo~", "STATE_WHICH_SAYS __ FROM a.d/foo.dlg"},
        {"EVALUATE_BUFFER x", "EVALUATE_BUFFER x"},
        {"$a(b c)", "$a( b c)"},
        {"$ $a(1) (EVALUATE_BUFFER i)", "$$a( 1)( EVALUATE_BUFFER i)"},
    };
    // The rows go through value and not parse, so a row that fails to parse throws and ends the
    // test.
    for (const tree_case& c : cases) {
        EXPECT_EQ(value(c.text), c.tree) << c.text;
    }
}

// Several spellings lead to one node, and a "-" in the printed tree marks an option that was not
// written. The node keeps what the later stages need and not the exact source words.
TEST_F(Grammar, patches_build_their_nodes) {
    // Some rows store more than they show: y += 1 becomes SET(y, (y) + (1)), and in SET x = y = 2
    // the second sign is a comparison. TWOHANDED is stored as false and its absence as true. FIRST
    // in ADD_STORE_ITEM is the same as no position. Item, known spell and store names are stored
    // in capitals, accented bytes included, while REMOVE_MEMORIZED_SPELL keeps them as written.
    // PRETTY_PRINT_2DA becomes an include of the built-in library file.
    expect_trees(
        entry::patches,
        {
            {"", "[]"},
            {"PATCH_SILENT PATCH_VERBOSE COMPILE_BAF_TO_BCS DECOMPILE_BCS_TO_BAF COMPILE_D_TO_DLG "
             "DECOMPILE_DLG_TO_D EVALUATE_BUFFER",
             "[PATCH_SILENT; PATCH_VERBOSE; COMPILE_BAF_TO_BCS; DECOMPILE_BCS_TO_BAF; "
             "COMPILE_D_TO_DLG; DECOMPILE_DLG_TO_D; EVALUATE_BUFFER]"},
            {"SAY 0x8 ~text~ [snd] SAY NAME1 ~he~ ~she~ [s2] SAY 8 #12 SAY 9 @3",
             "[SAY(0x8, ~text~[snd]); SAY(NAME1, ~he~ ~she~[s2]); SAY(8, #12); SAY(9, @3)]"},
            {"SAY 0 ~a~ ^ ~b~ ^ \"c\" ~d~ ^ %e% [x]", "[SAY(0, ~abc~ ~de~[x])]"},
            {"SAY_EVALUATED 4 ~%x%~ DESCRIBE_ITEM desc LAUNCH_PATCH_MACRO m LAUNCH_MACRO_PATCH n",
             "[SAY_EVALUATED(4, ~%x%~); DESCRIBE_ITEM(~desc~); LAUNCH_PATCH_MACRO(~m~); "
             "LAUNCH_PATCH_MACRO(~n~)]"},
            {"REPLACE ~a~ ~b~ REPLACE CASE_SENSITIVE EXACT_MATCH ~a~ @5 "
             "REPLACE CASE_INSENSITIVE EVALUATE_REGEXP a b",
             "[REPLACE(-, -, ~a~, ~b~); REPLACE(true, true, ~a~, @5); REPLACE(false, false, ~a~, "
             "~b~)]"},
            // With a length the match mode written gives way to EVALUATE_REGEXP.
            {"REPLACE_TEXTUALLY ~a~ ~b~ REPLACE_TEXTUALLY EXACT_MATCH a b "
             "REPLACE_TEXTUALLY CASE_INSENSITIVE EXACT_MATCH ~a~ ~b~ (3) "
             "REPLACE_TEXTUALLY a b (n + 1)",
             "[REPLACE_TEXTUALLY(-, -, ~a~, ~b~, -); REPLACE_TEXTUALLY(-, true, ~a~, ~b~, -); "
             "REPLACE_TEXTUALLY(false, false, ~a~, ~b~, 3); "
             "REPLACE_TEXTUALLY(-, false, ~a~, ~b~, (n) + (1))]"},
            {"REPLACE_EVALUATE CASE_SENSITIVE ~r~ BEGIN SET n = n + 1 END ~x~ "
             "REPLACE_EVALUATE r BEGIN END x",
             "[REPLACE_EVALUATE(true, ~r~, [SET(n, (n) + (1))], ~x~); REPLACE_EVALUATE(-, ~r~, [], "
             "~x~)]"},
            {"REPLACE_BCS_BLOCK a b R_B_B c d REPLACE_BCS_BLOCK_REGEXP e f R_B_B_RE g h",
             "[REPLACE_BCS_BLOCK(~a~, ~b~); REPLACE_BCS_BLOCK(~c~, ~d~); "
             "REPLACE_BCS_BLOCK_REGEXP(~e~, ~f~); REPLACE_BCS_BLOCK_REGEXP(~g~, ~h~)]"},
            {"APPLY_BCS_PATCH p A_B_P q APPLY_BCS_PATCH_OR_COPY r s",
             "[APPLY_BCS_PATCH(~p~, -); APPLY_BCS_PATCH(~q~, -); APPLY_BCS_PATCH(~r~, ~s~)]"},
            {"ADD_CRE_ITEM sw1h01 #0 #-1 (2) none INV1 EQUIP TWOHANDED "
             "REPLACE_CRE_ITEM x (0) (0) (0) ~~ ~~ ADD_CRE_ITEM y #0 #0 #0 a b TWOHANDED",
             "[ADD_CRE_ITEM((~sw1h01~, 0, -1, 2, ~none~, ~INV1~, true, false)); "
             "REPLACE_CRE_ITEM((~x~, 0, 0, 0, ~~, ~~, false, true)); "
             "ADD_CRE_ITEM((~y~, 0, 0, 0, ~a~, ~b~, false, false))]"},
            {"GET_STRREF 5 v READ_STRREF 8 name READ_STRREF 8 name ELSE ~d~",
             "[GET_STRREF(5, ~v~); READ_STRREF(8, ~name~, -); READ_STRREF(8, ~name~, ~d~)]"},
            {"READ_ASCII 0 sig READ_ASCII 0 sig ELSE ~x~ (4) READ_ASCII 0 s (8)",
             "[READ_ASCII(0, ~sig~, -, -); READ_ASCII(0, ~sig~, ~x~, 4); READ_ASCII(0, ~s~, -, "
             "8)]"},
            {"READ_BYTE 0 b READ_BYTE 0 b ELSE 3 READ_SBYTE 1 c READ_SSHORT 2 d "
             "READ_SHORT 3 e ELSE 0 - 1 READ_LONG 4 f",
             "[READ_BYTE(0, ~b~, -); READ_BYTE(0, ~b~, 3); READ_SBYTE(1, ~c~, -); "
             "READ_SSHORT(2, ~d~, -); READ_SHORT(3, ~e~, (0) - (1)); READ_LONG(4, ~f~, -)]"},
            {"WRITE_FILE 0 f INSERT_FILE 4 g APPEND_FILE h APPEND_FILE_EVALUATE i",
             "[WRITE_FILE(0, ~f~, false); WRITE_FILE(4, ~g~, true); APPEND_FILE(~h~, false); "
             "APPEND_FILE(~i~, true)]"},
            {"WRITE_BYTE 0 1 WRITE_SHORT 2 x + 1 WRITE_LONG (0x10) (0 - 1)",
             "[WRITE_BYTE(0, 1); WRITE_SHORT(2, (x) + (1)); WRITE_LONG(0x10, (0) - (1))]"},
            // A plain word after the text starts the next patch.
            {"WRITE_ASCII 0 ~ab~ WRITE_ASCII 0 ~ab~ #8 WRITE_EVALUATED_ASCII 0 ~%v%~ (4) "
             "WRITE_ASCIIE 1 x WRITE_ASCIIT 2 y WRITE_ASCII_TERMINATE 3 z WRITE_ASCII 0 ~ab~ x = 1",
             "[WRITE_ASCII(0, ~ab~, false, -); WRITE_ASCII(0, ~ab~, false, 8); "
             "WRITE_ASCII(0, ~%v%~, true, 4); WRITE_ASCII(1, ~x~, true, -); "
             "WRITE_ASCII_TERMINATED(2, ~y~); WRITE_ASCII_TERMINATED(3, ~z~); "
             "WRITE_ASCII(0, ~ab~, false, -); SET(x, 1)]"},
            {"INSERT_BYTES 0 4 DELETE_BYTES 0 4", "[INSERT_BYTES(0, 4); DELETE_BYTES(0, 4)]"},
            {"SET x = 1 x = 2 SET y += 1 y -= 2 z *= 3 z /= 4 a |= 4 b &= 5 c <<= 1 d >>= 2 e ^^= "
             "3",
             "[SET(x, 1); SET(x, 2); SET(y, (y) + (1)); SET(y, (y) - (2)); SET(z, (z) * (3)); "
             "SET(z, (z) / (4)); SET(a, (a) BOR (4)); SET(b, (b) BAND (5)); SET(c, (c) BLSL (1)); "
             "SET(d, (d) BLSR (2)); SET(e, (e) BXOR (3))]"},
            {"SET $a(1) = 2 SET $a(1) += 2 SET EVALUATE_BUFFER ~%x%~ = 1 SET x = y = 2",
             "[SET($=a( 1), 2); SET($=a( 1), ($a( 1)) + (2)); SET(EVALUATE_BUFFER %x%, 1); "
             "SET(x, (y) = (2))]"},
            {"LOOKUP_IDS_SYMBOL_OF_INT v spell 1234 ADD_KNOWN_SPELL spwi101 #0 wizard "
             "ADD_MEMORIZED_SPELL sppr101 (1) priest",
             "[SET_IDS_SYMBOL_OF_INT(~v~, ~spell~, 1234); ADD_KNOWN_SPELL(~spwi101~, 0, ~wizard~); "
             "ADD_MEMORIZED_SPELL(~sppr101~, 1, ~priest~)]"},
            {"WHILE i < 3 BEGIN i += 1 END PATCH_BASH_FOR ~a~ ~.*~ b EXACT_MATCH c "
             "d EVALUATE_REGEXP e BEGIN END",
             "[WHILE((i) < (3), [SET(i, (i) + (1))]); PATCH_BASH_FOR([(~a~ ~.*~) (~b~ EXACT ~c~) "
             "(~d~ REGEXP ~e~)], [])]"},
            {"PATCH_FOR_EACH v IN a b c BEGIN PATCH_PRINT ~%v%~ END",
             "[PATCH_FOR_EACH(v, [~a~ ~b~ ~c~], [PATCH_PRINT(~%v%~)])]"},
            {"FOR (i = 0; i < 4; i += 1) BEGIN WRITE_BYTE i 0 END FOR (;1;) BEGIN END",
             "[FOR([SET(i, 0)], (i) < (4), [SET(i, (i) + (1))], [WRITE_BYTE(i, 0)]); "
             "FOR([], 1, [], [])]"},
            {"PATCH_INCLUDE a.tpp b.tpp PATCH_REINCLUDE c.tpp PATCH_RANDOM_SEED 7 PRETTY_PRINT_2DA",
             "[PATCH_INCLUDE([~a.tpp~ ~b.tpp~]); PATCH_REINCLUDE([~c.tpp~]); PATCH_RANDOM_SEED(7); "
             "PATCH_INCLUDE([~qj#pretty_print.tpp~])]"},
            {"PATCH_READLN v PATCH_READLN $a(b)", "[PATCH_READLN(v); PATCH_READLN($=a( b))]"},
            {"INNER_ACTION BEGIN PRINT ~x~ END INNER_PATCH ~buf~ BEGIN END "
             "INNER_PATCH_FILE f BEGIN END INNER_PATCH_SAVE v ~buf~ BEGIN END",
             "[INNER_ACTION([PRINT(~x~)]); INNER_PATCH(~buf~, []); INNER_PATCH_FILE(~f~, []); "
             "INNER_PATCH_SAVE(~v~, ~buf~, [])]"},
            {"PATCH_PRINT ~hi~ TO_LOWER x TO_UPPER $a(1)",
             "[PATCH_PRINT(~hi~); TO_LOWER(x); TO_UPPER($a( 1))]"},
            {"SPRINT v ~text~ SPRINT v @4 SPRINT v EVALUATE_BUFFER ~%x%~ SPRINT $a(1) $b(2) "
             "SPRINT v x y",
             "[SPRINT(v, ~text~); SPRINT(v, @4); SPRINT(v, EVALUATE_BUFFER %x%); "
             "SPRINT($=a( 1), $b( 2)); SPRINT(v, ~x~ ~y~)]"},
            {"SNPRINT 3 v ~abcdef~ TEXT_SPRINT v w SPACES s ~abc~ QUOTE q ~a.b~ "
             "TEXT_SPRINT $a(1) $b(2)",
             "[SNPRINT(3, v, ~abcdef~); TEXT_SPRINT(v, w); SPACES(s, abc); QUOTE(q, a.b); "
             "TEXT_SPRINT($=a( 1), $b( 2))]"},
            {"INSERT_2DA_ROW 1 2 ~a b~ SET_2DA_ENTRY 1 2 3 x SET_2DA_ENTRY_LATER p 1 2 x "
             "SET_2DA_ENTRIES_NOW p 3 READ_2DA_ENTRY 1 2 3 v READ_2DA_ENTRIES_NOW p 3 "
             "READ_2DA_ENTRY_FORMER p 1 2 v COUNT_2DA_ROWS 3 v COUNT_2DA_COLS v "
             "COUNT_REGEXP_INSTANCES CASE_SENSITIVE EXACT_MATCH ~r~ v COUNT_REGEXP_INSTANCES r v",
             "[INSERT_2DA_ROW(1, 2, a b); SET_2DA_ENTRY(1, 2, 3, x); "
             "SET_2DA_ENTRY_LATER(~p~, 1, 2, x); SET_2DA_ENTRIES_NOW(~p~, 3); "
             "READ_2DA_ENTRY(1, 2, 3, ~v~); READ_2DA_ENTRIES_NOW(~p~, 3); "
             "READ_2DA_ENTRY_FORMER(~p~, 1, 2, ~v~); COUNT_2DA_ROWS(3, ~v~); COUNT_2DA_COLS(~v~); "
             "COUNT_REGEXP_INSTANCES(true, true, ~r~, ~v~); COUNT_REGEXP_INSTANCES(-, -, ~r~, "
             "~v~)]"},
            // The colour is written first and stored last.
            {"ADD_MAP_NOTE #10 (20) ~red~ ~note~ ADD_GAME_NPC c a #1 #2 PATCH_GAM c a (x) (y)",
             "[ADD_MAP_NOTE(10, 20, ~note~, ~red~); PATCH_GAM(~c~, ~a~, 1, 2); "
             "PATCH_GAM(~c~, ~a~, x, y)]"},
            {"ADD_STORE_ITEM sw1h01 #0 #0 #0 ~IDENTIFIED~ #5 "
             "ADD_STORE_ITEM + x AFTER y #1 #2 #3 f #4 extra "
             "ADD_STORE_ITEM x FIRST #0 #0 #0 f (1) ADD_STORE_ITEM x LAST #0 #0 #0 f (1) "
             "ADD_STORE_ITEM x BEFORE z #0 #0 #0 f (1) SET y = 1",
             "[ADD_STORE_ITEM(true, ~sw1h01~, -, 0, 0, 0, ~IDENTIFIED~, 5, -); "
             "ADD_STORE_ITEM(false, ~x~, AFTER ~y~, 1, 2, 3, ~f~, 4, ~extra~); "
             "ADD_STORE_ITEM(true, ~x~, -, 0, 0, 0, ~f~, 1, -); "
             "ADD_STORE_ITEM(true, ~x~, LAST ~~, 0, 0, 0, ~f~, 1, -); "
             "ADD_STORE_ITEM(true, ~x~, BEFORE ~z~, 0, 0, 0, ~f~, 1, -); SET(y, 1)]"},
            {"REMOVE_CRE_ITEM sw1h01 ~Bow\xe9~ REMOVE_KNOWN_SPELL spwi101 "
             "REMOVE_MEMORIZED_SPELL spwi101 REMOVE_STORE_ITEM x",
             "[REMOVE_CRE_ITEM([~SW1H01~ ~BOW\xc9~]); REMOVE_KNOWN_SPELL([~SPWI101~]); "
             "REMOVE_MEMORIZED_SPELL([~spwi101~]); REMOVE_STORE_ITEM([~X~])]"},
            // Name lists end at the next keyword; SET starts a patch where a word would not.
            {"PATCH_INCLUDE a SET x = 1 SAY 0 ~a~ SET x = 2",
             "[PATCH_INCLUDE([~a~]); SET(x, 1); SAY(0, ~a~); SET(x, 2)]"},
        });
}

// An else-if is no node of its own: the inner PATCH_IF is the single patch of the outer one's else
// list.
TEST_F(Grammar, patch_if_takes_else_if_chains_and_gives_else_to_the_innermost) {
    // ELSE takes one patch or a BEGIN block, so z = 2 after END stands outside the chain. In the
    // last row the second ELSE belongs to READ_BYTE, the innermost reader that can take it, and
    // supplies its default of 1.
    expect_trees(entry::patches,
                 {
                     {"PATCH_IF a BEGIN END", "[PATCH_IF(a, [], [])]"},
                     {"PATCH_IF a THEN BEGIN x = 1 END ELSE BEGIN x = 2 END",
                      "[PATCH_IF(a, [SET(x, 1)], [SET(x, 2)])]"},
                     {"PATCH_IF a BEGIN END ELSE PATCH_IF b THEN BEGIN END ELSE x = 3",
                      "[PATCH_IF(a, [], [PATCH_IF(b, [], [SET(x, 3)])])]"},
                     {"PATCH_IF a BEGIN END ELSE PATCH_IF b BEGIN END ELSE BEGIN y = 1 END z = 2",
                      "[PATCH_IF(a, [], [PATCH_IF(b, [], [SET(y, 1)])]); SET(z, 2)]"},
                     {"PATCH_IF a BEGIN END ELSE READ_BYTE 0 x ELSE 1",
                      "[PATCH_IF(a, [], [READ_BYTE(0, ~x~, 1)])]"},
                 });
}

// Actions that differ by one word share a node with flags, so the plain printed booleans are what
// tells COPY from COPY_EXISTING or APPEND from APPEND_OUTER.
TEST_F(Grammar, actions_build_their_nodes) {
    // In COPY the first three booleans come from EXISTING, REGEXP and GLOB. The seventh is the
    // backup, true unless "+" is written, and "-" sets the last one. EXTEND is EXTEND_BOTTOM, and
    // APPEND_COL without a number stores 0. ADD_KIT stores align and dual the other way round from
    // the source order. An inlined file keeps the newline in front of its closing marks, so "SET x
    // = 1" is stored with a line end.
    expect_trees(
        entry::actions,
        {
            {"", "[]"},
            {"ACTION_BASH_FOR ~d~ ~.*\\.itm$~ BEGIN PRINT ~x~ END ACTION_FOR_EACH v IN a b BEGIN "
             "END",
             "[ACTION_BASH_FOR([(~d~ ~.*\\.itm$~)], [PRINT(~x~)]); "
             "ACTION_FOR_EACH(v, [~a~ ~b~], [])]"},
            {"CLEAR_MEMORY CLEAR_IDS_MAP SILENT VERBOSE",
             "[CLEAR_MEMORY; CLEAR_IDS_MAP; SILENT; VERBOSE]"},
            {"COPY a b COPY + GLOB a b c d SAY 0 ~x~ BUT_ONLY COPY - a b SET x = 1",
             "[COPY(false, false, false, [~a~>~b~], [], [], true, false, false); "
             "COPY(false, false, true, [~a~>~b~ ~c~>~d~], [SAY(0, ~x~)], [BUT_ONLY_IF_IT_CHANGES], "
             "false, false, false); "
             "COPY(false, false, false, [~a~>~b~], [SET(x, 1)], [], true, false, true)]"},
            {"COPY_EXISTING ~x.itm~ ~override~ IF ~r~ UNLESS ~s~ IF_SIZE_IS 0x10 IF_EVAL a = 1 "
             "I_S_I 5 COPY_EXISTING_REGEXP + GLOB a b COPY_EXISTING_REGEXP - a b",
             "[COPY(true, false, false, [~x.itm~>~override~], [], [IF(~r~); UNLESS(~s~); "
             "IF_SIZE_IS(16); IF_EVAL((a) = (1)); IF_SIZE_IS(5)], true, false, false); "
             "COPY(true, true, true, [~a~>~b~], [], [], false, false, false); "
             "COPY(true, true, false, [~a~>~b~], [], [], true, false, true)]"},
            {"COPY_ALL_GAM_FILES SET x = 1 IF ~y~ COPY_LARGE a b COPY_LARGE + GLOB c d "
             "COPY_RANDOM (a b) (c) SET x = 1",
             "[COPY_ALL_GAM_FILES([SET(x, 1)], [IF(~y~)]); COPY_LARGE(false, [~a~>~b~], true); "
             "COPY_LARGE(true, [~c~>~d~], false); COPY_RANDOM([[~a~ ~b~] [~c~]], [SET(x, 1)], "
             "[])]"},
            {"RANDOM_SEED 5 COMPILE COMPILE EVALUATE_BUFFER a.d b.baf USING x.tra y.tra",
             "[RANDOM_SEED(5); COMPILE(false, [], []); "
             "COMPILE(true, [~a.d~ ~b.baf~], [~x.tra~ ~y.tra~])]"},
            {"AT_NOW a AT_INTERACTIVE_NOW b AT_EXIT c AT_INTERACTIVE_EXIT d AT_UNINSTALL e "
             "AT_INTERACTIVE_UNINSTALL f",
             "[AT_NOW(~a~); AT_INTERACTIVE_NOW(~b~); AT_EXIT(~c~); AT_INTERACTIVE_EXIT(~d~); "
             "AT_UNINSTALL(~e~); AT_INTERACTIVE_UNINSTALL(~f~)]"},
            {"MAKE_BIFF mybif BEGIN ~dir~ ~.*~ END <<<<<<<< inner.tpp\nSET x = 1\n>>>>>>>> SILENT",
             "[MAKE_BIFF(~mybif~, [(~dir~ ~.*~)]); INLINED_FILE(~inner.tpp~, ~SET x = 1\n~); "
             "SILENT]"},
            {"DEFINE_ACTION_MACRO m BEGIN LOCAL_SET a = 1 LOCAL_SPRINT b ~x~ LOCAL_TEXT_SPRINT c d "
             "PRINT ~y~ END DEFINE_MACRO_PATCH p BEGIN LOCAL_SET $a(1) = 2 "
             "LOCAL_SPRINT s EVALUATE_BUFFER t SET x = 1 END",
             "[DEFINE_ACTION_MACRO(~m~, [LOCAL_SET(a, 1); LOCAL_SPRINT(b, ~x~); "
             "LOCAL_TEXT_SPRINT(c, d)], [PRINT(~y~)]); DEFINE_PATCH_MACRO(~p~, "
             "[LOCAL_SET($=a( 1), 2); LOCAL_SPRINT(s, EVALUATE_BUFFER t)], [SET(x, 1)])]"},
            {"LAUNCH_ACTION_MACRO m LAUNCH_MACRO_ACTION n INCLUDE a b ACTION_INCLUDE c REINCLUDE d "
             "ACTION_REINCLUDE e LOAD_TRA f MKDIR g h",
             "[LAUNCH_ACTION_MACRO(~m~); LAUNCH_ACTION_MACRO(~n~); INCLUDE([~a~ ~b~]); "
             "INCLUDE([~c~]); REINCLUDE([~d~]); REINCLUDE([~e~]); LOAD_TRA([~f~]); "
             "MKDIR([~g~ ~h~])]"},
            {"OUTER_FOR (i = 0; i < 2; i += 1) BEGIN PRINT ~%i%~ END",
             "[OUTER_FOR([SET(i, 0)], (i) < (2), [SET(i, (i) + (1))], [PRINT(~%i%~)])]"},
            {"OUTER_PATCH ~buf~ BEGIN WRITE_BYTE 0 1 END OUTER_INNER_PATCH b BEGIN END "
             "OUTER_PATCH_SAVE v b BEGIN END OUTER_INNER_PATCH_SAVE w c BEGIN END",
             "[OUTER_PATCH(~buf~, [WRITE_BYTE(0, 1)]); OUTER_PATCH(~b~, []); "
             "OUTER_PATCH_SAVE(~v~, ~b~, []); OUTER_PATCH_SAVE(~w~, ~c~, [])]"},
            {"OUTER_SET x = 1 + 2 OUTER_SET $a(1) = 2 OUTER_SPRINT s ~t~ "
             "OUTER_SPRINT s EVALUATE_BUFFER t OUTER_TEXT_SPRINT u v OUTER_WHILE x BEGIN END "
             "ACTION_READLN r ACTION_READLN $r(1)",
             "[OUTER_SET(x, (1) + (2)); OUTER_SET($=a( 1), 2); OUTER_SPRINT(s, ~t~); "
             "OUTER_SPRINT(s, EVALUATE_BUFFER t); OUTER_TEXT_SPRINT(u, v); OUTER_WHILE(x, []); "
             "ACTION_READLN(r); ACTION_READLN($=r( 1))]"},
            {"REQUIRE_FILE f ~msg~ FORBID_FILE g @3",
             "[REQUIRE_FILE(~f~, ~msg~); FORBID_FILE(~g~, @3)]"},
            {"APPEND a.2da ~row~ APPEND_OUTER b ~text~ UNLESS ~x~ APPEND_COL c ~col~ "
             "APPEND_COL c ~col~ 0x2 IF ~y~",
             "[APPEND(~a.2da~, ~row~, [], true); APPEND(~b~, ~text~, [UNLESS(~x~)], false); "
             "APPEND_COL(~c~, ~col~, 0, []); APPEND_COL(~c~, ~col~, 2, [IF(~y~)])]"},
            {"EXTEND_TOP a.bcs b.baf EXTEND_BOTTOM a b SET x = 1 USING t.tra EXTEND c d "
             "EXTEND_TOP_REGEXP e f EXTEND_BOTTOM_REGEXP g h USING",
             "[EXTEND_TOP(false, ~a.bcs~, ~b.baf~, [], []); "
             "EXTEND_BOTTOM(false, ~a~, ~b~, [SET(x, 1)], [~t.tra~]); "
             "EXTEND_BOTTOM(false, ~c~, ~d~, [], []); EXTEND_TOP(true, ~e~, ~f~, [], []); "
             "EXTEND_BOTTOM(true, ~g~, ~h~, [], [])]"},
            {"ADD_MUSIC name file ADD_PROJECTILE p.pro ADD_SPELL s.spl 1 2 WIZARD_S SAY 0 ~x~ IF "
             "~y~",
             "[ADD_MUSIC(~name~, ~file~); ADD_PROJECTILE(~p.pro~); "
             "ADD_SPELL(~s.spl~, 1, 2, ~WIZARD_S~, [SAY(0, ~x~)], [IF(~y~)])]"},
            {"STRING_SET ~old~ ~new~ STRING_SET ~a~ @1 ~b~ @2 USING t.tra STRING_SET "
             "STRING_SET_EVALUATE 5 ~x~ (6) @2 USING u STRING_SET_RANGE #1 #9 USING r.tra",
             "[STRING_SET([~old~=~new~], -); STRING_SET([~a~=@1 ~b~=@2], ~t.tra~); "
             "STRING_SET([], -); STRING_SET_EVALUATE([5=~x~ 6=@2], ~u~); "
             "STRING_SET_RANGE(1, 9, ~r.tra~)]"},
            {"UNINSTALL ~m.tp2~ 3 FAIL ~no~ PRINT @5",
             "[UNINSTALL(~m.tp2~, 3); FAIL(~no~); PRINT(@5)]"},
            // The fourteenth word is split at blanks and tabs, a lone $ being empty.
            {"ADD_KIT k1 ~clasweap~ ~weapprof~ ~abclasrq~ ~abclsmod~ ~abdcdsrq~ ~abdcscrq~ ~align~ "
             "~dual~ clab tables ~tail~ LU ~ a $  b\t$~ SAY ~lower~ SAY ~mixed~ SAY @3",
             "[ADD_KIT(~k1~, ~clasweap~, ~weapprof~, ~abclasrq~, ~abclsmod~, ~abdcdsrq~, "
             "~abdcscrq~, ~dual~, ~align~, ~clab~, ~tables~, ~lower~, ~mixed~, @3, ~tail~, "
             "[~a~ ~~ ~b~ ~~], ~LU~)]"},
            {"ACTION_IF a THEN BEGIN END ACTION_IF b THEN BEGIN PRINT ~x~ END ELSE BEGIN FAIL ~y~ "
             "END",
             "[ACTION_IF(a, [], []); ACTION_IF(b, [PRINT(~x~)], [FAIL(~y~)])]"},
        });
}

// A file is the backup folder, the author, flags, languages and components, each part in its
// place. This test fixes what is stored, and the refusals below fix the order.
TEST_F(Grammar, files_hold_flags_languages_and_components_in_order) {
    // The backup folder is printed twice, once as written and once with backslashes turned into
    // slashes. MODDER leaves no entry among the flags, since it acts on the run and not on the
    // tree. Script styles are read in any case, with BG, BG1 and BG2 falling together, and IWD
    // with IWD1. A SUBCOMPONENT without a condition gets the value 1, and DESIGNATED 0x10 is
    // stored as 16.
    expect_trees(
        entry::file,
        {
            {"BACKUP ~a\\b~ AUTHOR me", "FILE(~a\\b~, ~a/b~, ~me~, [], [], [])"},
            {"BACKUP b AUTHOR a AUTO_TRA ~tra/%s~ NO_IF_EVAL_BUG MENU_STYLE 1 ASK_EVERY_COMPONENT "
             "ALWAYS PRINT ~x~ END DEFINE_ACTION_MACRO m BEGIN END "
             "DEFINE_PATCH_MACRO p BEGIN LOCAL_SET i = 0 END LOAD x y MODDER "
             "ALLOW_MISSING a.itm ~b\xe0~ SCRIPT_STYLE iwd2 "
             "LANGUAGE English en a.tra b.tra LANGUAGE Deutsch de",
             "FILE(~b~, ~b~, ~a~, [AUTO_TRA(~tra/%s~); NO_IF_EVAL_BUG; MENU_STYLE(~1~); "
             "ASK_EVERY_COMPONENT; ALWAYS([PRINT(~x~)]); DEFINE_ACTION_MACRO(~m~, [], []); "
             "DEFINE_PATCH_MACRO(~p~, [LOCAL_SET(i, 0)], []); LOAD([~x~ ~y~]); "
             "ALLOW_MISSING([~A.ITM~ ~B\xc0~]); SCRIPT_STYLE(IWD2)], "
             "[LANGUAGE(~English~, ~en~, [~a.tra~ ~b.tra~]); LANGUAGE(~Deutsch~, ~de~, [])], [])"},
            {"BACKUP b AUTHOR a BEGIN ~c1~ SUBCOMPONENT ~g~ SUBCOMPONENT ~g~ (x = 1) "
             "FORCED_SUBCOMPONENT ~h~ FORCED_SUBCOMPONENT ~h~ (1) NO_LOG_RECORD DEPRECATED ~d~ "
             "DESIGNATED 0x10 REQUIRE_COMPONENT m.tp2 3 ~r~ INSTALL_BY_DEFAULT "
             "FORBID_COMPONENT m.tp2 4 @4 REQUIRE_PREDICATE GAME_IS bg2 ~p~ GROUP ~grp~ "
             "PRINT ~hi~ BEGIN @2 COPY a b BEGIN #3 DEFINE_ACTION_MACRO m BEGIN END",
             "FILE(~b~, ~b~, ~a~, [], [], [BEGIN(~c1~, [SUBCOMPONENT(~g~, 1, false); "
             "SUBCOMPONENT(~g~, (x) = (1), false); SUBCOMPONENT(~h~, 1, true); "
             "SUBCOMPONENT(~h~, 1, true); NO_LOG_RECORD; DEPRECATED(~d~); DESIGNATED(16); "
             "REQUIRE_COMPONENT(~m.tp2~, 3, ~r~); INSTALL_BY_DEFAULT; "
             "FORBID_COMPONENT(~m.tp2~, 4, @4); REQUIRE_PREDICATE(GAME_IS ~bg2~, ~p~); "
             "GROUP(~grp~)], [PRINT(~hi~)]); "
             "BEGIN(@2, [], [COPY(false, false, false, [~a~>~b~], [], [], true, false, false)]); "
             "BEGIN(#3, [], [DEFINE_ACTION_MACRO(~m~, [], [])])])"},
            {"BACKUP b AUTHOR a SCRIPT_STYLE bg SCRIPT_STYLE BG1 SCRIPT_STYLE bg2 SCRIPT_STYLE iwd "
             "SCRIPT_STYLE IWD1 SCRIPT_STYLE Pst",
             "FILE(~b~, ~b~, ~a~, [SCRIPT_STYLE(BG); SCRIPT_STYLE(BG); SCRIPT_STYLE(BG); "
             "SCRIPT_STYLE(IWD1); SCRIPT_STYLE(IWD1); SCRIPT_STYLE(PST)], [], [])"},
        });
}

// A text that must not parse, with the entry point it goes to and the two parts of the message it
// must print.
struct refusal {
    entry e;
    std::string text;
    // The token at which the parser stopped. It is empty when the input ended there.
    std::string near;
    std::string message;
};

// Guards the limits of the language: a change to the grammar that accepts more than before shows
// up here and not in the tables of good input.
TEST_F(Grammar, refuses_what_the_language_does_not_hold) {
    // The least a file needs before its flags, so the rows built on it fail because of what they
    // append.
    const std::string head = "BACKUP b AUTHOR a ";
    // The near text is the last token read, which can lie past the cause. SCRIPT_STYLE BG3 alone
    // reports the end of the text, but followed by LANGUAGE it reports LANGUAGE, as flags are
    // checked after the token behind them was read. In the same way APPEND_COL a b c reports the
    // end, while DESIGNATED ten names ten itself.
    const std::vector<refusal> cases = {
        // Values: no unary minus, and #n only where a short value goes.
        {entry::patches, "SET x = - 1", "-", "syntax error"},
        {entry::patches, "SET x = #5", "#5", "syntax error"},
        {entry::patches, "SET x = MOD_IS_INSTALLED a b", "b", "Not An Integer"},
        {entry::patches, "SET x = FILE_SIZE f big", "big", "Not An Integer"},
        {entry::patches, "SET x = STATE_WHICH_SAYS @5 IN x FROM y", "IN", "syntax error"},
        {entry::patches, "SET x = a +", "", "syntax error"},
        {entry::patches, "SET x = (a", "", "syntax error"},
        {entry::patches, "SET x = a ? b", "", "syntax error"},
        // A plain word after a translatable is its female text; lists take plain words.
        {entry::patches, "SAY 0 ~a~ x = 1", "=", "syntax error"},
        {entry::patches, "PATCH_INCLUDE a x = 1", "=", "syntax error"},
        {entry::patches, "PATCH_REINCLUDE a x = 1", "=", "syntax error"},
        {entry::patches, "REMOVE_CRE_ITEM a x = 1", "=", "syntax error"},
        {entry::patches, "REMOVE_KNOWN_SPELL a x = 1", "=", "syntax error"},
        {entry::patches, "REMOVE_MEMORIZED_SPELL a x = 1", "=", "syntax error"},
        {entry::patches, "REMOVE_STORE_ITEM a x = 1", "=", "syntax error"},
        {entry::patches, "ADD_STORE_ITEM x #0 #0 #0 f #1 x = 1", "=", "syntax error"},
        {entry::patches, "READ_SBYTE 0 x ELSE 1", "ELSE", "syntax error"},
        {entry::patches, "READ_SSHORT 0 x ELSE 1", "ELSE", "syntax error"},
        {entry::patches, "WRITE_ASCII 0 ~a~ 5", "", "syntax error"},
        {entry::patches, "PATCH_IF a BEGIN END ELSE", "", "syntax error"},
        {entry::patches, "REPLACE EXACT_MATCH CASE_SENSITIVE a b", "CASE_SENSITIVE",
         "syntax error"},
        {entry::patches, "PRINT ~x~", "PRINT", "syntax error"},
        {entry::patches, "IF_FILE_EXISTS", "IF_FILE_EXISTS", "syntax error"},
        // Actions.
        {entry::actions, "ACTION_IF a BEGIN END", "BEGIN", "syntax error"},
        {entry::actions, "ACTION_IF a THEN BEGIN END ELSE ACTION_IF b THEN BEGIN END", "ACTION_IF",
         "syntax error"},
        {entry::actions, "COPY_EXISTING GLOB a b", "GLOB", "syntax error"},
        {entry::actions, "COPY_LARGE - a b", "-", "syntax error"},
        {entry::actions, "COPY GLOB + a b", "+", "syntax error"},
        {entry::actions, "COPY a b x = 1", "=", "syntax error"},
        {entry::actions, "STRING_SET ~a~ ~b~ ~c~ ~d~", "", "syntax error"},
        {entry::actions, "STRING_SET #5 ~x~", "#5", "syntax error"},
        {entry::actions, "STRING_SET_EVALUATE 5 ~x~ 6 ~y~", "", "syntax error"},
        {entry::actions, "APPEND_COL a b c", "", "Not An Integer"},
        {entry::actions, "COPY a b IF_SIZE_IS big", "big", "Not An Integer"},
        {entry::actions, "SET x = 1", "SET", "syntax error"},
        {entry::actions, "END", "END", "syntax error"},
        // Files: the parts come in their order and the file ends after the components.
        {entry::file, "", "", "syntax error"},
        {entry::file, "AUTHOR a BACKUP b", "AUTHOR", "syntax error"},
        {entry::file, "BACKUP b", "", "syntax error"},
        {entry::file, head + "BEGIN ~c~ PRINT ~x~ END", "END", "syntax error"},
        {entry::file, head + "BEGIN ~c~ LANGUAGE a b", "LANGUAGE", "syntax error"},
        {entry::file, head + "LANGUAGE a b c AUTO_TRA x", "AUTO_TRA", "syntax error"},
        {entry::file, head + "BEGIN ~c~ AUTO_TRA x", "AUTO_TRA", "syntax error"},
        {entry::file, head + "BEGIN ~c~ PRINT ~x~ DESIGNATED 1", "DESIGNATED", "syntax error"},
        {entry::file, head + "LANGUAGE a b DEFINE_ACTION_MACRO m BEGIN END", "DEFINE_ACTION_MACRO",
         "syntax error"},
        {entry::file, head + "BEGIN ~c~ SUBCOMPONENT ~g~ x = 1", "=", "syntax error"},
        {entry::file, head + "BEGIN ~c~ CLEAR_MEMORY x", "x", "syntax error"},
        {entry::file, head + "SCRIPT_STYLE BG3", "", "unknown SCRIPT_STYLE"},
        {entry::file, head + "SCRIPT_STYLE BG3 LANGUAGE a b", "LANGUAGE", "unknown SCRIPT_STYLE"},
        {entry::file, head + "BEGIN ~c~ DESIGNATED ten", "ten", "Not An Integer"},
        {entry::file, head + "BEGIN ~c~ REQUIRE_COMPONENT m.tp2 one ~r~", "", "Not An Integer"},
    };
    for (const refusal& c : cases) {
        const outcome got = parse(c.e, c.text);
        // Prints the tree that came out when a text is accepted against expectation, which shows
        // how the parser understood it.
        EXPECT_TRUE(got.failed) << c.text << "\ngave " << got.tree;
        EXPECT_EQ(got.message, c.message) << c.text << "\n" << got.printed;
        EXPECT_EQ(got.near, c.near) << c.text << "\n" << got.printed;
    }
}

// The parser does not recover: the assignment on the third line is never reached, and there is one
// message.
TEST_F(Grammar, syntax_errors_print_the_located_message_and_end_the_parse) {
    const outcome got = parse(entry::patches, "SET x = 1\n  SET y = 2 )\nSET z = 3");
    EXPECT_TRUE(got.failed);
    // Compares the full output, so a second message or a changed layout would fail as well.
    EXPECT_EQ(got.printed,
              "\n[test.tp2] PARSE ERROR at line 2 column 13-13\nNear Text: )\n\t"
              "syntax error\n");
}

// MODDER switches a mode of the whole process, so each step below first sets the mode to a known
// state.
TEST_F(Grammar, modder_takes_effect_once_the_flag_list_is_read) {
    Util::set_modder_mode(false);
    // MODDER stands last in the list here, with the file ending after it. The end of the text
    // closes the flag list, and the switch happens then.
    EXPECT_FALSE(parse(entry::file, "BACKUP b AUTHOR a NO_IF_EVAL_BUG MODDER").failed);
    EXPECT_TRUE(Util::modder_mode());

    // The flags take effect from the last back to the first: a bad style after
    // MODDER ends the parse before MODDER is reached.
    Util::set_modder_mode(false);
    // SCRIPT_STYLE is the last flag and so is handled first. Its failure leaves MODDER, written
    // before it, without effect.
    EXPECT_EQ(parse(entry::file, "BACKUP b AUTHOR a MODDER SCRIPT_STYLE BG3").message,
              "unknown SCRIPT_STYLE");
    EXPECT_FALSE(Util::modder_mode());
    // With the order turned round MODDER is handled first, so the mode stays on although the parse
    // fails right after.
    EXPECT_TRUE(parse(entry::file, "BACKUP b AUTHOR a SCRIPT_STYLE BG3 MODDER").failed);
    EXPECT_TRUE(Util::modder_mode());

    // A flag list that never ends does nothing.
    Util::set_modder_mode(false);
    // ALWAYS without its END keeps the flag list open, so the syntax error comes before any flag
    // is handled.
    EXPECT_TRUE(parse(entry::file, "BACKUP b AUTHOR a MODDER ALWAYS").failed);
    EXPECT_FALSE(Util::modder_mode());
}

// Literal texts met while parsing are also collected in a recording, apart from the tree. Numbers
// such as #5 and @6 are not literal texts and do not enter it.
TEST_F(Grammar, literal_texts_are_recorded_once_newest_first_while_collected) {
    // A parse handed no recording records nothing, and needs none.
    EXPECT_FALSE(parse(entry::patches, "SAY 0 ~a~").failed);

    // Owned by the test and handed to the parser inside the text target, so it has to outlive the
    // parse.
    Dlg::recording recorded;
    // Six SAY patches and one SPRINT, with two repeats: ~a~ comes a second time and ~b~ ~c~
    // returns in SPRINT. The ~a~ with a sound is a different string and counts anew.
    const outcome got = parse(entry::patches,
                              "SAY 0 ~a~ SAY 1 ~b~ ~c~ SAY 2 ~a~ SAY 3 ~a~ [s] SAY 4 #5 SAY 5 @6 "
                              "SPRINT x ~b~ ~c~",
                              Dc::text_target(recorded));
    EXPECT_FALSE(got.failed) << got.printed;
    // When no female text is written, the male text and sound are stored in both halves.
    const Tlk::lse a{"a", "", "a", ""};
    const Tlk::lse b{"b", "", "c", ""};
    const Tlk::lse as{"a", "s", "a", "s"};
    // Seven strings were written but three remain. The newest stands first: a with its sound, then
    // b with c, then plain a. A repeat does not move its text to the front.
    const std::vector<Dlg::tlk_string> expected = {Dlg::Local_string{as}, Dlg::Local_string{b},
                                                   Dlg::Local_string{a}};
    const auto taken = recorded.take();
    // Copied into a vector so that the comparison does not depend on the container that take
    // returns.
    EXPECT_EQ(std::vector<Dlg::tlk_string>(taken.begin(), taken.end()), expected);

    // What a failed parse recorded stays.
    Dlg::recording again;
    EXPECT_FALSE(
        parse(entry::patches, "SAY 0 ~x~ SAY 1 ~y~ SAY 2 ~z~", Dc::text_target(again)).failed);
    // The stray parenthesis comes after ~d~ has been read, so the text was recorded before the
    // parse failed.
    EXPECT_TRUE(parse(entry::patches, "SAY 0 ~d~ )", Dc::text_target(again)).failed);
    // Three texts from the good parse and one from the failed one. A second parse into the same
    // recording adds to it instead of starting over.
    EXPECT_EQ(again.take().size(), 4u);
}

// @n is looked up in the translation tables and !n writes to the game's strings while the parser
// is still running, so both depend on what the text target offers.
TEST_F(Grammar, translation_and_forced_strings_go_to_the_string_layer) {
    // Without a game @n stays a translation number and !n fails.
    EXPECT_EQ(parse(entry::patches, "SAY 0 @5").tree, "[SAY(0, @5)]");
    // The failure comes while the text is parsed and not later when the patch would run, since the
    // string is set as soon as it is read.
    EXPECT_EQ(parse(entry::patches, "SAY 0 !7 ~x~").message,
              "Failure(\"cannot set strings at this point: no game loaded\")");

    // With a text target @n is resolved and !n writes string n, the inner
    // text first.
    Load::game game = Support::string_game(110, "e");
    Dc::strings strings;
    // Translation 5 leads to string 105 and 3 to string 103, which is why @5 appears as #105 in
    // the tree below.
    strings.add_trans_strings({{5, Dlg::Tlk_index{105}}, {3, Dlg::Tlk_index{103}}});
    // Refers to the tables and the game defined above, and the parse changes that game: the checks
    // that follow read it directly.
    const Dc::text_target texts(strings, game);
    // In !9 !10 #4 the inner part is done first: string 10 takes the text of 4, then 9 takes the
    // text of 10. The tree keeps just the outer number, #9.
    EXPECT_EQ(
        parse(entry::patches, "SAY 0 @5 SAY 1 !7 ~x~ SAY 2 !8 @3 SAY 3 !9 !10 #4", texts).tree,
        "[SAY(0, #105); SAY(1, #7); SAY(2, #8); SAY(3, #9)]");
    std::vector<long long> set;
    for (const Load::str_set& s : game.str_sets) {
        // Inserting at the front reverses the list, which holds the newest entry first, and so
        // gives the order in which the strings were set.
        set.insert(set.begin(), s.strref);
    }
    // 10 stands before 9, which proves that the inner string was written first.
    EXPECT_EQ(set, (std::vector<long long>{7, 8, 10, 9}));
    EXPECT_EQ(game.dialog[7].text, "x");
    // The text came through two steps: @3 gave string 103, and its text was copied into string 8.
    EXPECT_EQ(game.dialog[8].text, "e103");
    EXPECT_EQ(game.dialog[10].text, "e4");
    // Equal to string 10 above, because 9 was filled after 10 had received its new text.
    EXPECT_EQ(game.dialog[9].text, "e4");
}

// x += 1 is stored as x = x + 1. The target and the operand are one node, so the name is built
// once and both places are sure to mean the same variable.
TEST_F(Grammar, assignment_forms_share_their_target) {
    // One plain name without SET and one dollar name with it, so both ways of writing a target are
    // covered.
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("t.tpp", "x += 1 SET $a(i) |= 4");
    Util::context_guard adopted;
    const tp_patches p = Tparser::tpp_file(*lb);
    ASSERT_EQ(p.size(), 2u);
    // The first patch holds a PLUS and the second a BOR, so the left operand is taken from
    // whichever is there.
    for (const tp_patch& patch : p) {
        const Pat::SET& set = *patch.get_if<Pat::SET>();
        const tp_pe& left = set.value.is<Pe::PLUS>() ? set.value.get_if<Pe::PLUS>()->left
                                                     : set.value.get_if<Pe::BOR>()->left;
        // same_node compares identity. Two equal copies of the name would pass a comparison with
        // == but not this check.
        EXPECT_TRUE(left.get_if<Pe::String_value>()->value.same_node(set.variable));
    }
}

// The same notation $a(1) can stand for a name or for the value behind it. The place where it is
// written decides, and the parser records the choice in evaluate.
TEST_F(Grammar, string_values_read_and_targets_name) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string(
        "t.tpp", "SET x = VARIABLE_IS_SET $a(1) + IS_AN_INT $b(2) + $c(3)");
    Util::context_guard adopted;
    const tp_patches p = Tparser::tpp_file(*lb);
    // Sums group to the left, so the outer PLUS holds $c(3) on its right and the sum of the two
    // tests on its left.
    const Pe::PLUS& outer = *p.at(0).get_if<Pat::SET>()->value.get_if<Pe::PLUS>();
    const Pe::PLUS& inner = *outer.left.get_if<Pe::PLUS>();
    // A test whether a variable is set needs the name itself. Had the parser asked for the value
    // here, the test would look at whatever name that value spells.
    EXPECT_FALSE(
        inner.left.get_if<Pe::VARIABLE_IS_SET>()->variable.get_if<Pe_str::DOLLARS>()->evaluate);
    EXPECT_FALSE(inner.right.get_if<Pe::IS_AN_INT>()->variable.get_if<Pe_str::DOLLARS>()->evaluate);
    // As an operand of a sum the dollar name has to give its contents, so the flag is true.
    EXPECT_TRUE(outer.right.get_if<Pe::String_value>()->value.get_if<Pe_str::DOLLARS>()->evaluate);
}

// The printed form shows the text of STATE_WHICH_SAYS as "__" and leaves the digest of FILE_MD5
// out, so this test reads the nodes.
TEST_F(Grammar, state_which_says_keeps_its_text_and_file_md5_its_digest) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string(
        "t.tpp",
        "SET x = STATE_WHICH_SAYS ~hi~ [s] FROM ~dir/x.y.dlg~ "
        "SET y = STATE_WHICH_SAYS 5 + 1 IN ~t.tra~ FROM a SET z = FILE_MD5 f ~ab12~");
    Util::context_guard adopted;
    const tp_patches p = Tparser::tpp_file(*lb);
    // Three patches also show where each value ends: neither FROM nor IN swallows the SET that
    // follows.
    ASSERT_EQ(p.size(), 3u);
    const auto& text = *p[0].get_if<Pat::SET>()->value.get_if<Pe::STATE_WHICH_SAYS>();
    // The sound in brackets is stored for both halves of the string, just as the missing female
    // text is filled from the male one.
    EXPECT_EQ(text.text, Dlg::tlk_string(Dlg::Local_string{{"hi", "s", "hi", "s"}}));
    EXPECT_FALSE(text.translation.has_value());
    // An extension is replaced and not added: x.y.dlg keeps its first dot, and the plain name a
    // below becomes a.dlg.
    EXPECT_EQ(text.dialogue_file, "dir/x.y.dlg");
    const auto& tra = *p[1].get_if<Pat::SET>()->value.get_if<Pe::STATE_WHICH_SAYS>();
    // Exactly one of text and translation is present, depending on whether IN was written.
    EXPECT_FALSE(tra.text.has_value());
    // The number is a full expression kept unevaluated, so 5 + 1 is still a sum here.
    EXPECT_EQ(pe_to_str(tra.translation->number), "(5) + (1)");
    EXPECT_EQ(tra.translation->tra_file, "t.tra");
    EXPECT_EQ(tra.dialogue_file, "a.dlg");
    EXPECT_EQ(pe_str_str(p[2].get_if<Pat::SET>()->value.get_if<Pe::FILE_MD5>()->digest), "ab12");
}

// The lexer and the grammar each have their own list of tokens. This walks the lexer's list and
// compares names, so a token added or moved on one side alone is found here and not as a strange
// syntax error.
TEST_F(Grammar, every_lexer_token_becomes_the_grammar_token_of_its_name) {
    using Tparser::grammar::parser;
    for (int k = 0; k < Tlexer::token_kind_count; ++k) {
        // Just the kind is filled in, as the name of a symbol does not depend on the text or value
        // of the token.
        Tlexer::token t;
        t.kind = static_cast<Tlexer::token_kind>(k);
        const std::string name = parser::symbol_name(Tparser::grammar::to_symbol(t).kind());
        // Kind 0 is the end of the input, which the grammar calls END_OF_TEXT, so it cannot be
        // compared by the lexer's name.
        EXPECT_EQ(name, k == 0 ? "END_OF_TEXT" : Tlexer::token_name(t.kind));
    }
}

// The failing text stops inside an open parenthesis with a finished SAY before it, so there would
// be something left to leak: a patch, open nesting or a context.
TEST_F(Grammar, a_failed_parse_leaves_nothing_for_the_next) {
    // Nothing of a parse outlives it: after one that fails halfway, the next
    // reads from its own start.
    EXPECT_TRUE(parse(entry::patches, "SAY 0 @1 SET y = (1").failed);
    // An old patch left over would appear in front of this list, and an unclosed parenthesis would
    // make it fail.
    EXPECT_EQ(parse(entry::patches, "SAY 0 @2 SET x = 1 SAY 1 @3").tree,
              "[SAY(0, @2); SET(x, 1); SAY(1, @3)]");
    // The comparison in parse is relative to the depth at its start, whereas these two demand that
    // nothing at all is left open.
    EXPECT_EQ(Parsing::depth(), 0u);
    EXPECT_EQ(Util::context_depth(), 0u);
}

// The built-in file is found under its name among the in-memory files of the resolver, so no file
// of that name is needed on disk.
TEST_F(Grammar, the_built_in_library_file_parses_from_memory) {
    Case_ins::resolver paths_;
    // Must come before the parse, as it is what puts the library file into this resolver.
    Tph::init(paths_);
    ASSERT_EQ(Tph::builtin_files().size(), 1u);
    // Fixes the library text byte for byte in length, so an edit to it has to be matched here and
    // in the tree below.
    EXPECT_EQ(Tph::builtin_files()[0].second.size(), 399u);
    Capture::screen screen;
    // Goes through the general file parser and not through a lexer buffer of the test, which is
    // the way an include by name takes.
    const tp_patches p =
        Util::parse_file<tp_patches>(paths_, "qj#pretty_print.tpp", "parsing .tpp files",
                                     [](Util::lexbuf& lb) { return Tparser::tpp_file(lb); });
    // The steps rely on each other's variables: the header cell is read first, then used to find
    // the line start and to make the blanks that replace it at the end.
    EXPECT_EQ(tree_to_str(p),
              "[READ_2DA_ENTRY(2, 0, 0, ~qj#pretty_print_header~); "
              "REPLACE_TEXTUALLY(-, -, ~^%qj#pretty_print_header% ~, "
              "~%qj#pretty_print_header% %qj#pretty_print_header% ~, -); "
              "SPACES(qj#pretty_print_spaces, %qj#pretty_print_header%); "
              "READ_2DA_ENTRIES_NOW(~_#_#_#qj#pretty_print_tmp~, 0); "
              "SET_2DA_ENTRIES_NOW(~_#_#_#qj#pretty_print_tmp~, 0); "
              "REPLACE_TEXTUALLY(-, -, ~^%qj#pretty_print_header% ~, "
              "~ %qj#pretty_print_spaces%~, -)]");
    EXPECT_EQ(Util::context_depth(), 0u);
}

// Follows one error through both layers that report it, the grammar and the file parser around it.
TEST_F(Grammar, a_failed_file_parse_reports_through_the_file_parser) {
    Case_ins::resolver paths_;
    paths_.inlined_files()["broken.tph"] = "PRINT ~x~\nEND";
    // Opened before the failing call and read after it, since all the messages are printed while
    // the exception is on its way out.
    Capture::screen screen;
    EXPECT_THROW(Util::parse_file<tp_actions>(paths_, "broken.tph", "parsing .tph files",
                                              [](Util::lexbuf& b) { return Tparser::tph_file(b); }),
                 Parsing::Parse_error);
    // The first message is the grammar's own. The file parser then adds two: one for the same
    // place naming the exception, and one naming the file and what was being done. The exception
    // still reaches the caller, so printing does not replace failing.
    EXPECT_EQ(screen.text(),
              "\n[broken.tph] PARSE ERROR at line 2 column 1-3\nNear Text: END\n\tsyntax error\n"
              "\n[broken.tph]  ERROR at line 2 column 1-3\nNear Text: END\n\tParsing.Parse_error\n"
              "ERROR: parsing [broken.tph]: Parsing.Parse_error\n");
    EXPECT_EQ(Util::context_depth(), 0u);
}

// Runs f on a thread with a large stack: freeing and comparing deep trees
// recurses, as it does in the program's own run.
void on_big_stack(const std::function<void()>& f) {
    // ASSERT can be used here because the function returns nothing. A failed step leaves it before
    // the thread is started.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 1 << 29 bytes are 512 MiB. Each level of a deep tree costs stack frames when it is compared
    // or freed, and the chains below are 50,000 levels deep.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t(1) << 29), 0);
    pthread_t thread;
    // The thread gets the address of this copy, so the copy has to stay alive until the thread is
    // joined.
    std::function<void()> job = f;
    // The lambda captures nothing, as pthread_create takes a plain function pointer. The job
    // therefore travels through the untyped argument and is cast back to its exact type.
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      (*static_cast<std::function<void()>*>(arg))();
                      return nullptr;
                  },
                  &job),
              0);
    // Waiting here keeps job valid while the thread runs, and lets the test end after the checks
    // in it are done.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Size and depth are tested apart: first a long file of ordinary shape, then input that nests or
// repeats one construct 50,000 times.
TEST_F(Grammar, parses_large_and_deeply_nested_input) {
    // An ASSERT inside the job leaves the lambda and not the test, but the failure is still
    // recorded.
    on_big_stack([] {
        // A mod of real size: tens of thousands of actions and patches.
        const std::string mod = Generated::tp2(1600 * 1024, 40);
        {
            // The inner block frees the large tree, its buffer and its context before the deep
            // input is built.
            std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("big.tp2", mod);
            Util::context_guard adopted;
            const tp_file f = Tparser::tp_file(*lb);
            // The text has 1,638,400 bytes or slightly more, so the bound holds while a generated
            // component stays below about 5,400 bytes. Longer components in the generator would
            // need a lower number here.
            EXPECT_GT(f.components.size(), 300u);
            EXPECT_EQ(f.languages.size(), 2u);
        }
        // An else-if chain, an operator chain and a list, each 50,000 long.
        std::string chain = "PATCH_IF a BEGIN END";
        // A row of NOT nests one level for each word, which tests the depth of prefix operators.
        std::string nots = "SET x = ";
        std::string sum = "SET y = 0";
        std::string copy = "COPY";
        for (int i = 0; i < 50000; ++i) {
            // Each round deepens the else list by one, adds one NOT, one operand on the right of
            // the sum and one pair of names to COPY. The sum starts at 0 and then adds 0 to
            // 49,999.
            chain += " ELSE PATCH_IF a BEGIN END";
            nots += "NOT ";
            sum += " + " + std::to_string(i);
            copy += " a b";
        }
        nots += "1";
        // The three texts are joined into a single patch list, so one parse has to cope with all
        // of them in turn.
        std::unique_ptr<Util::lexbuf> lb =
            Util::lex_init_from_string("deep.tpp", chain + "\n" + nots + "\n" + sum);
        Util::context_guard adopted;
        const tp_patches p = Tparser::tpp_file(*lb);
        // The chain, the row of NOT and the sum are one patch each. The ASSERT also protects the
        // access to p[0] that follows.
        ASSERT_EQ(p.size(), 3u);
        int depth = 0;
        // Walks down the else lists in a loop and not by recursion. It starts at the first
        // PATCH_IF and ends at the one whose else list is empty, so it counts the steps between
        // them.
        for (const Pat::PATCH_IF* i = p[0].get_if<Pat::PATCH_IF>(); !i->else_patches.empty();
             i = i->else_patches[0].get_if<Pat::PATCH_IF>()) {
            ++depth;
        }
        // One step for each ELSE that was added: the chain has 50,001 tests, but the first one
        // needs no step.
        EXPECT_EQ(depth, 50000);
        // COPY is an action and no patch, so it needs a buffer of its own and the other entry
        // point. The first buffer and its guard stay open meanwhile, and the new context is closed
        // before them.
        std::unique_ptr<Util::lexbuf> actions = Util::lex_init_from_string("copy.tph", copy);
        Util::context_guard adopted_actions;
        const tp_actions a = Tparser::tph_file(*actions);
        // Every "a b" must become one pair of this single action. A long list adds width and not
        // depth.
        EXPECT_EQ(a.at(0).get_if<Act::COPY>()->copy.copy_pairs.size(), 50000u);
    });
}

}  // namespace
