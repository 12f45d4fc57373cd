/*
 * Builds triggers, actions and objects in memory, prints them as script source with
 * Bcs::print_script_text and compares the text exactly. The small builders tr, ac and obj fill the
 * fields used most, and tests set the rest by hand. The fixture's print method takes the game and
 * its ids tables from script_game, so a test has to call script_game::use before it prints, and
 * may call it again to switch style. The last test calls the helpers for splitting strings and
 * testing objects directly.
 */
#include "scripts/bcs_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "script_game.h"
#include "scripts/bcs.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

using Bcs::action;
using Bcs::object_param;
using Bcs::trigger;

// The second string, the point and the other numbers keep their defaults; a test that needs them
// sets them on the result.
trigger tr(std::int32_t id, std::int32_t int1 = 0, const std::string& str1 = "",
           object_param o = {}) {
    trigger t;
    t.id = id;
    t.int1 = int1;
    t.str1 = str1;
    t.object = std::move(o);
    return t;
}

// The object comes before the number here, while tr takes its object last. The actor and obj3 are
// left at their defaults, so no override is printed unless a test sets the actor.
action ac(std::int32_t id, object_param obj2 = {}, std::int32_t int1 = 0,
          const std::string& str1 = "", const std::string& str2 = "") {
    action a;
    a.id = id;
    a.obj2 = std::move(obj2);
    a.int1 = int1;
    a.str1 = str1;
    a.str2 = str2;
    return a;
}

// The identifiers are listed from the inside out: {1, 17} prints as LastAttackerOf(Myself).
object_param obj(std::int32_t ea, std::int32_t general = 0, std::string name = "",
                 std::array<std::int32_t, 5> ids = {}) {
    object_param o;
    o.ea = ea;
    o.general = general;
    o.name = std::move(name);
    o.identifiers = ids;
    return o;
}

class Printer : public Support::fresh_run {
protected:
    void TearDown() override {
        script_game::forget();
        Support::fresh_run::TearDown();
    }

    // Callers pass the address of a script, a trigger list or an action list, and the type of that
    // pointer decides what is printed. With no strref printer given, string references print as
    // plain numbers.
    std::string print(const Bcs::script_text& what, bool comments = false,
                      const Bcs::strref_printer& strref = nullptr) {
        std::string out;
        Bcs::out_target target(out);
        Bcs::print_script_text(script_game::game(), script_game::ids(), target, what, comments,
                               strref);
        return out;
    }
    std::string triggers(const std::vector<trigger>& ts, bool comments = false) {
        return print(&ts, comments);
    }
    std::string actions(const std::vector<action>& as, bool comments = false) {
        return print(&as, comments);
    }
};

TEST_F(Printer, prints_blocks_with_or_groups_indented) {
    script_game::use("bg");
    // 0x4030 is the OR trigger and its number, 2, says how many of the following triggers it
    // takes. See and the first True are indented one step further, and the second True is back at
    // the outer level. The response without actions and the block without triggers still print
    // their headings.
    const Bcs::script s{
        {{tr(0x4030, 2), tr(0x401C, 0, "", obj(2)), tr(0x4023), tr(0x4023)},
         {{60, {ac(3, obj(255))}}, {40, {}}}},
        {{}, {{100, {ac(85)}}}},
    };
    EXPECT_EQ(print(&s), R"(IF
  OR(2)
    See([PC])
    True()
  True()
THEN
  RESPONSE #60
    Attack([ENEMY])
  RESPONSE #40
END

IF
THEN
  RESPONSE #100
    RandomFly()
END

)");
}

