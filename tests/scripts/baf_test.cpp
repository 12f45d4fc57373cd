#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "script_game.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "scripts/bcs_print.h"
#include "scripts/bcsparser.h"
#include "strings/dc.h"
#include "strings/local_strings.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

struct compiled {
    Bcs::script script;
    std::vector<Bcs::trigger> triggers;
    std::vector<Bcs::action> actions;
    std::string screen;
    std::string error;  // the printable failure, "" when none
};

using Bafparser::unresolved_text;

// Compiles the text from the entry point (1 file, 2 triggers, 3 actions)
// against game, by default the game the fixture loaded (another game gets IDS
// maps of its own), its texts resolved against texts.
compiled compile(const std::string& text, int entry = 1, Load::game* game = nullptr,
                 unresolved_text unresolved = unresolved_text::fail, Dc::text_target texts = {}) {
    compiled c;
    Capture::screen screen;
    try {
        auto lb = Util::lex_init_from_string("test.baf", text);
        Util::context_guard adopted;
        Load::game& g = game != nullptr ? *game : script_game::game();
        Bcs::ids_cache own;
        Bcs::ids_cache& ids = game != nullptr ? own : script_game::ids();
        if (entry == 1) {
            c.script = Bafparser::baf_file(g, ids, *lb, texts, unresolved);
        } else if (entry == 2) {
            c.triggers = Bafparser::trigger_list(g, ids, *lb, texts, unresolved);
        } else {
            c.actions = Bafparser::action_list(g, ids, *lb, texts, unresolved);
        }
    } catch (const Util::Error& e) {
        c.error = e.printable();
    }
    c.screen = screen.text();
    EXPECT_EQ(Util::context_depth(), 0u);
    return c;
}

Bcs::trigger trigger_of(const std::string& text) {
    compiled c = compile(text, 2);
    EXPECT_EQ(c.error, "") << text << "\n" << c.screen;
    EXPECT_EQ(c.triggers.size(), 1u) << text;
    return c.triggers.empty() ? Bcs::trigger{} : c.triggers[0];
}

Bcs::action action_of(const std::string& text, unresolved_text unresolved = unresolved_text::fail,
                      Dc::text_target texts = {}) {
    compiled c = compile(text, 3, nullptr, unresolved, texts);
    EXPECT_EQ(c.error, "") << text << "\n" << c.screen;
    EXPECT_EQ(c.actions.size(), 1u) << text;
    return c.actions.empty() ? Bcs::action{} : c.actions[0];
}

bool has(const std::string& screen, const std::string& part) {
    return screen.find(part) != std::string::npos;
}

std::string bcs_of(const Bcs::script& s) {
    std::string out;
    Bcs::out_target target(out);
    Bcs::save_bcs(script_game::game(), {}, target, s);
    return out;
}

Bcs::script read_bcs(const std::string& text) {
    auto lb = Util::lex_init_from_string("test.bcs", text);
    Util::context_guard adopted;
    return Bcsparser::bcs_file(*lb);
}

std::string baf_of(const Bcs::script& s) {
    std::string out;
    Bcs::out_target target(out);
    Bcs::print_script_text(script_game::game(), script_game::ids(), target, &s, false);
    return out;
}

class Baf : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        script_game::use("bg");
    }
    void TearDown() override {
        script_game::forget();
        Support::fresh_run::TearDown();
    }
};

