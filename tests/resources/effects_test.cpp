/*
 * Checks the table of effect opcodes and the item descriptions built from it, then the listing of
 * effect blocks in item, spell and effect files. Fixture files come in as byte strings through
 * fixture(), and results are compared as exact text or as whole Load::effect values. The two
 * listing functions report trouble in different ways, which the tests keep apart: eff_of_spl_itm
 * prints the failure and returns an empty list, while eff_of_eff throws.
 */
#include <gtest/gtest.h>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/eff_table.h"
#include "resources/load_effects.h"
#include "support/capture.h"
#include "support/pyfix.h"

namespace {

std::string fixture(const std::string& name) {
    return Pyfix::of("resources/effect_fixtures.py").read(name);
}

TEST(Eff_table, names_every_opcode_and_fails_outside_the_table) {
    // An opcode without a name shows its number in hex: 319 is 1 * 256 + 3 * 16 + 15, so 13F.
    // Spelling is compared exactly, so 278 keeps its digit zero where 284 has the letter O.
    const std::pair<int, const char*> rows[] = {
        {0, "Bonus to AC"},
        {12, "Damage"},
        {101, "Immunity to effect"},
        {139, "Display string"},
        {278, "THAC0 bonus"},
        {284, "THACO bonus"},
        {305, "Off-hand THACO bonus"},
        {319, "Unknown (13F)"},
    };
    for (const auto& [n, name] : rows) {
        EXPECT_EQ(Eff_table::name_of_opcode(n), name);
    }
    for (int n = 0; n < Eff_table::opcode_count; ++n) {
        EXPECT_FALSE(Eff_table::name_of_opcode(n).empty()) << n;
    }
    // One past the last row and a negative number fail with different exception types, so a caller
    // that catches by type sees them apart.
    try {
        Eff_table::name_of_opcode(320);
        ADD_FAILURE();
    } catch (const Util::Error& e) {
        EXPECT_EQ(e.printable(), "Failure(\"nth\")");
    }
    EXPECT_THROW(Eff_table::name_of_opcode(-1), Util::Invalid_argument);
}

TEST(Eff_table, describes_an_item_with_its_equipped_and_ability_effects) {
    // The text pins the order: the item's own facts, then the equipped effects, then the ability's
    // figures with its effects below them. To Hit is shown unsigned, as 65535 is the largest
    // 16-bit value.
    EXPECT_EQ(Eff_table::describe_itm(fixture("sword.itm")),
              "Magical. +2. Cost: 500.\n"
              "Equipped:\n"
              "  Bonus to AC 2 0 abc\n"
              "  50%: Immunity to effect: Damage (self) (perm)\n"
              "Ability:\n"
              "  Range: 1\n"
              "  Speed: 5\n"
              "  To Hit: 65535\n"
              "  Damage: 1d8+2 true\n"
              "  Damage 2d6 +3 (save at -2) (permafter)\n"
              "  50%: Damage (delayperm)\n");
    EXPECT_EQ(Eff_table::describe_itm(fixture("plain.itm")), "Non-Magical. Cost: 10.\n");
}

TEST(Eff_table, description_fails_on_unknown_opcodes_and_short_items) {
    // The opcode is named before the block's probabilities are looked at.
    EXPECT_THROW(Eff_table::describe_itm(fixture("badop.itm")), Util::Failure);
    try {
        Eff_table::describe_itm(fixture("cut.itm"));
        ADD_FAILURE();
    } catch (const Util::Error& e) {
        EXPECT_EQ(e.printable(), "Invalid_argument(\"index out of bounds\")");
    }
    // The signature is right but nothing follows it, so reading the header runs out of bounds.
    EXPECT_THROW(Eff_table::describe_itm("ITM V1  "), Util::Invalid_argument);
    // Abilities sharing blocks many times over would make the text grow with
    // the square of the file.
    try {
        Eff_table::describe_itm(fixture("overlap.itm"));
        ADD_FAILURE();
    } catch (const Util::Failure& f) {
        EXPECT_EQ(f.text(), "the item names more than 456 effect blocks");
    }
}

TEST(Load, lists_the_blocks_of_items_and_spells) {
    // Made before the first listing, so the empty text at the end covers all of them: a listing
    // that succeeds prints nothing.
    Capture::screen screen;
    std::vector<Load::effect> sword = Load::eff_of_spl_itm(fixture("sword.itm"));
    ASSERT_EQ(sword.size(), 6u);
    // The first block lies 170 bytes in and blocks are 48 bytes apart, so index 2 is at 170 + 96 =
    // 266 and index 3 at 170 + 144 = 314.
    const long long f = 114 + 56;
    EXPECT_EQ(sword[0], (Load::effect{7, 1, 3, 0, 0, f}));
    EXPECT_EQ(sword[2], (Load::effect{101, 1, 0, 12, 0, f + 96}));
    EXPECT_EQ(sword[3].offset, f + 144);

    std::vector<Load::effect> spell = Load::eff_of_spl_itm(fixture("spell.spl"));
    EXPECT_EQ(spell, (std::vector<Load::effect>{{141, 1, 0, 4, 0, 154}, {17, 1, -5, 0, 3, 202}}));
    // A partial block at the end is not an effect.
    EXPECT_EQ(Load::eff_of_spl_itm(fixture("tail.itm")),
              (std::vector<Load::effect>{{5, 1, 9, 0, 0, 114}}));
    EXPECT_EQ(Load::eff_of_spl_itm(fixture("v2.itm")).size(), 1u);
    EXPECT_EQ(screen.text(), "");
}

TEST(Load, reports_files_without_effect_blocks_and_gives_none) {
    const std::pair<const char*, const char*> rows[] = {
        {"table.2da", "Failure(\"not a valid SPL/ITM file (unknown signature [2DA V1.0])\")"},
        {"farfeat.itm", "Invalid_argument(\"index out of bounds\")"},
        // An offset before the start would count millions of blocks.
        {"negfeat.itm", "Invalid_argument(\"index out of bounds\")"},
    };
    for (const auto& [file, failure] : rows) {
        // A new capture for each row, so the exact comparison sees that file's messages alone.
        Capture::screen screen;
        EXPECT_TRUE(Load::eff_of_spl_itm(fixture(file)).empty()) << file;
        EXPECT_EQ(screen.text(), std::string("ERROR: ") + failure +
                                     "\nERROR: Problem Listing Effects (perhaps not a BG2 "
                                     "resource?)\n");
    }
    Capture::screen screen;
    EXPECT_TRUE(Load::eff_of_spl_itm("SPL").empty());
    EXPECT_NE(screen.text().find("String.sub"), std::string::npos);
}

TEST(Load, reads_the_effect_of_an_eff_file) {
    EXPECT_EQ(Load::eff_of_eff(fixture("heal.eff")),
              (std::vector<Load::effect>{{17, 2, 10, 1, 0, 0}}));
    EXPECT_EQ(Load::eff_of_eff(fixture("notes.eff"))[0].param1, 1234);
    try {
        Load::eff_of_eff(fixture("sword.itm"));
        ADD_FAILURE();
    } catch (const Util::Failure& f) {
        EXPECT_EQ(f.text(), "not a valid EFF v2.0 file (wrong sig)");
    }
    // Both give Invalid_argument: the first text ends right after its signature, the second is too
    // short to hold one. Failure is kept for a signature that differs.
    EXPECT_THROW(Load::eff_of_eff("EFF V2.0"), Util::Invalid_argument);
    EXPECT_THROW(Load::eff_of_eff("EFF"), Util::Invalid_argument);
}

}  // namespace
