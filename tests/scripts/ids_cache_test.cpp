// The IDS cache and its lookups on small game folders written by the fixture
// writer (scripts/ids_fixtures.py): bg/ and iwd2/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"

namespace {

// Tests how IDS files become maps shared per game. The tests here load a game through the fixture,
// start a screen capture and then ask the cache for maps or entries. Two things tell a cached map
// from a reread one: equal pointers, and the "[X.IDS] parsed" lines in the captured output. Other
// tests change a file on disk behind the cache, clear one game's maps, or put a memo in front of
// the cache. The load has to come before the capture wherever the whole output is compared.
std::string fixture(const std::string& game) {
    return Pyfix::of("scripts/ids_fixtures.py").path() + "/" + game;
}

// Keeps the order and any duplicate numbers of the entries, so one string comparison checks
// content and sequence together: two entries numbered 2101 give two "2101=" parts.
std::string symbols(const std::vector<Ids::ids_entry>& entries) {
    std::string out;
    for (const Ids::ids_entry& e : entries) {
        out += std::to_string(e.number) + "=" + e.symbol + ";";
    }
    return out;
}

// GoogleTest builds a new fixture object for each test, so no map or folder index passes from one
// test to the next. Within a test, the games it loads share ids_ and paths_, which lets the tests
// check that games are kept apart.
class IdsCache : public Support::fresh_run {
protected:
    Load::game load(const std::string& dir) {
        // Lives only until load() returns, so what loading prints stays out of the captures the
        // tests compare.
        Capture::screen quiet;
        return Load::load_game(paths_, {.game_paths = {dir}});
    }
    void TearDown() override {
        // Many tests make lookups throw; each throw must still have unwound the contexts it
        // pushed.
        EXPECT_EQ(Util::context_depth(), 0u);
        Support::fresh_run::TearDown();
    }
    // The test's own, made afresh: folders made since an earlier test looked
    // here are in its indexes.
    Case_ins::resolver paths_;
    // The test's IDS maps, of every game it loads, as a run's are.
    Bcs::ids_cache ids_;
};

TEST_F(IdsCache, reads_each_file_once_from_override_or_archive) {
    Load::game g = load(fixture("bg"));
    Capture::screen screen;
    auto trigger = Bcs::get_ids_map(ids_, g, "trigger");
    // Compares pointers, not contents: names differing only in case must lead to the same map
    // object.
    EXPECT_EQ(Bcs::get_ids_map(ids_, g, "TRIGGER"), trigger);
    EXPECT_EQ(Bcs::get_ids_map(ids_, g, "Trigger"), trigger);
    EXPECT_EQ(trigger->entries().size(), 6u);
    // Obfuscated in override, its first line an entry.
    EXPECT_EQ(symbols(Bcs::get_ids_map(ids_, g, "spell")->entries()),
              "1101=CLERIC_BLESS;1102=CLERIC_CURE_LIGHT_WOUNDS;2101=WIZARD_ARMOR;"
              "2101=WIZARD_ARMOR_AGAIN;2102=Wizard Burning Hands;");
    // Archived only.
    EXPECT_EQ(symbols(Bcs::get_ids_map(ids_, g, "EA")->entries()),
              "0=ANYONE;2=PC;128=NEUTRAL;255=ENEMY;");
    const std::string out = screen.text();
    // Position 0 means the output opens with these two lines back to back, so the three trigger
    // lookups above printed a single line.
    EXPECT_EQ(out.find("[TRIGGER.IDS] parsed\n[SPELL.IDS] parsed\n"), 0u);
    // The searched line is 16 characters long. Its first occurrence being the last 16 characters
    // of the output shows that EA was parsed once, and last.
    EXPECT_EQ(out.find("[EA.IDS] parsed\n"), out.size() - 16);
}

TEST_F(IdsCache, the_games_debugging_option_reaches_the_reader) {
    Load::game g = load(fixture("bg"));
    const Util::flags traced{.debug_vexil = true};
    // The game holds only a pointer, so traced has to outlive the lookup.
    g.flags = &traced;
    Capture::screen screen;
    // In override, its first line an entry.
    Bcs::get_ids_map(ids_, g, "spell");
    EXPECT_EQ(screen.text(), "SPELL.ids: the first line is OK\n[SPELL.IDS] parsed\n");
}

TEST_F(IdsCache, looks_up_numbers_and_symbols) {
    Load::game g = load(fixture("bg"));
    Capture::screen screen;
    const Ids::ids_entry spell = Bcs::ids_of_int(ids_, g, "action", 31);
    EXPECT_EQ(spell.symbol, "Spell");
    ASSERT_EQ(spell.args.size(), 2u);
    EXPECT_EQ(spell.args[0].kind, Ids::arg_kind::object);
    EXPECT_EQ(spell.args[0].name, "Target");
    EXPECT_EQ(spell.args[0].ids_file, "");
    EXPECT_EQ(spell.args[1].kind, Ids::arg_kind::integer);
    EXPECT_EQ(spell.args[1].name, "Spell");
    EXPECT_EQ(spell.args[1].ids_file, "Spell");

    // SPELL has two entries for 2101, WIZARD_ARMOR and then WIZARD_ARMOR_AGAIN; a lookup by number
    // gives the later one.
    EXPECT_EQ(Bcs::ids_of_int(ids_, g, "SPELL", 2101).symbol, "WIZARD_ARMOR_AGAIN");
    // Where ids_of_int picks one entry, this returns all that share the number. The two here
    // differ in their argument counts.
    const std::vector<Ids::ids_entry> sees = Bcs::every_ids_of_int(ids_, g, "TRIGGER", 0x4040);
    ASSERT_EQ(sees.size(), 2u);
    EXPECT_EQ(sees[0].args.size(), 2u);
    EXPECT_EQ(sees[1].args.size(), 1u);
    // An unknown number gives an empty list here, while ids_of_int throws for one.
    EXPECT_TRUE(Bcs::every_ids_of_int(ids_, g, "TRIGGER", 99).empty());

    EXPECT_EQ(Bcs::ids_of_sym(ids_, g, "trigger", "Global").number, 0x4034);
    // Symbols match without regard to case, just as file names do.
    EXPECT_EQ(Bcs::int_of_sym(ids_, g, "TRIGGER", "GLOBAL"), 0x4034);
    EXPECT_EQ(Bcs::int_of_sym(ids_, g, "SPELL", "wizard burning hands"), 2102);
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "OBJECT", 17), "LastAttackerOf");
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "EA", 255), "ENEMY");

    EXPECT_THROW(Bcs::ids_of_int(ids_, g, "ACTION", 32), Util::Not_found);
    EXPECT_THROW(Bcs::ids_of_sym(ids_, g, "ACTION", "Nothing"), Util::Not_found);
    // The symbol is not trimmed before the search, so the trailing blank makes it miss "Spell".
    EXPECT_THROW(Bcs::int_of_sym(ids_, g, "ACTION", "Spell "), Util::Not_found);
    // With no entry for the number, the result is the number itself in decimal, sign included.
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "OBJECT", -5), "-5");
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "OBJECT", 2147483647), "2147483647");
}

