/*
 * Checks the script reader and writer against exact texts and against each other. The read helper
 * lexes a string and parses it into a Bcs::script, write renders a script in one style, and
 * read_error gives the printed message and the exception of a read that fails. The tests start
 * with round trips in the three layouts, go on to what the reader tolerates and what it rejects,
 * and end with the order in which checks, output and failures happen while writing.
 */
#include "scripts/bcs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "scripts/bcsparser.h"
#include "support/capture.h"
#include "support/pyfix.h"

namespace {

using Load::script_style;

std::string fixture(const std::string& name) {
    return Pyfix::of("scripts/bcs_fixtures.py").read(name);
}

// The guard is made after the lexer and lives until the function ends, so the context is left
// again even when bcs_file throws. Without it each failed read would leave an entry on the context
// stack, which survives_every_cut_of_a_script tests for.
Bcs::script read(const std::string& text) {
    auto lb = Util::lex_init_from_string("test.bcs", text);
    Util::context_guard adopted;
    return Bcsparser::bcs_file(*lb);
}

// With the default null check the writer runs no presence checks.
std::string write(script_style style, const Bcs::script& s,
                  const Bcs::presence_check& check = nullptr) {
    std::string out;
    Bcs::out_target target(out);
    Bcs::write_bcs(style, check, target, s);
    return out;
}

// The message a failing read prints, and the kind of what it threw.
std::pair<std::string, std::string> read_error(const std::string& text) {
    // The capture starts before the read, because the message is printed on the way to the
    // exception.
    Capture::screen screen;
    try {
        read(text);
    } catch (const Util::Error& e) {
        return {screen.text(), e.printable()};
    }
    // This kind matches none of the expected ones, so a read that wrongly succeeds fails the
    // comparison.
    return {screen.text(), "no error"};
}

// Twelve numbers and a name: seven fields from ea to align, then the five identifiers. The closing
// OB follows the name without a blank, and the exact comparisons below depend on that.
const std::string empty_ob = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";

TEST(Bcs, reads_and_writes_back_each_layout_byte_for_byte) {
    for (auto [file, style] :
         {std::pair{"bg.bcs", script_style::BG}, std::pair{"iwd2.bcs", script_style::IWD2},
          std::pair{"pst.bcs", script_style::PST}}) {
        SCOPED_TRACE(file);
        const std::string text = fixture(file);
        const Bcs::script s = read(text);
        // Nothing may be lost or reformatted, so this covers blanks and line feeds as well as
        // values.
        EXPECT_EQ(write(style, s), text);
        ASSERT_EQ(s.size(), 2u);
        ASSERT_EQ(s[0].triggers.size(), 2u);
        const Bcs::trigger& t = s[0].triggers[0];
        EXPECT_EQ(t.id, 0x4034);
        EXPECT_TRUE(t.negated);
        EXPECT_EQ(std::tie(t.int1, t.int2, t.int3), std::make_tuple(-5, 7, 9));
        EXPECT_EQ(t.str1, "GLOBALvar");
        EXPECT_EQ(t.object.name, "Imoen");
        EXPECT_EQ(t.object.identifiers, (std::array<std::int32_t, 5>{1, 2, 0, 0, 0}));
        EXPECT_EQ(std::tie(t.object.ea, t.object.general, t.object.race, t.object.klass,
                           t.object.specific, t.object.gender, t.object.align),
                  std::make_tuple(2, 1, 3, 4, 5, 6, 7));
        // The three files hold the same script, so most expectations are shared. A field that a
        // layout does not carry must read as 0, and a missing rectangle as empty_rect().
        const bool iwd2 = style == script_style::IWD2;
        const bool pst = style == script_style::PST;
        EXPECT_EQ(t.object.subrace, iwd2 ? 10 : 0);
        EXPECT_EQ(t.object.avclass, iwd2 ? 11 : 0);
        EXPECT_EQ(t.object.classmsk, iwd2 ? 12 : 0);
        EXPECT_EQ(t.object.faction, pst ? 8 : 0);
        EXPECT_EQ(t.object.team, pst ? 9 : 0);
        EXPECT_EQ(t.object.rectangle,
                  style == script_style::BG ? Bcs::empty_rect() : (Bcs::rect{1, 2, 3, 4}));
        // Only PST stores a point for triggers; actions have theirs in every layout, as checked
        // further down.
        EXPECT_EQ(t.pt, pst ? Bcs::point(12, -13) : Bcs::point(0, 0));
        ASSERT_EQ(s[0].responses.size(), 2u);
        EXPECT_EQ(s[0].responses[0].weight, 60);
        const Bcs::action& a = s[0].responses[0].actions.at(0);
        EXPECT_EQ(a.id, 7);
        EXPECT_EQ(a.actor.name, "Imoen");
        EXPECT_EQ(a.obj2.ea, 255);
        EXPECT_EQ(a.obj3.name, "x");
        EXPECT_EQ(std::tie(a.int1, a.int2, a.int3), std::make_tuple(1, 3, INT32_MIN));
        EXPECT_EQ(a.pt, Bcs::point(100, -200));
        EXPECT_EQ(a.str1, "a b");
        EXPECT_EQ(a.str2, "~tilde~");
        EXPECT_TRUE(s[0].responses[1].actions.empty());
        EXPECT_TRUE(s[1].triggers.empty());
        // An action whose fields are all at their defaults must read back equal to empty_action(),
        // its rectangles included.
        EXPECT_EQ(s[1].responses.at(0).actions.at(0), Bcs::empty_action());
    }
}

TEST(Bcs, a_style_keeps_only_the_fields_its_layout_carries) {
    // Read from the PST layout, written as BG and read again: FACTION, TEAM and
    // the trigger point are gone; from IWD2, SUBRACE, AVCLASS, CLASSMSK and the
    // rectangle.
    for (const char* file : {"pst.bcs", "iwd2.bcs"}) {
        Bcs::script s = read(fixture(file));
        const Bcs::script back = read(write(script_style::BG, s));
        // The script was already written above, so clearing fields now only shapes the expected
        // value: the original without what BG cannot store.
        for (auto& cr : s) {
            for (auto& t : cr.triggers) {
                t.pt = {0, 0};
                for (Bcs::object_param* o : {&t.object}) {
                    o->faction = o->team = o->subrace = o->avclass = o->classmsk = 0;
                    o->rectangle = Bcs::empty_rect();
                }
            }
            for (auto& r : cr.responses) {
                for (auto& a : r.actions) {
                    for (Bcs::object_param* o : {&a.actor, &a.obj2, &a.obj3}) {
                        o->faction = o->team = o->subrace = o->avclass = o->classmsk = 0;
                        // The reader gives this value when the layout has no rectangle, so the
                        // comparison needs it here. The action's point is left alone, since BG
                        // keeps it.
                        o->rectangle = Bcs::empty_rect();
                    }
                }
            }
        }
        EXPECT_EQ(back, s) << file;
    }
}

TEST(Bcs, writes_the_exact_bg_text) {
    Bcs::trigger t;
    t.id = 16511;
    t.str1 = "a\"b";  // written unchanged
    Bcs::action a;
    a.id = 3;
    a.int1 = -1;
    Bcs::script s{{{t}, {{80, {a}}}}};
    // The separators differ from place to place: the weight runs straight into AC, the action's id
    // into OB, and its last number into the first string.
    EXPECT_EQ(write(script_style::BG, s), "SC\nCR\nCO\nTR\n16511 0 0 0 0 \"a\"b\" \"\" " +
                                              empty_ob + "TR\nCO\nRS\nRE\n80AC\n3" + empty_ob +
                                              empty_ob + empty_ob +
                                              "-1 0 0 0 0\"\" \"\" AC\nRE\nRS\nCR\nSC\n");
    // The quote ends the string early, so the text no longer reads.
    EXPECT_EQ(read_error(write(script_style::BG, s)).second, "Parsing.Parse_error");
}

TEST(Bcs, writes_nul_bytes_inside_strings) {
    Bcs::action a;
    // The length is given because a string made from the literal alone would end at the NUL and
    // hold just "a".
    a.str1 = std::string("a\0b", 3);
    const std::string text = write(script_style::BG, {{{}, {{1, {a}}}}});
    // Five bytes: two quotes, a, NUL and b.
    EXPECT_NE(text.find(std::string("\"a\0b\"", 5)), std::string::npos);
    EXPECT_EQ(read(text)[0].responses[0].actions[0].str1, a.str1);
}

TEST(Bcs, writes_every_number_as_printf_does) {
    // Numbers are formatted by hand: each digit count, both signs, the limits.
    for (std::int32_t v : {0, 7, -7, 10, 99, -99, 100, 12345, 999999, 1000000, 16511, 1999999999,
                           INT32_MAX, INT32_MIN, -1000000000}) {
        SCOPED_TRACE(v);
        Bcs::action a;
        a.id = v;
        a.int3 = v;
        // The ea field is the first number of the object and the last identifier is the twelfth,
        // so the value is tested at both ends of the list. It also serves as weight, id and int3,
        // each followed by a different character.
        a.actor.ea = v;
        a.actor.identifiers[4] = v;
        // The library's formatting is the reference. INT32_MIN is the delicate value, since its
        // positive counterpart does not fit in 32 bits.
        const std::string n = Util::sprintf("%d", int(v));
        const std::string ob = "OB\n" + n + " 0 0 0 0 0 0 0 0 0 0 " + n + " \"\"OB\n";
        EXPECT_EQ(write(script_style::BG, {{{}, {{v, {a}}}}}),
                  "SC\nCR\nCO\nCO\nRS\nRE\n" + n + "AC\n" + n + ob + empty_ob + empty_ob +
                      "0 0 0 0 " + n + "\"\" \"\" AC\nRE\nRS\nCR\nSC\n");
        EXPECT_EQ(read(write(script_style::PST, {{{}, {{v, {a}}}}}))[0].responses[0].actions[0], a);
    }
}

TEST(Bcs, writes_texts_and_scripts_longer_than_its_buffer) {
    // A name far longer than the writer's buffer, and many blocks, in every layout.
    Bcs::trigger t;
    t.str1 = "s";
    Bcs::action a;
    a.str2 = "x";
    a.obj2.name = "Imoen";
    // The hundred blocks take copies of t and a as they are now, so the long strings set next
    // reach only the block inserted in the middle.
    Bcs::script s(100, Bcs::condition_response{{t}, {{5, {a, a}}}});
    t.object.name = std::string(20000, 'n');
    t.str1 = std::string(17000, 's');
    s.insert(s.begin() + 50, Bcs::condition_response{{t, t}, {{5, {a}}}});
    for (auto style : {script_style::BG, script_style::IWD2, script_style::PST}) {
        SCOPED_TRACE(int(style));
        const std::string text = write(style, s);
        // No field that belongs to a single layout is set, so the script must come back equal in
        // all three styles.
        EXPECT_EQ(read(text), s);
        EXPECT_EQ(write(style, read(text)), text);
    }
}

TEST(Bcs, reads_what_the_layout_leaves_open) {
    // Flags 2 is not a negation, and is written back as 0.
    const std::string tr2 =
        "SC\nCR\nCO\nTR\n5 0 2 0 0 \"\" \"\" " + empty_ob + "TR\nCO\nRS\nRS\nCR\nSC\n";
    Bcs::script s = read(tr2);
    EXPECT_FALSE(s[0].triggers[0].negated);
    EXPECT_NE(write(script_style::BG, s).find("TR\n5 0 0 0 0"), std::string::npos);

    // A trigger with only its id and int1.
    s = read("SC CR CO TR 5 6 " + empty_ob + "TR CO RS RS CR SC");
    // The reader accepts a trigger that stops after two numbers, and the strings left out come
    // back empty.
    EXPECT_EQ(s[0].triggers[0].int1, 6);
    EXPECT_EQ(s[0].triggers[0].str1, "");

    // Comments, other string delimiters, a five-tilde string spanning lines.
    s = read("// top\nSC /* a /* nested */ comment */ CR CO CO RS RE 1 AC 9 " + empty_ob +
             "OB 0 0 0 0 0 0 0 0 0 0 0 0 \"n2\" OB\n" + empty_ob +
             "1 2 3 4 5 %p% ~~~~~x\ny~~~~~ AC RE RS CR SC");
    // The first string uses percent signs as delimiters. The second uses five tildes, which let it
    // run over a line feed, and the line feed is kept.
    const Bcs::action& a = s[0].responses[0].actions[0];
    EXPECT_EQ(a.str1, "p");
    EXPECT_EQ(a.str2, "x\ny");
    EXPECT_EQ(a.int3, 5);

    // An action with four numbers and no strings: int3 0, and the strings
    // come from the names of its second and third objects.
    Capture::screen screen;
    s = read("SC CR CO CO RS RE 1 AC 9 " + empty_ob +
             "OB 0 0 0 0 0 0 0 0 0 0 0 0 \"second\" OB OB 0 0 0 0 0 0 0 0 0 0 0 0 \"third\" OB "
             "1 2 3 4 AC RE RS CR SC");
    const Bcs::action& b = s[0].responses[0].actions[0];
    // The point stands between the first and second numbers in the text, so 1 2 3 4 gives int1 1,
    // the point (2, 3) and int2 4; the missing fifth number becomes 0.
    EXPECT_EQ(std::tie(b.int1, b.pt.first, b.pt.second, b.int2, b.int3),
              std::make_tuple(1, 2, 3, 4, 0));
    EXPECT_EQ(b.str1, "second");
    EXPECT_EQ(b.str2, "third");
    // The omission is noticed at the next token, AC, so that is the position reported. The message
    // is only a warning, as the read above returned its action.
    EXPECT_NE(screen.text().find("PARSE ERROR at line 3 column 86-87\nNear Text: AC\n"),
              std::string::npos)
        << screen.text();
    EXPECT_NE(screen.text().find("\tnon-optional ACTION parameter omitted, defaulting to 0\n"),
              std::string::npos);

    // A lone string is str1.
    s = read("SC CR CO CO RS RE 1 AC 9 " + empty_ob +
             "OB 0 0 0 0 0 0 0 0 0 0 0 0 \"o2\" OB OB 0 0 0 0 0 0 0 0 0 0 0 0 \"o3\" OB "
             "1 2 3 4 5 \"one\" AC RE RS CR SC");
    // The string present goes to str1, and str2 still falls back to the name of the third object,
    // o3.
    EXPECT_EQ(s[0].responses[0].actions[0].str1, "one");
    EXPECT_EQ(s[0].responses[0].actions[0].str2, "o3");
}

TEST(Bcs, reads_empty_scripts) {
    // A text without any SC is accepted as an empty script, while writing an empty script still
    // gives the SC pair.
    EXPECT_TRUE(read("").empty());
    EXPECT_TRUE(read("SC\nSC\n").empty());
    EXPECT_TRUE(read("  // only a comment").empty());
    EXPECT_EQ(write(script_style::BG, {}), "SC\nSC\n");
}

TEST(Bcs, rejects_bad_text_with_its_message) {
    // One number short of the twelve that a BG object has.
    const std::string ob11 = "OB 0 0 0 0 0 0 0 0 0 0 0 \"\" OB";
    // Thirteen numbers before the rectangle and one after the name, a combination the reader takes
    // for none of the layouts.
    const std::string ob13 = "OB 0 0 0 0 0 0 0 0 0 0 0 0 0 [1.2.3.4] \"\" 5 OB";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"sc sc", "LEXER ERROR at line 1 column 0-1\nNear Text: sc\n\tinvalid keyword [sc]\n"},
        {"SC\nSCX SC",
         "LEXER ERROR at line 2 column 1-3\nNear Text: SCX\n\tinvalid keyword [SCX]\n"},
        {"SC $ SC", "Near Text: $\n\tinvalid character [$]\n"},
        {"SC - SC", "\tinvalid character [-]\n"},
        {"SC \"open SC", "\tinvalid character [\"]\n"},
        {"SC /* /* */ SC", "\tunterminated comment\n"},
        {"SC ~~~~~x\n SC", "\tunterminated ~~~~~ string\n"},
        {"SC CR CO TR 1 2 " + ob11 + " TR", "\tOB list has 11 entries\n"},
        {"SC CR CO TR 1 2 " + ob13 + " TR", "\tOB list has 13 entries but 1 after the name\n"},
        {"SC ( SC", "Near Text: (\n\tsyntax error\n"},
        {"SC ! SC", "Near Text: !\n\tsyntax error\n"},
        {"SC CR", "\tsyntax error\n"},
        {"SC SC SC", "\tsyntax error\n"},
    };
    // Lexer and parser failures share one exception kind, so the message tells them apart: $ is an
    // invalid character, while a parenthesis is a valid token in the wrong place and gives a
    // syntax error.
    for (const auto& c : cases) {
        auto [screen, kind] = read_error(c.text);
        EXPECT_EQ(kind, "Parsing.Parse_error") << c.text;
        EXPECT_NE(screen.find(c.message), std::string::npos) << c.text << "\n" << screen;
    }
    // Numbers beyond 32 bits fail in the conversion.
    EXPECT_EQ(read_error("SC CR CO TR 2147483648 0 " + empty_ob + " TR").second,
              "Failure(\"int_of_string\")");
    // The lowest 32-bit value is still accepted, while 2147483648 is one past the highest.
    EXPECT_EQ(read(std::string("SC CR CO TR -2147483648 0 ") + empty_ob + " TR CO RS RS CR SC")[0]
                  .triggers[0]
                  .id,
              INT32_MIN);
}