TEST_F(Baf, reads_blocks_responses_and_entry_points) {
    compiled c = compile(R"(
// A comment, then blocks with keywords in any case.
if
  !See([PC])
  True()
tHeN
  RESPONSE #60
    Attack([ENEMY])
    RandomFly()
  response # 40
End
IF THEN RESPONSE 0x10 END
)");
    ASSERT_EQ(c.error, "") << c.screen;
    ASSERT_EQ(c.script.size(), 2u);
    const Bcs::condition_response& cr = c.script[0];
    ASSERT_EQ(cr.triggers.size(), 2u);
    EXPECT_EQ(cr.triggers[0].id, 0x401C);
    EXPECT_TRUE(cr.triggers[0].negated);
    EXPECT_EQ(cr.triggers[0].object.ea, 2);
    EXPECT_EQ(cr.triggers[1].id, 0x4023);
    EXPECT_FALSE(cr.triggers[1].negated);
    ASSERT_EQ(cr.responses.size(), 2u);
    EXPECT_EQ(cr.responses[0].weight, 60);
    EXPECT_EQ(cr.responses[0].actions.size(), 2u);
    EXPECT_EQ(cr.responses[0].actions[0].obj2.ea, 255);
    EXPECT_EQ(cr.responses[1].weight, 40);
    EXPECT_EQ(c.script[1].responses[0].weight, 16);

    EXPECT_TRUE(compile("").script.empty());
    EXPECT_EQ(compile("/* only */ // comments").error, "");
    EXPECT_EQ(compile("True() !See(Myself)", 2).triggers.size(), 2u);
    EXPECT_EQ(compile("RandomFly() Attack(Myself)", 3).actions.size(), 2u);
    EXPECT_EQ(compile("", 3).actions.size(), 0u);
}

TEST_F(Baf, rejects_what_the_grammar_does_not_allow) {
    const struct {
        const char* text;
        int entry;
        const char* message;
    } cases[] = {
        // A name spelt like a keyword is the keyword.
        {"End()", 3, "Near Text: End\n\tsyntax error\n"},
        {"IF True() THEN RESPONSE #1 RandomFly()", 1, "\tsyntax error\n"},
        {"IF True( THEN END", 1, "\tsyntax error\n"},
        {"True()", 1, "Near Text: True\n\tsyntax error\n"},
        // The token read last, where it stands in the text.
        {"IF\n  True()\n  Foo(3)\nTHEN END", 1,
         "PARSE ERROR at line 3 column 8-8\nNear Text: )\n\t[Foo] not found in TRIGGER.IDS\n"},
        // A string's near text and place, the lines inside it counted; on one
        // line its width adds to the blanks' before it.
        {"IF \"multi\nline\" THEN", 1,
         "PARSE ERROR at line 2 column 1-5\nNear Text: \"multi\nline\"\n\tsyntax error\n"},
        {"IF  \"ab\" THEN", 1, "PARSE ERROR at line 1 column 3-7\nNear Text: \"ab\"\n"},
        {"IF True() THEN RESPONSE #1 ~~~~~a\nb~~~~~ END", 1,
         "PARSE ERROR at line 2 column 1-6\nNear Text: ~~~~~a\nb~~~~~\n"},
        {"IF /* open /* twice */ THEN END", 1, "\tunterminated comment\n"},
        {"RandomFly(); ", 3, "\tinvalid character [;]\n"},
    };
    for (const auto& c : cases) {
        compiled r = compile(c.text, c.entry);
        EXPECT_EQ(r.error, "Parsing.Parse_error") << c.text;
        EXPECT_TRUE(has(r.screen, c.message)) << c.text << "\n" << r.screen;
    }
}

TEST_F(Baf, a_line_feed_read_with_a_bang_is_not_counted) {
    compiled c = compile("IF\n  True()\n!See(Myself)\n  Nope()\nTHEN END");
    EXPECT_EQ(c.error, "Parsing.Parse_error");
    // Nope stands on line 4 of the text.
    EXPECT_TRUE(has(c.screen, "PARSE ERROR at line 3")) << c.screen;
    EXPECT_TRUE(has(c.screen, "\t[Nope] not found in TRIGGER.IDS\n")) << c.screen;
}

