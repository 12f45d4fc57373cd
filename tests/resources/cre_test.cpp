/*
 * Parses creature files into a Cre::cre with cre_of_string, writes them back with string_of_cre
 * and compares bytes, fields and list offsets. The writer lays the lists out in one fixed order
 * and fills in their offsets and counts, so a canonical file comes back unchanged and a shuffled
 * one comes back canonical. Edited structures test what the writer cuts, overrides or refuses.
 * Broken inputs must end in a Util::Error with a known text.
 */
#include "resources/cre.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "support/pyfix.h"

namespace {

std::string fixture(const char* name) {
    return Pyfix::of("fixtures/quenkfix/cre.py").read(name);
}

// Drops the parsed result, since just the failure matters. Exceptions outside Util::Error pass
// through and fail the test.
std::string failure_of(std::string_view contents) {
    try {
        Cre::cre_of_string(contents);
    } catch (const Util::Error& e) {
        return e.printable();
    }
    return "no failure";
}

TEST(Cre, canonical_files_come_back_byte_for_byte) {
    for (const char* name :
         {"v10_canonical.cre", "v12_canonical.cre", "v90_canonical.cre", "v90_empty.cre"}) {
        std::string bytes = fixture(name);
        EXPECT_EQ(Cre::string_of_cre(Cre::cre_of_string(bytes)), bytes) << name;
    }
}

TEST(Cre, reads_every_list) {
    Cre::cre c = Cre::cre_of_string(fixture("v10_canonical.cre"));
    ASSERT_EQ(c.header.size(), 724u);
    EXPECT_EQ(c.header.substr(0, 8), "CRE V1.0");

    ASSERT_EQ(c.known_spells.size(), 3u);
    // Names keep all 8 bytes with their zero padding, so the expected string needs an explicit
    // length; a plain literal would stop at the zero.
    EXPECT_EQ(c.known_spells[0], (Cre::known_spell{std::string("SPWI112\0", 8), 0, 1}));
    EXPECT_EQ(c.known_spells[2].type, 2);

    // Counts 2 and 3 with first indices 0 and 2: spells 0-1 and 2-4.
    ASSERT_EQ(c.memorization_info.size(), 2u);
    const auto& first = c.memorization_info[0];
    EXPECT_EQ(first.level, 0);
    EXPECT_EQ(first.number, 2);
    EXPECT_EQ(first.type, 1);
    ASSERT_EQ(first.spells.size(), 2u);
    EXPECT_EQ(first.spells[0], (Cre::memorised_spell{std::string("SPWI112\0", 8), true}));
    EXPECT_EQ(first.spells[1], (Cre::memorised_spell{std::string("SPWI110\0", 8), false}));
    ASSERT_EQ(c.memorization_info[1].spells.size(), 3u);
    EXPECT_EQ(c.memorization_info[1].spells[2].name.substr(0, 7), "SPWI203");

    ASSERT_EQ(c.effects.size(), 2u);
    // Effects are kept as raw records of 264 bytes.
    EXPECT_EQ(c.effects[1].size(), 264u);
    EXPECT_EQ(static_cast<unsigned char>(c.effects[1][0]), 14u);

    ASSERT_EQ(c.items.size(), 3u);
    EXPECT_EQ(c.items[1].name, std::string("POTN08\0\0", 8));
    EXPECT_EQ(c.items[1].values, (std::array<int, 4>{0, 5, 0, 0}));
    // An item lists each slot that holds its index, highest slot first, so one item can be in
    // several.
    EXPECT_EQ(c.items[1].slots, (std::vector<int>{21, 18}));
    EXPECT_EQ(c.items[2].flags, 2);
    EXPECT_EQ(c.items[2].slots, (std::vector<int>{4}));
    // Item 0 is the selected weapon with ability 0, so slots 39 and 38 hold its
    // index as well as WEAPON1.
    EXPECT_EQ(c.items[0].slots, (std::vector<int>{39, 38, 9}));
    EXPECT_EQ(c.selected_weapon, 0);
    EXPECT_EQ(c.selected_ability, 0);
}

TEST(Cre, lists_in_another_order_are_laid_out_again) {
    std::string shuffled = fixture("v10_shuffled.cre");
    std::string written = Cre::string_of_cre(Cre::cre_of_string(shuffled));
    EXPECT_EQ(written, fixture("v10_canonical.cre"));
    // The lists follow the 724-byte header without gaps: 3 known spells of 12 bytes, 2
    // memorisation records of 16, 5 memorised spells of 12, 2 effects of 264 and 3 items of 20.
    // The slot table therefore starts at 1440. The offset fields are not in layout order: effects
    // come before items in the file, but their field comes after.
    EXPECT_EQ(Util::int_of_str_off(written, 672), 724);            // known spells
    EXPECT_EQ(Util::int_of_str_off(written, 680), 724 + 36);       // memorisation info
    EXPECT_EQ(Util::int_of_str_off(written, 688), 724 + 36 + 32);  // memorised spells
    EXPECT_EQ(Util::int_of_str_off(written, 692), 5);
    EXPECT_EQ(Util::int_of_str_off(written, 708), 724 + 36 + 32 + 60);        // effects
    EXPECT_EQ(Util::int_of_str_off(written, 700), 724 + 36 + 32 + 60 + 528);  // items
    EXPECT_EQ(Util::int_of_str_off(written, 696), 724 + 36 + 32 + 60 + 528 + 60);
}

TEST(Cre, version_9_fields_sit_before_its_longer_header) {
    std::string bytes = fixture("v90_canonical.cre");
    Cre::cre c = Cre::cre_of_string(bytes);
    EXPECT_EQ(c.header.size(), 828u);
    EXPECT_EQ(c.known_spells.size(), 3u);
    EXPECT_EQ(c.items.size(), 3u);
    std::string written = Cre::string_of_cre(c);
    // The header is 104 bytes longer than in version 1.0 and these fields move by as much: 672
    // becomes 776. The first list must start at 828, right behind the longer header.
    EXPECT_EQ(Util::int_of_str_off(written, 776), 828);
    EXPECT_EQ(Util::int_of_str_off(written, 816), 2);  // effects count
}

TEST(Cre, running_index_shares_the_memorised_spells_out) {
    // First indices 0 and 0 with counts 2 and 3: the second record only reaches
    // spell 2, and writing gives it first index 2, count 1.
    Cre::cre c = Cre::cre_of_string(fixture("v10_overlap.cre"));
    ASSERT_EQ(c.memorization_info.size(), 2u);
    EXPECT_EQ(c.memorization_info[0].spells.size(), 2u);
    ASSERT_EQ(c.memorization_info[1].spells.size(), 1u);
    EXPECT_EQ(c.memorization_info[1].spells[0].name.substr(0, 7), "SPWI201");
    std::string written = Cre::string_of_cre(c);
    // Records are 16 bytes, so info + 16 is the second one, with its first index at +8 and its
    // count at +12. The total at 692 is 3, not the 5 that the original counts add up to.
    long long info = Util::int_of_str_off(written, 680);
    EXPECT_EQ(Util::int_of_str_off(written, info + 16 + 8), 2);
    EXPECT_EQ(Util::int_of_str_off(written, info + 16 + 12), 1);
    EXPECT_EQ(Util::int_of_str_off(written, 692), 3);
}

TEST(Cre, writer_fills_slots_and_keeps_the_selection) {
    Cre::cre c = Cre::cre_of_string(fixture("v10_canonical.cre"));
    // Slot 38 belongs to the weapon selection, so selected_weapon must win over this claim. Slot
    // 22 is an ordinary move away from 21 and 18.
    c.items[1].slots = {38, 22};  // claims the weapon selection
    c.selected_weapon = 2;
    c.selected_ability = 1;
    // The name is longer than its 8-byte field; it must be cut to SPWI999L and not push the
    // following bytes along.
    c.known_spells.push_back({"SPWI999LONGNAME", 3, 1});
    c.memorization_info[0].spells.front().memorised = false;
    std::string written = Cre::string_of_cre(c);
    long long slots = Util::int_of_str_off(written, 696);
    // The table is 40 slots of 2 bytes at the end of the file, and the added spell must shift its
    // start without changing its size.
    EXPECT_EQ(static_cast<long long>(written.size()), slots + 80);
    EXPECT_EQ(Util::short_of_str_off(written, slots + 2 * 22), 1);
    // Item 1 has left slot 21, and a slot that no item claims is written as 0xFFFF.
    EXPECT_EQ(Util::short_of_str_off(written, slots + 2 * 21), 0xFFFF);
    // Byte 76 is slot 38 and byte 78 is slot 39, which hold the selected weapon and ability.
    EXPECT_EQ(Util::short_of_str_off(written, slots + 76), 2);
    EXPECT_EQ(Util::short_of_str_off(written, slots + 78), 1);
    Cre::cre back = Cre::cre_of_string(written);
    EXPECT_EQ(back.known_spells.back().name, "SPWI999L");
    EXPECT_FALSE(back.memorization_info[0].spells.front().memorised);
    // Reading takes slot 38 as a slot of the selected item, so item 2 gains it besides its own
    // slot 4.
    EXPECT_EQ(back.items[2].slots, (std::vector<int>{38, 4}));

    // Valid slots are 0 to 39. One past either end is refused instead of being written outside the
    // table.
    c.items[0].slots = {40};
    EXPECT_THROW(Cre::string_of_cre(c), Util::Invalid_argument);
    c.items[0].slots = {-1};
    EXPECT_THROW(Cre::string_of_cre(c), Util::Invalid_argument);
}

TEST(Cre, refuses_other_files) {
    // The cut row below keeps 723 bytes, one less than the header needs, so the signature passes
    // and the length check has to catch it.
    const std::string canonical = fixture("v10_canonical.cre");
    const struct {
        const char* name;
        std::string contents;
        const char* failure;
    } cases[] = {
        {"version 2.2", fixture("v22.cre"), "Failure(\"unsupported CRE version: 2.2\")"},
        {"unknown signature", fixture("bad_signature.cre"), "Failure(\"not a vaild CRE file\")"},
        {"empty", "", "Failure(\"not a vaild CRE file\")"},
        {"count past the end", fixture("v10_huge_count.cre"),
         "Invalid_argument(\"index out of bounds\")"},
        {"header cut", canonical.substr(0, 723), "Invalid_argument(\"index out of bounds\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_of(c.contents), c.failure) << c.name;
    }
    // The writer checks the header by itself, since a structure can be built by hand: first the
    // version, then that the header is long enough for it.
    Cre::cre bad;
    bad.header = "CRE V2.2";
    EXPECT_THROW(Cre::string_of_cre(bad), Util::Failure);
    bad.header = "CRE V1.0 too short";
    EXPECT_THROW(Cre::string_of_cre(bad), Util::Invalid_argument);
}

TEST(Cre, every_cut_of_a_file_fails_cleanly) {
    // Nothing follows the slot table, so every shorter cut loses part of a list.
    const std::string bytes = fixture("v10_canonical.cre");
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::string got = failure_of(std::string_view(bytes).substr(0, n));
        // Below 8 bytes the signature is incomplete. From 8 on it is valid, so the failure must be
        // about bounds.
        const char* want = n < 8 ? "Failure(\"not a vaild CRE file\")"
                                 : "Invalid_argument(\"index out of bounds\")";
        // ASSERT stops at the first wrong length, which n names, instead of reporting hundreds of
        // similar failures.
        ASSERT_EQ(got, want) << n;
    }
}

}  // namespace