TEST(Bcs, survives_every_cut_of_a_script) {
    const std::string text = fixture("iwd2.bcs");
    Capture::screen screen;
    // Each prefix is read, from the empty one to the text short of its last byte. A prefix may
    // parse or throw Parse_error; another exception is not caught here and fails the test.
    for (std::size_t n = 0; n < text.size(); ++n) {
        try {
            read(text.substr(0, n));
        } catch (const Parsing::Parse_error&) {
        }
    }
    // Checked once after all the reads, so a context left by a single one of them would show.
    EXPECT_EQ(Util::context_depth(), 0u);
}

TEST(Bcs, runs_the_presence_checks_before_each_line) {
    Bcs::trigger t;
    t.id = 9;
    t.str1 = "a";
    t.str2 = "b";
    Bcs::action a;
    a.id = 7;
    a.str1 = "c";
    const Bcs::script s{{{t}, {{1, {a}}}}};
    std::string seen;
    std::string out;
    Bcs::out_target target(out);
    // The length of the output is noted at each call, which records when a check runs as well as
    // its arguments. This also requires the writer to hand over its earlier text before it calls
    // the check.
    auto check = [&](bool is_trigger, const std::string& text, std::int32_t id, int slot) {
        seen += Util::sprintf("%s %s %d %d @%zu\n", is_trigger ? "trigger" : "action", text.c_str(),
                              id, slot, out.size());
    };
    Bcs::write_bcs(script_style::BG, check, target, s);
    // "SC\nCR\nCO\n" is 9 bytes, so both trigger checks run before TR is written. The action's
    // second string is empty and is still checked, which leaves two blanks in its line.
    EXPECT_EQ(seen, "trigger a 9 1 @9\ntrigger b 9 2 @9\naction c 7 1 @" +
                        std::to_string(out.find("AC\n7")) + "\naction  7 2 @" +
                        std::to_string(out.find("AC\n7")) + "\n");
}

