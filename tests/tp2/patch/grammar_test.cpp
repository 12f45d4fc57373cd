#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogues/local_strings.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "support/capture.h"
#include "tp2/language/tlexer.h"
#include "tp2/language/tparser.h"
#include "tp2/patch/printers.h"
#include "tp2/patch/tree_text.h"

namespace {

using namespace Tp;

enum class entry { file, actions, patches };

// What a parse gave: the tree's text, or the located message it printed.
struct outcome {
    std::string tree;
    bool failed = false;
    std::string near;     // the near text of the first located message
    std::string message;  // its message
    std::string printed;  // everything printed
};

std::string line_after(const std::string& text, const std::string& mark) {
    const std::size_t at = text.find(mark);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + mark.size();
    return text.substr(from, text.find('\n', from) - from);
}

outcome parse(entry e, const std::string& text) {
    Capture::screen screen;
    outcome out;
    {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tp2", text);
        Util::context_guard adopted;
        try {
            switch (e) {
                case entry::file:
                    out.tree = Tree_text::text(Tparser::tp_file(*lb));
                    break;
                case entry::actions:
                    out.tree = Tree_text::field(Tparser::tph_file(*lb));
                    break;
                case entry::patches:
                    out.tree = Tree_text::field(Tparser::tpp_file(*lb));
                    break;
            }
        } catch (const Parsing::Parse_error&) {
            out.failed = true;
        } catch (const Util::Error& err) {
            out.failed = true;
            out.message = err.printable();
        }
    }
    out.printed = screen.text();
    if (out.failed && out.message.empty()) {
        out.near = line_after(out.printed, "Near Text: ");
        out.message = line_after(out.printed, "\n\t");
    }
    EXPECT_EQ(Util::context_depth(), 0u);
    return out;
}

// The value of SET x = text, printed.
std::string value(const std::string& text) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("test.tpp", "SET x = " + text);
    Util::context_guard adopted;
    const tp_patches p = Tparser::tpp_file(*lb);
    EXPECT_EQ(p.size(), 1u);
    return pe_to_str(p.at(0).get_if<Pat::SET>()->value);
}

struct tree_case {
    std::string text;
    std::string tree;
};

void expect_trees(entry e, const std::vector<tree_case>& cases) {
    for (const tree_case& c : cases) {
        const outcome got = parse(e, c.text);
        EXPECT_FALSE(got.failed) << c.text << "\n" << got.printed;
        EXPECT_EQ(got.tree, c.tree) << c.text;
    }
}

class Grammar : public ::testing::Test {
protected:
    void SetUp() override {
        Tlexer::init();
        Tparser::reset();
        Dlg::reset_local_strings();
    }
    void TearDown() override {
        Tparser::reset();
        Dlg::reset_local_strings();
        Util::reset();
    }
};

TEST_F(Grammar, values_follow_the_precedence_table) {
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
    for (const tree_case& c : cases) {
        EXPECT_EQ(value(c.text), c.tree) << c.text;
    }
}

TEST_F(Grammar, patches_build_their_nodes) {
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

TEST_F(Grammar, patch_if_takes_else_if_chains_and_gives_else_to_the_innermost) {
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

}  // namespace