TEST_F(IdsCache, symbol_of_number_never_fails) {
    Load::game g = load(fixture("bg"));
    Capture::screen screen;
    // The fallback to digits also covers a map that can't be had at all: no such file, or one that
    // get_ids_map refuses.
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "MISSING", -7), "-7");
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "BROKEN", 1), "1");
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "NOLF", 12), "12");
    // The failure is swallowed for the caller but still reported on the screen.
    EXPECT_NE(screen.text().find("Resource [MISSING.IDS] not found"), std::string::npos);
}

TEST_F(IdsCache, failed_loads_cache_nothing) {
    Load::game g = load(fixture("bg"));
    Capture::screen screen;
    // The second round must fail exactly as the first; a remembered failure or a half-built map
    // would show up there.
    for (int round = 0; round < 2; ++round) {
        EXPECT_THROW(Bcs::get_ids_map(ids_, g, "BROKEN"), Parsing::Parse_error);
        EXPECT_THROW(Bcs::get_ids_map(ids_, g, "NOLF"), Util::Not_found);
        // A plain try block, because the message is checked too: it names the resource in capitals
        // although the request was in small letters.
        try {
            Bcs::get_ids_map(ids_, g, "missing");
            ADD_FAILURE();
        } catch (const Util::Failure& e) {
            EXPECT_EQ(e.text(), "resource [MISSING.IDS] not found for 'get_ids_map'");
        }
    }
    const std::string out = screen.text();
    const std::string broken =
        "\n[BROKEN] LEXER ERROR at line 3 column 6-6\nNear Text: %\n\tinvalid character [%]\n";
    ASSERT_NE(out.find(broken), std::string::npos);
    // Searching from one past the first hit finds a second report, so round two really parsed the
    // file again.
    EXPECT_NE(out.find(broken, out.find(broken) + 1), std::string::npos);
    // Nothing was cached, so the game has no cache to forget.
    Capture::screen after;
    Bcs::clear_ids_map(ids_, g);
    EXPECT_EQ(after.text(), "");
}

