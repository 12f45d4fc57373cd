// The text patches: replacements by pattern or literal, REPLACE_EVALUATE's
// loop, script blocks, diffs and the conversions through the handlers.
#include "tp2/patch/patch_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "scripts/script_game.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_fixture.h"

namespace {

using namespace Tp;

tp_pe n(long long v) {
    return pe_literal(std::to_string(v));
}

// Leaving the mode unset defers to the patch's own default, and the defaults differ: REPLACE and
// REPLACE_TEXTUALLY ignore case, REPLACE_EVALUATE respects it.
constexpr case_mode no_case = std::nullopt;
constexpr case_mode sensitive = true;
constexpr case_mode insensitive = false;
// Unset means that the text to find is a pattern. With exact, "a.c" matches only those three
// characters and no longer "abc".
constexpr match_mode no_match = std::nullopt;
constexpr match_mode exact = true;

Dlg::tlk_string text(const std::string& t) {
    return Dlg::Local_string{{t, "", t, ""}};
}

class Text_patch : public Support::patch_fixture {
protected:
    Text_patch() : patch_fixture("f.bcs") {}
    void SetUp() override {
        patch_fixture::SetUp();
        with_old_text();
    }
    std::string value(const char* name) {
        return vars_.get_string_exact(std::string("%") + name + "%");
    }
};

// A bare "!" accepts any Util::Failure and is used where the wording of the message is not fixed
// by the test.
struct text_case {
    const char* what;
    tp_patch patch;
    std::string before;
    std::string after;  // or "!" and the failure; then "|" and the printed text
};

TEST_F(Text_patch, replacements_by_pattern_and_literal) {
    using namespace Pat;
    // Used by the substitution cases: "a%v%" searches for "ab", and "<%w%>" becomes "<Z>".
    vars_.set_string("v", "b");
    vars_.set_string("w", "Z");
    // A length of 8 pads both the search text and the replacement with NUL bytes, so these are the
    // two-letter words followed by six of them. The count constructor is needed because NUL bytes
    // in a plain literal would end the string.
    const std::string nul8 = std::string("AB") + std::string(6, '\0');
    const std::string cd8 = std::string("CD") + std::string(6, '\0');
    // REPLACE writes the decimal string reference: "Old text" gives 0, the first new text 1, and a
    // Tlk_index its own number. In the padding case only the "AB" followed by six NUL bytes
    // matches, so the bare "AB" at the end stays. A length of 1 is shorter than the words and
    // neither pads nor cuts them, while a length too large to build fails.
    const std::vector<text_case> cases = {
        {"replace ignores case", REPLACE{no_case, no_match, "Sword", text("Old text")},
         "Sword sword SWORD", "0 0 0|"},
        {"replace case-sensitive", REPLACE{sensitive, no_match, "Sword", text("Old text")},
         "Sword sword SWORD", "0 sword SWORD|"},
        {"replace by a new text", REPLACE{no_case, no_match, "x", text("New")}, "axa", "a1a|"},
        {"replace by a number", REPLACE{no_case, no_match, "x", Dlg::Tlk_index{42}}, "x", "42|"},
        {"replace substitutes the pattern", REPLACE{no_case, no_match, "a%v%", Dlg::Tlk_index{7}},
         "abab", "77|"},
        {"textually is a pattern", REPLACE_TEXTUALLY{no_case, no_match, "a.c", "x", std::nullopt},
         "abc a.c", "x x|"},
        {"textually exact", REPLACE_TEXTUALLY{no_case, exact, "a.c", "x", std::nullopt}, "abc a.c",
         "abc x|"},
        {"textually ignores case", REPLACE_TEXTUALLY{no_case, no_match, "abc", "x", std::nullopt},
         "ABC", "x|"},
        {"textually case-sensitive",
         REPLACE_TEXTUALLY{sensitive, no_match, "abc", "x", std::nullopt}, "ABC abc", "ABC x|"},
        {"textually with groups",
         REPLACE_TEXTUALLY{no_case, no_match, "\\(ab\\)c", "\\1\\1", std::nullopt}, "abc", "abab|"},
        {"textually substitutes both",
         REPLACE_TEXTUALLY{no_case, no_match, "a%v%", "<%w%>", std::nullopt}, "abab", "<Z><Z>|"},
        {"textually padded to a length", REPLACE_TEXTUALLY{no_case, std::nullopt, "AB", "CD", n(8)},
         "x" + nul8 + "AB", "x" + cd8 + "AB|"},
        {"textually with a short length",
         REPLACE_TEXTUALLY{no_case, std::nullopt, "AB", "CD", n(1)}, "ABAB", "CDCD|"},
        {"textually with a length past any file",
         REPLACE_TEXTUALLY{no_case, std::nullopt, "AB", "CD", n(0x7fffffff)}, "AB",
         "!Invalid_argument(\"String.make\")|"},
        {"a group the pattern lacks",
         REPLACE_TEXTUALLY{no_case, no_match, "a", "\\1", std::nullopt}, "a", "!"},
        {"a malformed pattern", REPLACE_TEXTUALLY{no_case, no_match, "\\(a", "b", std::nullopt},
         "a", "!"},
        {"evaluate buffer", EVALUATE_BUFFER{}, "%v% %unset%", "b %unset%|"},
    };
    for (const text_case& c : cases) {
        const std::string r = run(c.before, c.patch);
        if (c.after == "!") {
            // Nine characters cover exactly "!Failure(", which checks the kind of failure and
            // leaves its message free.
            EXPECT_EQ(r.substr(0, 9), "!Failure(") << c.what << ": " << r;
        } else {
            EXPECT_EQ(r, c.after) << c.what;
        }
    }
}

TEST_F(Text_patch, replace_resolves_its_text_even_without_a_match) {
    using namespace Pat;
    vars_.set_string("who", "Imoen");
    // The pattern does not occur in "abc", yet the text is expanded and queued. A later REPLACE
    // that does match reuses that entry and writes its reference, 1.
    apply("abc", REPLACE{no_case, no_match, "zzz", text("Hello %who%")});
    ASSERT_EQ(strings_.strings_to_add.size(), 1u);
    EXPECT_EQ(strings_.strings_to_add[0].lse_male, "Hello Imoen");
    EXPECT_EQ(apply("zzz", REPLACE{no_case, no_match, "zzz", text("Hello %who%")}), "1");
    EXPECT_EQ(strings_.strings_to_add.size(), 1u);
}

TEST_F(Text_patch, textual_padding_is_traced_under_debug_vexil) {
    // The game keeps only the address of these flags, so they must outlive the run below.
    const Util::flags traced{.debug_vexil = true};
    game_.flags = &traced;
    const std::string r =
        run("AB", Pat::REPLACE_TEXTUALLY{no_case, std::nullopt, "AB", "CDE", n(3)});
    // At length 3 the search text "AB" gains one NUL byte, so it no longer matches the two-byte
    // contents, which stay "AB". The trace is printed all the same and pairs the padded bytes one
    // by one, the NUL with "E". That NUL is added as a separate character because it would end the
    // literal.
    EXPECT_EQ(r, std::string("AB|A[65] -> C[67] \nB[66] -> D[68] \n") + '\0' + "[0] -> E[69] \n");
}

// Reads the first group of the current match and leaves twice its value in n, which the "%n%"
// replacement then picks up: a match of 12 yields 24. Patterns used with it need a numeric first
// group whenever they match.
tp_patches doubling() {
    return {Pat::SET{literal("n"), Pe::TIMES{pe_literal("%MATCH1%"), n(2)}}};
}

TEST_F(Text_patch, replace_evaluate_computes_each_replacement) {
    using namespace Pat;
    // After each replacement the search goes on behind the inserted text, so replacing "a" by "ba"
    // ends with "baba". Anchors still see what comes before: "^" skips the 7 in "x6 7", and "\b"
    // skips the 12 in "a12". An empty match steps over one character, so "axxb" gets a dash before
    // a, one for "xx", one before b and one at the end. When an inner patch fails, the rest of the
    // list is skipped but the replacement still happens: n stays 9, and the error is printed once
    // for each of the two matches.
    const std::vector<text_case> cases = {
        {"doubles every number", REPLACE_EVALUATE{no_case, "\\([0-9]+\\)", doubling(), "%n%"},
         "a 12, b 5 and 600", "a 24, b 10 and 1200|"},
        {"line starts look back", REPLACE_EVALUATE{no_case, "^\\([0-9]+\\)", doubling(), "%n%"},
         "12\n5\nx6 7", "24\n10\nx6 7|"},
        {"word boundaries look back",
         REPLACE_EVALUATE{no_case, "\\b\\([0-9]+\\)", doubling(), "%n%"}, "a12 5 x6", "a12 10 x6|"},
        {"case-sensitive by default", REPLACE_EVALUATE{no_case, "x\\([0-9]\\)", doubling(), "%n%"},
         "x3 X4", "6 X4|"},
        {"case-insensitive when asked",
         REPLACE_EVALUATE{insensitive, "x\\([0-9]\\)", doubling(), "%n%"}, "x3 X4", "6 8|"},
        {"the replacement is a template", REPLACE_EVALUATE{no_case, "a\\(b\\)", {}, "[\\1\\0]"},
         "abab", "[bab][bab]|"},
        {"a replacement holding the pattern ends", REPLACE_EVALUATE{no_case, "a", {}, "ba"}, "aa",
         "baba|"},
        {"empty matches end", REPLACE_EVALUATE{no_case, "x*", {}, "-"}, "ab", "-a-b-|"},
        {"empty and non-empty matches", REPLACE_EVALUATE{no_case, "x*", {}, "-"}, "axxb",
         "-a--b-|"},
        {"no match", REPLACE_EVALUATE{no_case, "q", doubling(), "%n%"}, "abc", "abc|"},
        {"a failing patch is ignored",
         REPLACE_EVALUATE{
             no_case,
             "\\([0-9]\\)",
             {SET{literal("n"), n(9)}, WRITE_LONG{n(100), n(0)}, SET{literal("n"), n(8)}},
             "%n%"},
         "1 2",
         "9 9|ERROR: illegal 4-byte write (" + std::string(4, '\0') +
             ") offset 100 of 3-byte file f.bcs\nERROR: illegal 4-byte write (" +
             std::string(4, '\0') + ") offset 100 of 3-byte file f.bcs\n"},
    };
    for (const text_case& c : cases) {
        EXPECT_EQ(run(c.before, c.patch), c.after) << c.what;
        // A patch that may look at the contents takes the general path, which
        // must give the same.
        Pat::REPLACE_EVALUATE general = *c.patch.get_if<REPLACE_EVALUATE>();
        // The read goes last, so the patches before it have already set the variables that the
        // replacement uses.
        general.patches.push_back(READ_BYTE{n(0), "unused", n(0)});
        EXPECT_EQ(run(c.before, general), c.after) << c.what << " (general)";
    }
}

// Groups of the match are published as MATCH0, MATCH1 and so on before the inner patches run, and
// a group that took no part keeps its earlier value. In the final check the first match reads "a"
// as 97, making the contents "97b"; the second then reads the leading "9", which is 57, so the
// result is "9757".
TEST_F(Text_patch, replace_evaluate_sets_groups_and_keeps_writes_in_place) {
    using namespace Pat;
    vars_.set_string("MATCH2", "kept");
    EXPECT_EQ(apply("k=v", REPLACE_EVALUATE{no_case, "\\(k\\)=\\(q\\)?\\(v\\)", {}, "%MATCH3%"}),
              "v");
    EXPECT_EQ(value("MATCH0"), "k=v");
    EXPECT_EQ(value("MATCH1"), "k");
    EXPECT_EQ(value("MATCH2"), "kept");  // took no part in the match
    EXPECT_EQ(value("MATCH3"), "v");
    // A write in place reaches the contents being replaced; the chain's own
    // result is dropped once a patch builds new contents.
    EXPECT_EQ(apply("ab", REPLACE_EVALUATE{no_case, "b", {WRITE_BYTE{n(0), n('z')}}, "B"}), "zB");
    // INSERT_BYTES yields new contents, and the write after it lands in those. They are dropped,
    // so the "a" survives and only the outer replacement shows.
    EXPECT_EQ(apply("ab",
                    REPLACE_EVALUATE{
                        no_case, "b", {INSERT_BYTES{n(0), n(1)}, WRITE_BYTE{n(0), n('z')}}, "B"}),
              "aB");
    // WRITE_FILE writes in place, INSERT_FILE builds new contents; a condition
    // holding a write builds new contents too.
    paths_.inlined_files()["z.bin"] = "z";
    EXPECT_EQ(apply("ab", REPLACE_EVALUATE{no_case, "b", {WRITE_FILE{n(0), "z.bin", false}}, "B"}),
              "zB");
    EXPECT_EQ(apply("ab", REPLACE_EVALUATE{no_case, "b", {WRITE_FILE{n(0), "z.bin", true}}, "B"}),
              "aB");
    // The condition is true and the write does run, but on a separate copy, so its "z" never
    // reaches the contents being replaced.
    EXPECT_EQ(apply("ab",
                    REPLACE_EVALUATE{
                        no_case, "b", {PATCH_IF{n(1), {WRITE_BYTE{n(0), n('z')}}, {}}}, "B"}),
              "aB");
    // READ patches inside see the contents as replaced so far.
    EXPECT_EQ(apply("ab",
                    REPLACE_EVALUATE{
                        no_case, "[ab]", {READ_BYTE{n(0), "first", std::nullopt}}, "%first%"}),
              "9757");
}

TEST_F(Text_patch, body_of_script_cuts_the_frame) {
    struct body_case {
        std::string text;
        std::string body;  // or "!" when not a script
    };
    // The body is what lies between the opening and closing SC lines, without the newline before
    // the closing SC. Empty text counts as an empty script, and the final newline may be missing.
    // Text without the opening SC line is refused, as is "SC only", where SC is not followed by a
    // newline.
    const std::vector<body_case> cases = {
        {"", ""},         {"SC\nCR\nCO\nCR\nSC\n", "CR\nCO\nCR"}, {"SC\nSC\n", ""}, {"SC\nSC", ""},
        {"SC only", "!"}, {"no capital\nletter s", "!"},          {"S\nxyz", "!"},
    };
    for (const body_case& c : cases) {
        // A new capture for each case keeps one case's error out of the next, since the printed
        // text is compared whole.
        Capture::screen screen;
        std::string r;
        try {
            r = body_of_script(c.text);
        } catch (const Util::Failure& e) {
            r = "!";
            EXPECT_EQ(e.text(), "not a BCS script");
            EXPECT_EQ(screen.text(), "ERROR: not a BCS script\n");
        }
        EXPECT_EQ(r, c.body) << c.text;
    }
}

// The old block is searched for literally, so its "\0" must appear in the script as two
// characters. The new block is a template, in which "\0" stands for the whole matched block. Only
// the bodies of the block files are used, without their SC frame.
TEST_F(Text_patch, bcs_blocks_are_exchanged) {
    using namespace Pat;
    paths_.inlined_files()["old.bcs"] = "SC\nCR\nOLD \\0\nCR\nSC\n";
    paths_.inlined_files()["new.bcs"] = "SC\nCR\nNEW<\\0>\nCR\nSC\n";
    paths_.inlined_files()["none.bcs"] = "SC\nSC\n";
    paths_.inlined_files()["old.re"] = "O[A-Z]+";
    paths_.inlined_files()["new.re"] = "<\\0>";
    // The old block occurs twice, with another block in between, to show that both copies are
    // replaced and the middle one is kept.
    const std::string script = "SC\nCR\nOLD \\0\nCR\nCR\nX\nCR\nCR\nOLD \\0\nCR\nSC\n";
    EXPECT_EQ(run(script, REPLACE_BCS_BLOCK{"old.bcs", "new.bcs"}),
              "SC\nCR\nNEW<CR\nOLD \\0\nCR>\nCR\nCR\nX\nCR\nCR\nNEW<CR\nOLD \\0\nCR>\nCR\nSC\n|");
    EXPECT_EQ(run("SC\nCR\nX\nCR\nSC\n", REPLACE_BCS_BLOCK{"old.bcs", "new.bcs"}),
              "SC\nCR\nX\nCR\nSC\n|WARNING: cannot find block matching [old.bcs]\n");
    // A block file with an empty body counts as not found. It must not match at every position, as
    // an empty pattern would.
    EXPECT_EQ(run("SC\nCR\nX\nCR\nSC\n", REPLACE_BCS_BLOCK{"none.bcs", "new.bcs"}),
              "SC\nCR\nX\nCR\nSC\n|WARNING: cannot find block matching [none.bcs]\n");
    // The regexp variant uses the files' text directly as pattern and template, with no SC frame
    // to cut. It respects case, so the lower case "old" below only earns a warning.
    EXPECT_EQ(run("a OLD b OLD", REPLACE_BCS_BLOCK_REGEXP{"old.re", "new.re"}), "a <OLD> b <OLD>|");
    EXPECT_EQ(run("a old b", REPLACE_BCS_BLOCK_REGEXP{"old.re", "new.re"}),
              "a old b|WARNING: cannot find block matching [old.re]\n");
    EXPECT_EQ(run("x", REPLACE_BCS_BLOCK{"missing.bcs", "new.bcs"}).substr(0, 1), "!");
}

TEST_F(Text_patch, diffs_apply_or_fall_back_to_a_copy) {
    using namespace Pat;
    paths_.inlined_files()["p.diff"] = "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n";
    paths_.inlined_files()["copy.bcs"] = "copied\n";
    EXPECT_EQ(apply("a\nb\nc\n", APPLY_BCS_PATCH{"p.diff", std::nullopt}), "a\nB\nc\n");
    // The contents already hold "B", so the chunk is recognised as applied: the patch succeeds
    // with a warning and changes nothing.
    const std::string applied = run("a\nB\nc\n", APPLY_BCS_PATCH{"p.diff", std::nullopt});
    // The contents end at the first "|", so cutting there separates them from the printed text.
    EXPECT_EQ(applied.substr(0, applied.find('|')), "a\nB\nc\n");
    EXPECT_NE(applied.find("WARNING: 1 chunks in patch file p.diff already applied.\n"),
              std::string::npos)
        << applied;

    const std::string failed = run("x\ny\nz\n", APPLY_BCS_PATCH{"p.diff", std::nullopt});
    EXPECT_EQ(failed.substr(0, failed.find('|')), "!Failure(\"Cannot Apply Patch\")");
    EXPECT_NE(failed.find("ERROR: Cannot apply patch p.diff (1 bad chunks).\n"), std::string::npos)
        << failed;
    // With a fallback file the same mismatch no longer fails: the contents become that file's
    // text, though the error is still printed.
    const std::string copied = run("x\ny\nz\n", APPLY_BCS_PATCH{"p.diff", "copy.bcs"});
    EXPECT_EQ(copied.substr(0, copied.find('|')), "copied\n");
    EXPECT_NE(copied.find("ERROR: Cannot apply patch p.diff (1 bad chunks).\n"), std::string::npos);
}

// The contents go to the D compiler and the DLG emitter under the name of the
// file being patched.
TEST_F(Text_patch, dialogues_convert_through_the_d_compiler_and_the_dlg_emitter) {
    Capture::screen screen;
    const std::string d = "BEGIN ~FOO~\nIF ~~ THEN BEGIN a SAY #0 IF ~~ THEN EXIT END\n";
    const std::string dlg = interp_.process_patch2("x.d", game_, d, Pat::COMPILE_D_TO_DLG{});
    EXPECT_EQ(dlg.substr(0, 8), "DLG V1.0");
    // A lone BEGIN is incomplete, so parsing fails. The exception reaches the caller, and the
    // printed error carries the name handed to the interpreter.
    EXPECT_THROW(interp_.process_patch2("x.d", game_, "BEGIN", Pat::COMPILE_D_TO_DLG{}),
                 Parsing::Parse_error);
    EXPECT_NE(screen.text().find("ERROR: parsing [x.d]: "), std::string::npos) << screen.text();

    const std::string text =
        interp_.process_patch2("foo.dlg", game_, dlg, Pat::DECOMPILE_DLG_TO_D{});
    // The name comes from the argument "foo.dlg" in upper case, and not from the "FOO" in the
    // source compiled above.
    EXPECT_NE(text.find("BEGIN ~FOO.DLG~"), std::string::npos) << text;
    EXPECT_NE(text.find("SAY #0"), std::string::npos) << text;
    // Empty contents hold no DLG header and must be refused, not turned into an empty dialogue.
    EXPECT_THROW(interp_.process_patch2("x.dlg", game_, "", Pat::DECOMPILE_DLG_TO_D{}),
                 Util::Failure);
}

// Script conversions need a game chosen through script_game, which is shared state outside the
// fixture. It is set up after the base fixture and forgotten before the base is torn down, so that
// a choice made here does not carry over into other tests.
class Script_patch : public Text_patch {
protected:
    void SetUp() override {
        Text_patch::SetUp();
        script_game::use("bg");
    }
    void TearDown() override {
        script_game::forget();
        Text_patch::TearDown();
    }
};

TEST_F(Script_patch, baf_compiles_and_decompiles) {
    const std::string baf = "IF\n  True()\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n\n";
    // This game replaces the fixture's own, so files for these tests go into game.paths and not
    // into paths_.
    Load::game& game = script_game::game();
    const std::string bcs = interp_.process_patch2("x", game, baf, Pat::COMPILE_BAF_TO_BCS{});
    EXPECT_EQ(bcs.substr(0, 6), "SC\nCR\n");
    EXPECT_EQ(interp_.process_patch2("x", game, bcs, Pat::DECOMPILE_BCS_TO_BAF{}), baf);

    // A block given as BAF source is compiled before it is looked for.
    game.paths->inlined_files()["old.baf"] = baf;
    game.paths->inlined_files()["new.baf"] =
        "IF\n  True()\nTHEN\n  RESPONSE #100\n    RandomFly()\nEND\n";
    const std::string replaced =
        interp_.process_patch2("x", game, bcs, Pat::REPLACE_BCS_BLOCK{"old.baf", "new.baf"});
    EXPECT_EQ(interp_.process_patch2("x", game, replaced, Pat::DECOMPILE_BCS_TO_BAF{}),
              "IF\n  True()\nTHEN\n  RESPONSE #100\n    RandomFly()\nEND\n\n");

    game.paths->inlined_files()["bad.baf"] = "IF\n  NoSuchTrigger()\nTHEN END\n";
    Capture::screen screen;
    // The unknown trigger makes compilation fail, and the message must name the file it came from,
    // since the block is loaded from a file other than the one being patched.
    EXPECT_THROW(bcs_buff_of_baf_or_bcs("bad.baf", game, ids_, {}), Util::Error);
    EXPECT_NE(screen.text().find("ERROR: error compiling [bad.baf]: "), std::string::npos)
        << screen.text();
}

}  // namespace