TEST_F(Baf, resolves_objects) {
    const struct {
        const char* text;
        Bcs::object_param expected;
    } cases[] = {
        {"Attack(Myself)",
         [] {
             Bcs::object_param o;
             o.identifiers[0] = 1;
             return o;
         }()},
        {"Attack(LastAttackerOf(Myself))",
         [] {
             Bcs::object_param o;
             o.identifiers = {1, 17, 0, 0, 0};
             return o;
         }()},
        // An empty call is a function of Myself.
        {"Attack(NearestEnemyOf(LastAttackerOf()))",
         [] {
             Bcs::object_param o;
             o.identifiers = {1, 17, 18, 0, 0};
             return o;
         }()},
        // A function of a bracket or a name is identifier 1.
        {"Attack(LastAttackerOf([PC]))",
         [] {
             Bcs::object_param o;
             o.ea = 2;
             o.identifiers[0] = 17;
             return o;
         }()},
        {"Attack(\"Bob\")",
         [] {
             Bcs::object_param o;
             o.name = "Bob";
             return o;
         }()},
        // A quoted name's rectangle is dropped; a symbol's is kept.
        {"Attack(\"Bob\"[1.2.3.4])",
         [] {
             Bcs::object_param o;
             o.name = "Bob";
             return o;
         }()},
        {"Attack(Myself[1.2.3.4])",
         [] {
             Bcs::object_param o;
             o.identifiers[0] = 1;
             o.rectangle = {1, 2, 3, 4};
             return o;
         }()},
        {"Attack(LastAttackerOf(\"Bob\"[5.6.7.8]))",
         [] {
             Bcs::object_param o;
             o.name = "Bob";
             o.identifiers[0] = 17;
             o.rectangle = {5, 6, 7, 8};
             return o;
         }()},
        {"Attack([PC.HUMANOID.ELF.MAGE.NORMAL.FEMALE.LAWFUL_GOOD])",
         [] {
             Bcs::object_param o;
             o.ea = 2;
             o.general = 1;
             o.race = 2;
             o.klass = 1;
             o.specific = 1;
             o.gender = 2;
             o.align = 0x11;
             return o;
         }()},
        {"Attack([ANYONE.2.0x10])",
         [] {
             Bcs::object_param o;
             o.general = 2;
             o.race = 16;
             return o;
         }()},
        {"Attack([])", Bcs::object_param{}},
        // Two numbers make an object for an object formal.
        {"Attack([7.8])",
         [] {
             Bcs::object_param o;
             o.ea = 7;
             o.general = 8;
             return o;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(action_of(c.text).obj2, c.expected) << c.text;
    }
    EXPECT_EQ(action_of("ActionOverride(Player1,Attack([PC])").actor.identifiers[0], 21);
    Bcs::action a = action_of("ActionOverride(\"Bob\",TwoObjects([PC],Myself,3))");
    EXPECT_EQ(a.actor.name, "Bob");
    EXPECT_EQ(a.obj2.ea, 2);
    EXPECT_EQ(a.obj3.identifiers[0], 1);
    EXPECT_EQ(a.int1, 3);
}

TEST_F(Baf, resolves_the_other_kinds) {
    Bcs::action a = action_of("MoveViewPoint([10.-20],FAST)");
    EXPECT_EQ(a.pt, Bcs::point(10, -20));
    EXPECT_EQ(a.int1, 1);
    a = action_of("CreateCreature(\"BOB\",[1.2],3)");
    EXPECT_EQ(a.str1, "BOB");
    EXPECT_EQ(a.pt, Bcs::point(1, 2));
    EXPECT_EQ(a.int1, 3);
    // The n-th formal of a kind fills the n-th field of that kind.
    a = action_of("TwoStrings(\"first\",\"second\")");
    EXPECT_EQ(a.str1, "first");
    EXPECT_EQ(a.str2, "second");
    a = action_of("Points([3.4],[PC])");
    EXPECT_EQ(a.pt, Bcs::point(3, 4));
    EXPECT_EQ(a.obj2.ea, 2);
    // Integers with an IDS file take a symbol, a number, a quoted symbol or
    // number, or a bracket holding one symbol.
    for (const char* text :
         {"Spell(Myself,WIZARD_ARMOR)", "Spell(Myself,2101)", "Spell(Myself,\"WIZARD_ARMOR\")",
          "Spell(Myself,\"2101\")", "Spell(Myself,[WIZARD_ARMOR])", "Spell(Myself,\"0x835\")"}) {
        EXPECT_EQ(action_of(text).int1, 2101) << text;
    }
    // Without an IDS file a quoted text is read as a number, 0 when it is none.
    EXPECT_EQ(action_of("CreateCreature(\"X\",[0.0],\"12\")").int1, 12);
    EXPECT_EQ(action_of("CreateCreature(\"X\",[0.0],\"twelve\")").int1, 0);
    Bcs::trigger t = trigger_of("Twice(Myself,1,2,3)");
    EXPECT_EQ(std::tie(t.int1, t.int2, t.int3), std::make_tuple(1, 2, 3));
}

TEST_F(Baf, joins_scopes_and_names) {
    Util::set_modder_mode(true);
    Bcs::trigger t = trigger_of("Global(\"var\",\"GLOBAL\",1)");
    EXPECT_EQ(t.str1, "GLOBALvar");
    EXPECT_EQ(t.str2, "");
    EXPECT_EQ(t.int1, 1);
    EXPECT_EQ(action_of("SetGlobal(\"flag\",\"LOCALS\",5)").str1, "LOCALSflag");
    // An area the game has is quiet; one it lacks is a typo in modder mode.
    compiled c = compile("Global(\"v\",\"AR1000\",0) Global(\"w\",\"ar9999\",0)", 2);
    EXPECT_EQ(c.triggers.at(1).str1, "ar9999w");
    EXPECT_FALSE(has(c.screen, "Global(\"v\""));
    EXPECT_TRUE(
        has(c.screen, "This expression has a typo in the second part: Global(\"w\",\"ar9999\")\n"))
        << c.screen;
    Util::set_modder_mode(false);
    c = compile("Global(\"w\",\"AR9999\",0)", 2);
    EXPECT_FALSE(has(c.screen, "typo"));
    // Two pairs, in the IWD2 style.
    script_game::use("iwd2");
    Util::set_modder_mode(true);
    c = compile("Both(\"one\",\"GLOBAL\",\"two\",\"AR7777\")", 2);
    ASSERT_EQ(c.error, "") << c.screen;
    EXPECT_EQ(c.triggers[0].str1, "GLOBALone");
    EXPECT_EQ(c.triggers[0].str2, "AR7777two");
    EXPECT_TRUE(has(
        c.screen, "This expression has a typo in the second part: *Global*(\"two\",\"AR7777\")\n"))
        << c.screen;
    // Parts left out join as empty texts, the joined ones still first.
    c = compile("Both(\"one\") Both(\"one\",\"G\",\"two\")", 2);
    ASSERT_EQ(c.triggers.size(), 2u) << c.screen;
    EXPECT_EQ(c.triggers[0].str1, "one");
    EXPECT_EQ(c.triggers[0].str2, "");
    EXPECT_EQ(c.triggers[1].str1, "Gone");
    EXPECT_EQ(c.triggers[1].str2, "two");
    // 289 keeps "scope:name" as written, and joins a name and a scope given
    // apart into it.
    EXPECT_EQ(action_of("Joined(\"AREA:name\")").str1, "AREA:name");
    EXPECT_EQ(action_of("Joined3(\"a\",\"name\",\"AREA\")").str2, "AREA:name");
    EXPECT_EQ(action_of("Joined3(\"a\",\"name\",\"\")").str2, "name");
}

TEST_F(Baf, reports_argument_problems_and_recovers) {
    compiled c = compile("Twice(Myself,1)", 2);
    ASSERT_EQ(c.error, "");
    EXPECT_TRUE(has(c.screen, "\tNot enough arguments to [Twice]. Recovering.\n")) << c.screen;
    EXPECT_EQ(c.triggers[0].int1, 1);
    EXPECT_EQ(c.triggers[0].int2, 0);

    c = compile("Range()", 2);
    EXPECT_TRUE(has(c.screen, "\tNot enough arguments to [Range]. Recovering.\n"));
    EXPECT_EQ(c.triggers.at(0).object, Bcs::empty_object_param());

    c = compile("True(Myself,1)", 2);
    EXPECT_TRUE(has(c.screen, "\tToo many arguments to [True]. Recovering.\n"));
    EXPECT_EQ(c.triggers.size(), 1u);

    // A symbol for a string formal is used as its text.
    c = compile("Dead(Bob)", 2);
    EXPECT_EQ(c.error, "");
    EXPECT_TRUE(has(c.screen, "PARSE ERROR"));
    EXPECT_TRUE(has(c.screen,
                    "\tType mismatch in \"Name\" argument of [Dead].\n"
                    "\tExpecting type \"string\". Recovering.\n"))
        << c.screen;
    EXPECT_EQ(c.triggers.at(0).str1, "Bob");

    c = compile("Spell(Myself,NOPE)", 3);
    EXPECT_EQ(c.error, "");
    EXPECT_TRUE(has(c.screen, "\t[Spell] argument [NOPE] not found in [Spell.IDS]\n")) << c.screen;
    EXPECT_EQ(c.actions.at(0).int1, 0);
}

TEST_F(Baf, stops_at_what_it_cannot_compile) {
    const struct {
        const char* text;
        int entry;
        const char* error;
        const char* message;  // the located message, "" for a plain failure
    } cases[] = {
        {"Nope()", 2, "Parsing.Parse_error", "\t[Nope] not found in TRIGGER.IDS\n"},
        {"Nope()", 3, "Parsing.Parse_error", "\t[Nope] not found in ACTION.IDS\n"},
        {"Dead(5)", 2, "Parsing.Parse_error",
         "\tType mismatch in \"Name\" argument of [Dead].\n\tExpecting type \"string\".\n"},
        {"Attack(5)", 3, "Parsing.Parse_error",
         "\tType mismatch in \"Target\" argument of [Attack].\n\tExpecting type \"object\".\n"},
        {"MoveViewPoint(Myself,FAST)", 3, "Parsing.Parse_error", "Expecting type \"point\".\n"},
        {"MoveViewPoint([1.2.3],FAST)", 3, "Parsing.Parse_error", "Expecting type \"point\".\n"},
        {"CreateCreature(\"X\",[0.0],NORMAL)", 3, "Parsing.Parse_error",
         "Expecting type \"integer\".\n"},
        {"Attack([NOPE])", 3, "Parsing.Parse_error", "\tunknown object EA specifier [NOPE]\n"},
        {"Attack([PC.NOPE])", 3, "Parsing.Parse_error",
         "\tunknown object GENERAL specifier [NOPE]\n"},
        {"Attack(LastAttackerOf(5))", 3, "Parsing.Parse_error",
         "\texpecting compound object specifier or [bracket.object.specifier], got integer 5\n"},
        {"Attack(NoSuchObject)", 3, "Not_found", ""},
        {"Attack([0.0.0.0.0.0.0.0])", 3, "Failure(\"assign 0 to unknown bracket position 7\")", ""},
        {"Attack([0.0.0.0.0.0.0.PC])", 3,
         "Failure(\"Don't know what to do with the 7th specifier\")", ""},
        {"Attack(Myself(Myself(Myself(Myself(Myself(Myself))))))", 3,
         "Failure(\"assign to unknown compound position\")", ""},
        {"DisplayStringHead(Myself,~Hello~)", 3, "Parsing.Parse_error",
         "\tunable to resolve TLK string ~Hello~\n"},
        {"DisplayStringHead(Myself,@7)", 3, "Parsing.Parse_error",
         "\tunable to resolve translation string @7\n"},
    };
    for (const auto& c : cases) {
        compiled r = compile(c.text, c.entry);
        EXPECT_EQ(r.error, c.error) << c.text << "\n" << r.screen;
        EXPECT_TRUE(has(r.screen, c.message)) << c.text << "\n" << r.screen;
    }
    // Five identifiers fit an object; six do not.
    EXPECT_EQ(action_of("Attack(Myself(Myself(Myself(Myself(Myself)))))").obj2.identifiers,
              (std::array<std::int32_t, 5>{1, 1, 1, 1, 1}));
    // Deep nests end in an error, not in the stack's end.
    for (int n : {300, 20000}) {
        std::string deep;
        for (int i = 0; i < n; ++i) {
            deep += "Myself(";
        }
        deep += "Myself" + std::string(n, ')');
        compiled r = compile("True(" + deep + ")", 2);
        EXPECT_EQ(r.error, "Parsing.Parse_error");
        EXPECT_TRUE(has(r.screen, "\tobject functions nested too deeply\n"));
    }
}

TEST_F(Baf, the_none_style_refuses_to_compile_objects) {
    script_game::game().script_style = Load::script_style::NONE;
    EXPECT_EQ(compile("Attack([2])", 3).error,
              "Failure(\"assign 2 to unknown bracket position 0\")");
    EXPECT_EQ(compile("Attack([PC])", 3).error,
              "Failure(\"Don't know what to do with the 0th specifier\")");
    EXPECT_EQ(compile("Attack(Myself)", 3).error, "Failure(\"No scripting style specified.\")");
    // The numbers every style shares still join their strings.
    EXPECT_EQ(compile("SetGlobal(\"a\",\"GLOBAL\",1)", 3).actions.at(0).str1, "GLOBALa");
}

TEST_F(Baf, brackets_follow_the_style) {
    script_game::use("iwd2");
    Bcs::object_param o =
        action_of("Attack([PC.0.0.DROW.0.0.LAWFUL_GOOD.MAGE.BARBARIAN.MASK_ONE])").obj2;
    EXPECT_EQ(std::tie(o.ea, o.subrace, o.align, o.klass, o.avclass, o.classmsk),
              std::make_tuple(2, 1, 0x11, 1, 1, 1));
    script_game::use("pst");
    o = action_of("Attack([PC.DUSTMEN.BLUE.HUMANOID])").obj2;
    EXPECT_EQ(std::tie(o.ea, o.faction, o.team, o.general), std::make_tuple(2, 1, 1, 1));
    EXPECT_EQ(compile("Attack([0.0.0.0.0.0.0.0.0.1])", 3).error,
              "Failure(\"assign 1 to unknown bracket position 9\")");
}

TEST_F(Baf, resolves_texts_through_the_string_layer) {
    Load::game& g = script_game::game();
    Dc::strings strings_;
    const auto next = static_cast<std::int32_t>(g.dialog.size());
    strings_.next_strref = next;
    strings_.add_trans_strings(
        {{21, Dlg::Tlk_index{42}}, {22, Dlg::Local_string{{"abc", "", "abc", ""}}}});
    Dlg::recording recorded;
    const Dc::text_target texts(strings_, g, &recorded);
    const auto fail = unresolved_text::fail;
    EXPECT_EQ(action_of("DisplayStringHead(Myself,~abc~)", fail, texts).int1, next);
    EXPECT_EQ(action_of("DisplayStringHead(Myself,%ab% [SND])", fail, texts).int1, next + 1);
    EXPECT_EQ(action_of("DisplayStringHead(Myself,~a~ [S1] ~bb~ [S2])", fail, texts).int1,
              next + 2);
    EXPECT_EQ(action_of("DisplayStringHead(Myself,@21)", fail, texts).int1, 42);
    // One text, one new reference, however it is reached.
    EXPECT_EQ(action_of("DisplayStringHead(Myself,@22)", fail, texts).int1, next);
    EXPECT_EQ(action_of("DisplayStringHead(Myself,~abc~)", fail, texts).int1, next);
    // Every text read is recorded once, the newest first.
    const auto seen = recorded.take();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.at(2), (Dlg::tlk_string{Dlg::Local_string{{"abc", "", "abc", ""}}}));
    EXPECT_EQ(seen.at(1), (Dlg::tlk_string{Dlg::Local_string{{"ab", "SND", "ab", "SND"}}}));
    EXPECT_EQ(seen.at(0), (Dlg::tlk_string{Dlg::Local_string{{"a", "S1", "bb", "S2"}}}));
    // Without a text target a text stays unresolved.
    EXPECT_EQ(compile("DisplayStringHead(Myself,~none~)", 3).error, "Parsing.Parse_error");
    // While traifying an unresolved text gives 0; a translation still fails.
    const auto zero = unresolved_text::zero;
    EXPECT_EQ(action_of("DisplayStringHead(Myself,~none~)", zero).int1, 0);
    compiled c = compile("DisplayStringHead(Myself,@9)", 3, nullptr, zero);
    EXPECT_TRUE(has(c.screen, "\tunable to resolve translation string @9\n"));
    // A number without a translation is the same located error, not Not_found.
    c = compile("DisplayStringHead(Myself,@8)", 3, nullptr, zero, texts);
    EXPECT_EQ(c.error, "Parsing.Parse_error");
    EXPECT_TRUE(has(c.screen, "ERROR: No translation provided for @8\n")) << c.screen;
    EXPECT_TRUE(has(c.screen, "\tunable to resolve translation string @8\n")) << c.screen;
}

TEST_F(Baf, needs_the_games_symbol_files_only_for_triggers_and_actions) {
    Case_ins::resolver paths;
    Load::game none = Load::load_null_game(paths, {});
    EXPECT_EQ(compile("IF THEN RESPONSE #1 END", 1, &none).error, "");
    compiled c = compile("IF True() THEN END", 1, &none);
    EXPECT_EQ(c.error, "Parsing.Parse_error");
    EXPECT_TRUE(has(c.screen, "\t[True] not found in TRIGGER.IDS\n")) << c.screen;
    EXPECT_EQ(compile("IF True() THEN END").error, "");
}

// Compiled, written, read, printed and compiled again: the same bytes, and
// the printed source as written.
TEST_F(Baf, round_trips_through_compiled_text) {
    const char* source = R"(IF
  OR(2)
    See([PC])
    !See(LastAttackerOf(Myself))
  Global("var","GLOBAL",1)
  HasItem("SWORD",NearestEnemyOf(Player1))
  AttackedBy([ENEMY],RANGED)
THEN
  RESPONSE #60
    SetGlobal("var","LOCALS",-5)
    ActionOverride("Bob",Spell(Myself,WIZARD_ARMOR))
    MoveViewPoint([10.-20],FAST)
    CreateCreature("BOB",[1.2],3)
    TwoObjects([PC],"Bob",7)
  RESPONSE #40
    TwoStrings("first","second")
END

IF
  True()
THEN
  RESPONSE #100
    RandomFly()
END

)";
    for (const char* style : {"bg", "iwd1", "iwd2", "pst"}) {
        script_game::use(style);
        compiled c = compile(source);
        ASSERT_EQ(c.error, "") << style << "\n" << c.screen;
        const std::string bcs = bcs_of(c.script);
        const std::string baf = baf_of(read_bcs(bcs));
        EXPECT_EQ(baf, source) << style;
        compiled again = compile(baf);
        ASSERT_EQ(again.error, "") << again.screen;
        EXPECT_EQ(bcs_of(again.script), bcs) << style;
    }
}