TEST_F(Printer, prints_objects_in_the_bracket_and_function_notation) {
    script_game::use("bg");
    // Trailing zeros in the brackets are dropped but leading ones are kept, so a general of 1
    // alone gives [0.HUMANOID]; values without a symbol print as numbers. The name counts only
    // when the bracket fields are zero, which is why the object with ea 2 and the name Bob prints
    // [PC]. Zero identifiers are skipped: {0, 17, 0, 0, 99} becomes 99(LastAttackerOf), the
    // innermost one standing without parentheses because nothing is inside it.
    const struct {
        object_param o;
        const char* printed;
    } cases[] = {
        {obj(0), "[ANYONE]"},
        {obj(0, 0, "Bob"), "\"Bob\""},
        {obj(2), "[PC]"},
        {obj(0, 1), "[0.HUMANOID]"},
        {obj(77, 9), "[77.9]"},
        {obj(2, 0, "Bob"), "[PC]"},
        {obj(0, 0, "", {1}), "Myself"},
        {obj(0, 0, "", {1, 17}), "LastAttackerOf(Myself)"},
        {obj(0, 0, "", {1, 17, 18}), "NearestEnemyOf(LastAttackerOf(Myself))"},
        {obj(2, 0, "", {17}), "LastAttackerOf([PC])"},
        {obj(0, 0, "Bob", {17}), "LastAttackerOf(\"Bob\")"},
        {obj(0, 0, "", {0, 17, 0, 0, 99}), "99(LastAttackerOf)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(triggers({tr(0x401C, 0, "", c.o)}), std::string("See(") + c.printed + ")\n")
            << c.printed;
    }
}

TEST_F(Printer, prints_the_rectangle_only_in_the_iwd2_style) {
    // PST is included because its layout stores a rectangle too, and printing must still leave it
    // out. The last object keeps its default rectangle, which is not printed even in the IWD2
    // style.
    for (const char* style : {"iwd2", "pst", "bg"}) {
        script_game::use(style);
        object_param named = obj(0, 0, "Bob");
        named.rectangle = {1, 2, 3, 4};
        object_param pc = obj(2);
        pc.rectangle = {5, 6, 7, 8};
        object_param me = obj(0, 0, "", {1});
        me.rectangle = {0, 0, 9, 9};
        const std::string printed = triggers({tr(0x401C, 0, "", named), tr(0x401C, 0, "", pc),
                                              tr(0x401C, 0, "", me), tr(0x401C, 0, "", obj(0))});
        if (std::string(style) == "iwd2") {
            EXPECT_EQ(printed,
                      "See(\"Bob\"[1.2.3.4])\nSee([PC][5.6.7.8])\nSee(Myself[0.0.9.9])\n"
                      "See([ANYONE])\n");
        } else {
            EXPECT_EQ(printed, "See(\"Bob\")\nSee([PC])\nSee(Myself)\nSee([ANYONE])\n") << style;
        }
    }
}

TEST_F(Printer, chooses_the_prototype_that_fits_the_strings) {
    script_game::use("bg");
    // 0x4050 has a string prototype early in the file and an object one later.
    EXPECT_EQ(triggers({tr(0x4050, 0, "x"), tr(0x4050, 0, "", obj(2))}),
              "Shared(\"x\")\nShared([PC])\n");
}

TEST_F(Printer, splits_joined_scopes_and_names) {
    script_game::use("bg");
    // Each string starts with a scope of six letters. This one value is printed in two styles
    // below, to show that the style alone decides whether the strings are split.
    trigger both = tr(0x40A6, 0, "GLOBALone");
    both.str2 = "LOCALStwo";
    // The first six characters are the scope, and the name is printed ahead of it: GLOBALvar
    // becomes "var","GLOBAL". A colon right after the scope is dropped, and a string of six
    // characters or fewer is all scope with an empty name.
    EXPECT_EQ(triggers({tr(0x400F, 1, "GLOBALvar"), tr(0x400F, 0, "LOCALS"),
                        tr(0x400F, 0, "MYAREA:x"), tr(0x400F, 0, "AR")}),
              "Global(\"var\",\"GLOBAL\",1)\nGlobal(\"\",\"LOCALS\",0)\n"
              "Global(\"x\",\"MYAREA\",0)\nGlobal(\"\",\"AR\",0)\n");
    // 0x40A6 joins two pairs only in the IWD2 style; elsewhere its four
    // string formals find two strings, and the last two print empty as the
    // compiler fills them.
    EXPECT_EQ(triggers({both}), "Both(\"GLOBALone\",\"LOCALStwo\",\"\",\"\")\n");
    // KAPUTZ is split off like any scope, so the cut goes by length and not by a list of known
    // scopes.
    EXPECT_EQ(actions({ac(30, {}, 5, "KAPUTZflag"), ac(200, {}, 0, "first", "second")}),
              "SetGlobal(\"flag\",\"KAPUTZ\",5)\nTwoStrings(\"first\",\"second\")\n");
    script_game::use("iwd2");
    // In this style each string fills two formals, its name and then its scope.
    EXPECT_EQ(triggers({both}), "Both(\"one\",\"GLOBAL\",\"two\",\"LOCALS\")\n");
    // 289 splits "scope:name" when its prototype takes the two; a string with
    // nothing before a colon is all name.
    EXPECT_EQ(actions({ac(289, {}, 0, "whole", "AREA:name"), ac(289, {}, 0, "whole"),
                       ac(289, {}, 0, "a", "nocolon"), ac(289, {}, 0, "a", ":x")}),
              "Joined3(\"whole\",\"name\",\"AREA\")\nJoined(\"whole\")\n"
              "Joined3(\"a\",\"nocolon\",\"\")\nJoined3(\"a\",\":x\",\"\")\n");
}

TEST_F(Printer, prints_symbols_points_and_actors) {
    script_game::use("bg");
    // The point and the number both have to be set, as ac takes no point; 1 prints as FAST through
    // the symbols of that formal.
    action move = ac(49);
    move.pt = {10, -20};
    move.int1 = 1;
    action over = ac(31, obj(0, 0, "", {1}), 2101);
    // A non-empty actor wraps the whole action in ActionOverride, with the actor as its first
    // argument.
    over.actor = obj(0, 0, "Bob");
    action create = ac(7, {}, 3, "BOB");
    create.pt = {1, 2};
    EXPECT_EQ(
        actions({ac(31, obj(0, 0, "", {21}), 2101), ac(31, obj(0), 4242), move, over, create}),
        "Spell(Player1,WIZARD_ARMOR)\nSpell([ANYONE],4242)\nMoveViewPoint([10.-20],FAST)\n"
        "ActionOverride(\"Bob\",Spell(Myself,WIZARD_ARMOR))\n"
        "CreateCreature(\"BOB\",[1.2],3)\n");
    // The object formals are filled in order, the first from obj2 and the second from obj3.
    action two = ac(201, obj(2), 7);
    two.obj3 = obj(255);
    EXPECT_EQ(actions({two}), "TwoObjects([PC],[ENEMY],7)\n");
    // The number 2 prints as RANGED in one trigger and as ELF in the other, so the symbol table
    // belongs to the formal and not to the number. Kind has no symbol for 3, which stays a number.
    EXPECT_EQ(triggers({tr(0x0002, 2, "", obj(2)), tr(0x4055, 2), tr(0x4055, 3)}),
              "AttackedBy([PC],RANGED)\nKind(ELF)\nKind(3)\n");
}

TEST_F(Printer, names_the_resources_a_line_refers_to_in_comments) {
    script_game::use("bg");
    // These four name their resource in different places: a creature or an item in the string, or
    // a creature in the object's name. When no display name is found, as for NOBODY, the comment
    // repeats the text itself, and a line that refers to nothing gets no comment.
    trigger dead = tr(0x4040, 0, "BOB");
    trigger has = tr(0x4051, 0, "SWORD", obj(0, 0, "", {1}));
    trigger named = tr(0x401C, 0, "", obj(0, 0, "BOB"));
    trigger missing = tr(0x401C, 0, "", obj(0, 0, "NOBODY"));
    EXPECT_EQ(triggers({dead, has, named, missing, tr(0x4023)}, true),
              "Dead(\"BOB\")  // ~Bob the Tester~\n"
              // The line feed of the text is dropped.
              "HasItem(\"SWORD\",Myself)  // ~Swordof Testing~\n"
              "See(\"BOB\")  // ~Bob the Tester~\n"
              "See(\"NOBODY\")  // NOBODY\n"
              "True()\n");
    EXPECT_EQ(actions({ac(160, obj(0, 0, "", {1}), 0, "BLESS"), ac(7, {}, 0, "SHORT"),
                       ac(161, obj(0, 0, "", {1}), 3), ac(351, {}, 0, "21011101xxxx9999", ""),
                       ac(7, {}, 0, "../BOB")},
                      true),
              "ApplySpellRES(\"BLESS\",Myself)  // ~Blessing~\n"
              "CreateCreature(\"SHORT\",[0.0],0)  // SHORT\n"
              "DisplayStringHead(Myself,3)  // ~Blessing~\n"
              "MarkSpellAndObject(\"21011101xxxx9999\",[ANYONE],0)\n"
              "      // WIZARD_ARMOR\n      // CLERIC_BLESS\n      // ???\n      // ???\n"
              "CreateCreature(\"../BOB\",[0.0],0)  // ../BOB\n");
    // Without comments nothing is looked up.
    EXPECT_EQ(triggers({dead}), "Dead(\"BOB\")\n");
}

TEST_F(Printer, uses_the_string_printer_for_string_references) {
    script_game::use("bg");
    const std::vector<action> as{ac(161, obj(0, 0, "", {1}), 2)};
    // The callback's text replaces the number in the argument itself, and it is used with comments
    // switched off too.
    EXPECT_EQ(print(&as, false, [](std::int32_t n) { return "#" + std::to_string(n) + "!"; }),
              "DisplayStringHead(Myself,#2!)\n");
}

TEST_F(Printer, stops_at_what_it_cannot_print) {
    script_game::use("bg");
    std::string out;
    Bcs::out_target target(out);
    // The first trigger resolves and the second does not, so the failure comes in the middle of a
    // block.
    const Bcs::script s{{{tr(0x4023), tr(0x4999)}, {}}};
    {
        Capture::screen screen;
        EXPECT_THROW(
            Bcs::print_script_text(script_game::game(), script_game::ids(), target, &s, false),
            Util::Not_found);
        EXPECT_NE(screen.text().find("Cannot resolve trigger 0x4999\n"), std::string::npos);
    }
    // What was printed before the failure stays in the output, down to the indentation of the line
    // that failed. A caller that catches the error is left with a partial text.
    EXPECT_EQ(out, "IF\n  True()\n  ");
    {
        Capture::screen screen;
        // Ids are reported as unsigned hexadecimal, so -1 shows as 0xffffffff.
        EXPECT_THROW(actions({ac(-1)}), Util::Not_found);
        EXPECT_NE(screen.text().find("Cannot resolve action 0xffffffff\n"), std::string::npos);
    }
    // A formal past the line's fields prints the compiler's empty value; the
    // arguments end before an action formal, which no argument compiles into.
    EXPECT_EQ(triggers({tr(0x4056, 1)}), "FourInts(1,0,0,0)\n");
    EXPECT_EQ(triggers({tr(0x4057)}), "Wraps()\n");
    // This changes the game in use, so every later print in this test would fail as well; it has
    // to stay the last step.
    script_game::game().script_style = Load::script_style::NONE;
    try {
        triggers({tr(0x401C)});
        FAIL();
    } catch (const Util::Failure& e) {
        EXPECT_EQ(e.text(), "No scripting style specified.");
    }
}

TEST(PrinterHelpers, split_joined_strings_and_test_objects) {
    using P = std::pair<std::string, std::string>;
    // The result is the name first and the scope second. The cut comes after six characters, and
    // one colon at that point is dropped, so "GLOBAL::x" leaves ":x" as the name.
    EXPECT_EQ(Bcs::split6("GLOBALname"), P("name", "GLOBAL"));
    EXPECT_EQ(Bcs::split6("GLOBAL:name"), P("name", "GLOBAL"));
    EXPECT_EQ(Bcs::split6("GLOBAL"), P("", "GLOBAL"));
    EXPECT_EQ(Bcs::split6("ab"), P("", "ab"));
    EXPECT_EQ(Bcs::split6("GLOBAL::x"), P(":x", "GLOBAL"));
    // Here the cut is at the first colon wherever it stands, and later colons stay in the name.
    // Without a colon there is no split, and it throws.
    EXPECT_EQ(Bcs::splitc("AREA:name:x"), P("name:x", "AREA"));
    EXPECT_THROW(Bcs::splitc("none"), Util::Not_found);
    EXPECT_FALSE(Bcs::non_empty_object({}));
    object_param o;
    // These three fields and the rectangle do not count: an object with nothing else set is still
    // empty. A name or a single identifier, even the last one, makes it non-empty.
    o.subrace = o.avclass = o.classmsk = 3;
    o.rectangle = {1, 2, 3, 4};
    EXPECT_FALSE(Bcs::non_empty_object(o));
    o.identifiers[4] = 1;
    EXPECT_TRUE(Bcs::non_empty_object(o));
    EXPECT_TRUE(Bcs::non_empty_object(obj(0, 0, "x")));
    // The formal's name decides, since both formals here have the integer kind.
    EXPECT_TRUE(Bcs::formal_arg_is_strref({Ids::arg_kind::integer, "StringRef", ""}));
    EXPECT_FALSE(Bcs::formal_arg_is_strref({Ids::arg_kind::integer, "Ref", ""}));
}

}  // namespace