TEST(Bcs, refuses_the_none_style_after_the_checks) {
    int checks = 0;
    auto check = [&](bool, const std::string&, std::int32_t, int) { ++checks; };
    std::string out;
    Bcs::out_target target(out);
    Bcs::trigger t;
    try {
        Bcs::write_bcs(script_style::NONE, check, target, {{{t}, {}}});
        FAIL();
    } catch (const Util::Failure& e) {
        EXPECT_EQ(e.printable(), "Failure(\"No scripting style specified.\")");
    }
    // Both strings of the trigger were checked before the style was refused, and the output stops
    // ahead of TR. The count is tested here because the next write uses the same callback.
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(out, "SC\nCR\nCO\n");

    // Without triggers it fails at the first object, the action's id written.
    out.clear();
    EXPECT_THROW(Bcs::write_bcs(script_style::NONE, check, target, {{{}, {{5, {Bcs::action{}}}}}}),
                 Util::Failure);
    EXPECT_EQ(out, "SC\nCR\nCO\nCO\nRS\nRE\n5AC\n0");
}

// Positions count from 0 and the style decides what each one means: position 6 is ALIGN in IWD1
// but ALIGNMNT in IWD2, and PST has TEAM already at position 2.
TEST(Bcs, names_the_ids_file_of_each_bracket_position) {
    EXPECT_EQ(Bcs::ids_file_of_object_position(script_style::BG, 3), "CLASS");
    EXPECT_EQ(Bcs::ids_file_of_object_position(script_style::IWD1, 6), "ALIGN");
    EXPECT_EQ(Bcs::ids_file_of_object_position(script_style::IWD2, 6), "ALIGNMNT");
    EXPECT_EQ(Bcs::ids_file_of_object_position(script_style::IWD2, 9), "CLASSMSK");
    EXPECT_EQ(Bcs::ids_file_of_object_position(script_style::PST, 2), "TEAM");
    // Position 7 is the first past the seven BG fields, and 9 the first past those seven plus
    // faction and team in PST. NONE has no positions, so even 0 fails.
    for (auto [style, pos] : {std::pair{script_style::BG, 7}, std::pair{script_style::PST, 9},
                              std::pair{script_style::NONE, 0}}) {
        try {
            Bcs::ids_file_of_object_position(style, pos);
            FAIL();
        } catch (const Util::Failure& e) {
            EXPECT_EQ(e.text(),
                      Util::sprintf("Don't know what to do with the %dth specifier", pos));
        }
    }
}

}  // namespace