TEST_F(IdsCache, iwd_games_allow_parentheses_in_symbol_files_only) {
    Load::game g = load(fixture("iwd2"));
    Load::game bg = load(fixture("bg"));
    ASSERT_EQ(g.script_style, Load::script_style::IWD2);
    Capture::screen screen;
    EXPECT_EQ(symbols(Bcs::get_ids_map(ids_, g, "PARENS")->entries()),
              "16385=Foo(3);16386=Bar(1,2);");
    // The wider symbol names are not for every file of this game: in TRIGGER, a parenthesis still
    // opens an argument list.
    EXPECT_THROW(Bcs::get_ids_map(ids_, g, "TRIGGER"), Parsing::Parse_error);
    EXPECT_NE(screen.text().find("\n[TRIGGER] PARSE ERROR at line 2 column 13-13\nNear Text: )\n"),
              std::string::npos);
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "ACTION", 85), "RandomFly");
    // The same name was just parsed for the other game through the same cache, so this throw also
    // shows that maps are kept per game.
    EXPECT_THROW(Bcs::get_ids_map(ids_, bg, "PARENS"), Parsing::Parse_error);
}

TEST_F(IdsCache, clearing_rereads_changed_files_of_that_game_only) {
    // Works on a copy, since the test overwrites SPELL.IDS and other tests read the fixture
    // folder.
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "ids_cache_clear";
    // A folder left by an aborted run would make the copy fail, as it isn't told to overwrite
    // existing files.
    std::filesystem::remove_all(dir);
    std::filesystem::copy(fixture("bg"), dir, std::filesystem::copy_options::recursive);
    Load::game g = load(dir.string());
    Load::game other = load(fixture("iwd2"));
    Capture::screen screen;
    // No map has been asked for yet, so there is nothing to forget and nothing is printed.
    Bcs::clear_ids_map(ids_, g);
    EXPECT_EQ(screen.text(), "");

    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "SPELL", 1101), "CLERIC_BLESS");
    auto other_action = Bcs::get_ids_map(ids_, other, "ACTION");
    // The temporary stream closes at the end of this statement, so the new text is on disk before
    // the next lookup.
    std::ofstream(dir / "override" / "SPELL.IDS", std::ios::binary) << "1101 CHANGED\n";
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "SPELL", 1101), "CLERIC_BLESS");

    Capture::screen cleared;
    Bcs::clear_ids_map(ids_, g);
    EXPECT_EQ(cleared.text(), "[*.IDS] forgotten\n");
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "SPELL", 1101), "CHANGED");
    EXPECT_EQ(Bcs::get_ids_map(ids_, other, "ACTION"), other_action);
    // An emptied cache is still the game's: clearing it again prints again.
    Bcs::clear_ids_map(ids_, g);
    Bcs::clear_ids_map(ids_, g);
    // The one parsed line comes from the SPELL lookup after the first clearing. The ACTION lookup
    // adds none, because the other game's map was still cached.
    EXPECT_EQ(cleared.text(),
              "[*.IDS] forgotten\n[SPELL.IDS] parsed\n[*.IDS] forgotten\n[*.IDS] forgotten\n");
    std::filesystem::remove_all(dir);
}