// Prototypes whose formals do not map one to one onto a line's fields: Both
// has four strings, which only IWD2 joins into two; FourInts four integers
// where a trigger has three; Wraps an action, which no argument compiles into;
// Joined3 a name and a scope that IWD2 stores as one "scope:name". The
// compiler drops or fills what does not fit, and the printed text must compile
// back to the same bytes. The first source is the input on which the BAF fuzz
// target once stopped with "cannot find an argument of the right type".
TEST_F(Baf, round_trips_prototypes_wider_than_the_fields) {
    const char* sources[] = {
        "IF\n Both()\n  ! See([PC  \n])\n\nTHEN\n  RESPONSE #60//  RandomFly() S   "
        "TwoStrings(\"firs%\",\"second\")\nEND\n",
        "IF FourInts(1,2,3,4) Wraps() Both(\"a\",\"GLOBAL\",\"b\",\"LOCALS\") THEN RESPONSE #7 "
        "TwoStrings(\"50%\",\"x\") END",
        // 289 and trigger 0x121 hold a scope and a name in one string in IWD2.
        "IF Scoped(\"name\",\"LOCALS\") Scoped(\"x\",\"AB\") THEN RESPONSE #1 Joined(\"whole\") "
        "Joined3(\"a\",\"n\",\"s\") Joined3(\"a\",\"n\",\"\") Joined3(\"a\",\":n\",\"s\") "
        "Joined3(\"a\",\"\",\"\") END",
    };
    for (const char* style : {"bg", "iwd1", "iwd2", "pst"}) {
        script_game::use(style);
        for (const char* source : sources) {
            compiled c = compile(source);
            ASSERT_EQ(c.error, "") << style << "\n" << c.screen;
            const std::string bcs = bcs_of(c.script);
            compiled again;
            try {
                again = compile(baf_of(read_bcs(bcs)));
            } catch (const Util::Error& e) {
                FAIL() << style << ": " << e.printable();
            }
            ASSERT_EQ(again.error, "") << style << "\n" << again.screen;
            EXPECT_EQ(bcs_of(again.script), bcs) << style << "\n" << source;
        }
    }
}

}  // namespace