// A memo takes a map from the cache once, a fresh one after the cache forgot
// it, keeps the entries it handed out alive and remembers no failure.
TEST_F(IdsCache, a_memo_follows_the_cache_and_keeps_what_it_handed_out) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "ids_memo";
    std::filesystem::remove_all(dir);
    std::filesystem::copy(fixture("bg"), dir, std::filesystem::copy_options::recursive);
    Load::game g = load(dir.string());
    Capture::screen screen;
    Bcs::ids_memo memo(ids_, g);
    const Bcs::ids_map& spell = memo.get("spell");
    // The memo hands out the cache's own map, not a copy.
    EXPECT_EQ(&spell, Bcs::get_ids_map(ids_, g, "SPELL").get());
    EXPECT_EQ(&memo.get("Spell"), &spell);
    const Ids::ids_entry* bless = spell.of_int(1101);
    ASSERT_NE(bless, nullptr);
    EXPECT_EQ(memo.int_of_sym("SPELL", "cleric_bless"), 1101);
    EXPECT_THROW(memo.int_of_sym("SPELL", "NOT_THERE"), Util::Not_found);

    std::ofstream(dir / "override" / "SPELL.IDS", std::ios::binary) << "1101 CHANGED\n";
    // As long as the cache isn't cleared, the memo doesn't notice the changed file either.
    EXPECT_EQ(memo.get("SPELL").of_int(1101)->symbol, "CLERIC_BLESS");
    Bcs::clear_ids_map(ids_, g);
    EXPECT_EQ(memo.get("SPELL").of_int(1101)->symbol, "CHANGED");
    // bless points into the map the cache has dropped, so this read relies on the memo still
    // holding that map.
    EXPECT_EQ(bless->symbol, "CLERIC_BLESS");

    for (int round = 0; round < 2; ++round) {
        EXPECT_THROW(memo.get("missing"), Util::Failure);
    }
    const std::string out = screen.text();
    const std::string missing = "Resource [MISSING.IDS] not found";
    ASSERT_NE(out.find(missing), std::string::npos);
    // A second message means the second round tried the load again.
    EXPECT_NE(out.find(missing, out.find(missing) + 1), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST_F(IdsCache, the_null_game_has_a_cache_of_its_own) {
    Load::game g = load(fixture("bg"));
    Capture::screen screen;
    Load::game null =
        Load::load_null_game(paths_, {.override_paths = {fixture("iwd2") + "/override"}});
    EXPECT_EQ(Bcs::sym_of_int(ids_, null, "ACTION", 85), "RandomFly");
    EXPECT_EQ(Bcs::sym_of_int(ids_, g, "OBJECT", 1), "Myself");
    Bcs::clear_ids_map(ids_, null);
    EXPECT_EQ(Bcs::get_ids_map(ids_, g, "OBJECT"), Bcs::get_ids_map(ids_, g, "object"));
    // The pointer check above would pass even after a reread. The single OBJECT line, printed
    // before the clearing, shows that clearing the null game left this game's map alone.
    EXPECT_EQ(screen.text(), "[ACTION.IDS] parsed\n[OBJECT.IDS] parsed\n[*.IDS] forgotten\n");
}

}  // namespace
