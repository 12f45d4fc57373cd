// The creature patches, checked against creatures the fixture writer lays out
// from the byte layout (tp2/patch/cre_fixtures.py).
#include "tp2/patch/patch_cre.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/cre.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_fixture.h"

namespace {

using namespace Tp;

// Applies the spell and item patches to whole creature files and checks the bytes that come back.
// Some results are compared with complete fixture files; other tests follow offsets in the header
// to find where a spell or item went. Contents are passed in on each call, while variables and
// game flags last for the whole test. What a patch printed is left in printed, which the next call
// overwrites.
tp_pe n(long long v) {
    return pe_literal(std::to_string(v));
}

std::string fixture(const std::string& name) {
    return Pyfix::of("tp2/patch/cre_fixtures.py").read(name);
}

cre_item item(const std::string& name, const std::string& flags, const std::string& slots,
              bool equip = false, bool two_handed = false) {
    return cre_item{name, n(0), n(0), n(0), flags, slots, equip, !two_handed};
}

// Slot table offset and slot values of a V1.0 creature.
int slot_of(const std::string& c, int slot) {
    // The header holds the slot table's offset at 696 and a slot takes two bytes, so slot 4 is
    // read 8 bytes into the table.
    return Util::short_of_str_off(c, Util::int_of_str_off(c, 696) + 2 * slot);
}
// Entry 38 comes after the item slots 0 to 37 and counts from the first weapon slot instead of
// naming an item: equipping slot 12 gives 12 - 9 = 3.
int selected_weapon(const std::string& c) {
    return slot_of(c, 38);
}

// Its run() hides the base class's, so a result has no "|" suffix and can be compared with fixture
// bytes or parsed as a creature.
class Creature : public Support::patch_fixture {
protected:
    Creature() : patch_fixture("c.cre") {}
    // The new contents, or "!" and the failure; printed is what was printed.
    std::string run(const std::string& contents, const Tp::tp_patch& p) {
        return attempt(contents, p);
    }
};

struct layout_case {
    const char* expected;  // the fixture, before its version stem
    tp_patch patch;
};

TEST_F(Creature, patches_lay_out_the_bytes_as_the_fixture_writer_does) {
    using namespace Pat;
    vars_.set_string("gone", "spwi202");
    vars_.set_string("name", "ring99");
    const std::vector<layout_case> cases = {
        {"add_known", ADD_KNOWN_SPELL{"spwi101", n(0), "wizard"}},
        {"remove_known", REMOVE_KNOWN_SPELL{{"SPWI112"}}},
        {"remove_memorised", REMOVE_MEMORIZED_SPELL{{"%gone%"}}},
        {"remove_firsts", REMOVE_MEMORIZED_SPELL{{"SPWI201", "spwi301"}}},
        {"add_memorised", ADD_MEMORIZED_SPELL{"SPWI999", n(1), "wizard"}},
        {"add_ring",
         ADD_CRE_ITEM{cre_item{"%name%", n(1), n(2), n(3), "identified", "ring", false, true}}},
        {"add_bow", ADD_CRE_ITEM{item("BOW01", "NONE", "WEAPON2", true, true)}},
        {"replace_sword", REPLACE_CRE_ITEM{item("SW2H01", "NONE", "WEAPON2 WEAPON1", true, true)}},
    };
    for (const char* stem : {"v10", "v90"}) {
        const std::string base = fixture(std::string("base_") + stem + ".cre");
        for (const layout_case& c : cases) {
            const std::string want = fixture(std::string(c.expected) + "_" + stem + ".cre");
            EXPECT_EQ(run(base, c.patch), want) << c.expected << " " << stem;
            EXPECT_EQ(printed, "") << c.expected << " " << stem;
        }
    }
    EXPECT_EQ(run(fixture("item_v22.cre"), ADD_CRE_ITEM{item("POTN01", "NONE", "QITEM")}),
              fixture("item_v22_added.cre"));
}

TEST_F(Creature, versions_each_patch_refuses) {
    using namespace Pat;
    const std::string v12 = "CRE V1.2" + std::string(900, '\0');
    const std::string v22 = fixture("item_v22.cre");
    // The messages do not always name the patch that ran: removing a memorised spell reports
    // REMOVE_KNOWN_SPELL, and replacing an item reports ADD_CRE_ITEM.
    const std::string known = "!Failure(\"ERROR: ADD_NEW_SPELL: Unknown cre version ";
    const std::string removed = "!Failure(\"ERROR: REMOVE_KNOWN_SPELL: Unknown cre version ";
    const std::string items = "!Failure(\"ERROR: ADD_CRE_ITEM: Unknown cre version: ";
    EXPECT_EQ(run(v12, ADD_KNOWN_SPELL{"A", n(0), "WIZARD"}), known + "CRE V1.2\")");
    EXPECT_EQ(run(v22, ADD_KNOWN_SPELL{"A", n(0), "WIZARD"}), known + "CRE V2.2\")");
    EXPECT_EQ(run(v12, REMOVE_KNOWN_SPELL{{"A"}}), removed + "CRE V1.2\")");
    EXPECT_EQ(run(v22, REMOVE_MEMORIZED_SPELL{{"A"}}), removed + "CRE V2.2\")");
    EXPECT_EQ(run(v12, ADD_CRE_ITEM{item("A", "NONE", "INV1")}), items + "CRE V1.2\")");
    EXPECT_EQ(run(v22, REPLACE_CRE_ITEM{item("A", "NONE", "INV1")}), items + "CRE V2.2\")");
    // Contents shorter than a signature get the version message too, quoting the three bytes there
    // are, and not an index failure.
    EXPECT_EQ(run("CRE", ADD_CRE_ITEM{item("A", "NONE", "INV1")}), items + "CRE\")");
    EXPECT_EQ(run(v22, ADD_MEMORIZED_SPELL{"A", n(0), "WIZARD"}),
              "!Failure(\"unsupported CRE version: 2.2\")");

    // V1.2 goes through the creature value, and comes back whole.
    Cre::cre c = Cre::cre_of_string(fixture("base_v10.cre"));
    // Makes a V1.2 creature from the parsed V1.0 one: new signature, header set to 888 bytes with
    // zeros for any growth, then written out as input for the patch.
    c.header.replace(0, 8, "CRE V1.2");
    c.header.resize(888, '\0');
    const std::string v12_cre = Cre::string_of_cre(c);
    const Cre::cre after =
        Cre::cre_of_string(run(v12_cre, ADD_MEMORIZED_SPELL{"x", n(2), "wizard"}));
    ASSERT_EQ(after.memorization_info.size(), 3u);
    // The explicit length keeps the trailing zeros, which a plain literal would lose. The name
    // fills eight bytes and stays in lower case.
    EXPECT_EQ(after.memorization_info[2].spells.front().name, std::string("x\0\0\0\0\0\0\0", 8));
}

TEST_F(Creature, spell_names_and_types) {
    using namespace Pat;
    const std::string base = fixture("base_v10.cre");
    // Decodes the first known-spell record, found through the offset at 672: eight bytes of name,
    // then a 16-bit level and a 16-bit type. The checks below work only because a new spell goes
    // to the front.
    auto first_known = [](const std::string& c) {
        const long long k = Util::int_of_str_off(c, 672);
        return Util::get_string_of_size(c, k, 8) + "/" +
               std::to_string(Util::short_of_str_off(c, k + 8)) + "/" +
               std::to_string(Util::short_of_str_off(c, k + 10));
    };
    vars_.set_string("s", "sppr999");
    EXPECT_EQ(first_known(run(base, ADD_KNOWN_SPELL{"%s%", n(3), "Priest"})), "sppr999/3/0");
    // Nine letters are cut to eight, and level -1, stored in 16 bits, reads back as 65535.
    EXPECT_EQ(first_known(run(base, ADD_KNOWN_SPELL{"LONGNAME9", n(-1), "INNATE"})),
              "LONGNAME/65535/2");
    EXPECT_EQ(first_known(run(base, ADD_KNOWN_SPELL{"A", n(1), "bard"})), "A/1/2");
    EXPECT_EQ(printed,
              "WARNING: ADD_NEW_SPELL: Unknown flag BARD.  Defaulting to INNATE for spell type.\n");

    // The file's names are upper-cased, the patch's names are not after
    // substitution; REMOVE_MEMORIZED_SPELL upper-cases them.
    vars_.set_string("lower", "sppr101");
    // The substituted name stays in lower case, so it matches none of the upper-cased names and
    // nothing is removed.
    EXPECT_EQ(run(base, REMOVE_KNOWN_SPELL{{"%lower%"}}), base);
    vars_.set_string("lower", "spwi202");
    EXPECT_EQ(run(base, REMOVE_MEMORIZED_SPELL{{"%lower%"}}), fixture("remove_memorised_v10.cre"));
    EXPECT_EQ(run(base, REMOVE_KNOWN_SPELL{{"NOSUCH"}}), base);

    const Util::flags traced{.debug_vexil = true};
    game_.flags = &traced;
    run(base, REMOVE_MEMORIZED_SPELL{{"%lower%"}});
    const std::string trace =
        "Trying to remove %lower%\nTrying to remove SPWI202\nI'm doing SPWI112\n";
    // Only the start is compared, as the text printed may go on after these lines.
    EXPECT_EQ(printed.substr(0, trace.size()), trace);
    game_.flags = &Load::game::no_flags;

    // A level and type no record has: written afresh, nothing added, and the
    // name taken as written.
    const std::string none = run(base, ADD_MEMORIZED_SPELL{"%s%", n(7), "wizard"});
    EXPECT_EQ(none, base);
    const Cre::cre added =
        Cre::cre_of_string(run(base, ADD_MEMORIZED_SPELL{"%s%", n(0), "WIZARD"}));
    // Although s is set, the three characters %s% are stored, followed by five zero bytes.
    EXPECT_EQ(added.memorization_info[0].spells.front().name, std::string("%s%\0\0\0\0\0", 8));
}

TEST_F(Creature, items_find_their_slots) {
    using namespace Pat;
    const std::string base = fixture("base_v10.cre");
    // Slots: SHIELD 4, LRING 2, RRING 3, WEAPON1 0, QITEM1 1, INV1 1.
    struct slot_case {
        const char* what;
        cre_item item;
        int slot;       // where the new item (index 5) goes
        int displaced;  // the slot that now holds the item moved away, or -1
        int weapon;     // the selected weapon afterwards
        const char* warning;
    };
    // The inventory starts at slot 21, so INV15 is 21 + 14 = 35, and with INV1 taken the first
    // free one is 22. That is also where the item pushed out of WEAPON1, slot 9, ends up.
    const std::vector<slot_case> cases = {
        {"an unknown slot is INV15", item("A", "NONE", "pocket"), 35, -1, 0,
         "WARNING: ADD_CRE_ITEM: Unknown slot POCKET.  Default to INV15 for placement.\n"},
        {"flags in another order", item("A", "stolen&identified", "helmet"), 0, -1, 0,
         "WARNING: ADD_CRE_ITEM: Unknown flag STOLEN&IDENTIFIED.  Defaulting to NONE for "
         "flags.\n"},
        {"equipped helmet", item("A", "NONE", "HELMET", true), 0, -1, 0, ""},
        {"first empty quick slot", item("A", "NONE", "qitem"), 19, -1, 0, ""},
        {"first empty of the inventory", item("A", "NONE", " INV "), 22, -1, 0, ""},
        {"an occupied weapon slot", item("A", "NONE", "WEAPON1", true), 9, 22, 0, ""},
        {"weapon four", item("A", "NONE", "WEAPON4", true), 12, -1, 3, ""},
        {"weapon not equipped", item("A", "NONE", "WEAPON4"), 12, -1, 0, ""},
        {"QUIVER4 is no group member", item("A", "NONE", "quiver4 quiver"), 16, -1, 0, ""},
    };
    for (const slot_case& c : cases) {
        const std::string r = run(base, ADD_CRE_ITEM{c.item});
        // An item record takes 20 bytes. The base has five items, so the new one gets index 5 and
        // the count at 704 becomes 6.
        ASSERT_EQ(r.size(), base.size() + 20) << c.what;
        EXPECT_EQ(slot_of(r, c.slot), 5) << c.what;
        if (c.displaced >= 0) {
            EXPECT_NE(slot_of(base, c.slot), slot_of(r, c.slot));
            EXPECT_EQ(slot_of(r, c.displaced), slot_of(base, c.slot)) << c.what;
        }
        EXPECT_EQ(slot_of(r, 2), 4) << c.what;
        EXPECT_EQ(selected_weapon(r), c.weapon) << c.what;
        EXPECT_EQ(Util::int_of_str_off(r, 704), 6) << c.what;
        // The slot table moves by the one record added ahead of it, while the field at 708 must
        // keep its value.
        EXPECT_EQ(Util::int_of_str_off(r, 696), Util::int_of_str_off(base, 696) + 20) << c.what;
        EXPECT_EQ(Util::int_of_str_off(r, 708), Util::int_of_str_off(base, 708)) << c.what;
        EXPECT_EQ(printed, c.warning) << c.what;
    }
    // A blank slot list is a failure, whereas an unknown slot name falls back to INV15.
    EXPECT_EQ(run(base, ADD_CRE_ITEM{item("A", "NONE", " \t ")}),
              "!Failure(\"ERROR: ADD_CRE_ITEM: no slot given\")");

    // Inventory full: the displaced item keeps its place in the list, unheld.
    std::string full = base;
    const long long table = Util::int_of_str_off(base, 696);
    // Fills slots 21 to 36 with item 1, so that item 2, pushed out of LRING, has nowhere to go.
    for (int i = 0; i < 16; ++i) {
        Util::write_short(full, table + 2 * (21 + i), 1);
    }
    const std::string r = run(full, ADD_CRE_ITEM{item("A", "NONE", "LRING")});
    EXPECT_EQ(slot_of(r, 4), 5);
    for (int i = 0; i < 38; ++i) {
        EXPECT_NE(slot_of(r, i), 2) << i;
    }
}

TEST_F(Creature, replacing_into_empty_slots_adds) {
    using namespace Pat;
    const std::string base = fixture("base_v10.cre");
    const cre_item boots = item("BOOT01", "sideways", "BOOTS CLOAK");
    const std::string added = run(base, ADD_CRE_ITEM{boots});
    const std::string warning =
        "WARNING: ADD_CRE_ITEM: Unknown flag SIDEWAYS.  Defaulting to NONE for flags.\n";
    EXPECT_EQ(printed, warning);
    EXPECT_EQ(run(base, REPLACE_CRE_ITEM{boots}), added);
    // The bytes match those of the add, but replacing prints the flag warning twice.
    EXPECT_EQ(printed, warning + warning);

    // A replaced item keeps the contents' length and every header field.
    const std::string r = run(base, REPLACE_CRE_ITEM{item("RING99", "NONE", "RRING")});
    EXPECT_EQ(r.size(), base.size());
    // These 724 bytes are the header, so no offset or count may change.
    EXPECT_EQ(r.substr(0, 724), base.substr(0, 724));
    // RRING holds item 3, whose record starts 3 * 20 = 60 bytes into the item table, found through
    // the offset at 700.
    EXPECT_EQ(Util::get_string_of_size(r, Util::int_of_str_off(r, 700) + 60, 8), "RING99");
}

TEST_F(Creature, fields_outside_the_contents_fail_cleanly) {
    using namespace Pat;
    const std::string base = fixture("base_v10.cre");
    const std::string oob = "!Invalid_argument(\"index out of bounds\")";
    auto with_field = [&](long long at, std::int32_t v) {
        std::string c = base;
        Util::write_int32(c, at, v);
        return c;
    };
    // Apart from the bare signature and the contents cut at 740 bytes, each case spoils one header
    // field. Offsets such as 672 or 696 point outside the contents. Counts ask for too much: at
    // 676, 1 << 28 records of at least 12 bytes need over 3 GB, more than a signed 32-bit size can
    // hold. A count of -1 must fail and not pass for zero.
    const std::vector<std::pair<std::string, tp_patch>> cases = {
        {"CRE V1.0", ADD_KNOWN_SPELL{"A", n(0), "WIZARD"}},
        {with_field(672, 1 << 30), ADD_KNOWN_SPELL{"A", n(0), "WIZARD"}},
        {with_field(676, -1), REMOVE_KNOWN_SPELL{{"A"}}},
        {with_field(676, 1 << 28), REMOVE_KNOWN_SPELL{{"A"}}},
        {with_field(692, 0x7fffffff), REMOVE_MEMORIZED_SPELL{{"A"}}},
        {with_field(684, 1 << 20), REMOVE_MEMORIZED_SPELL{{"SPWI110"}}},
        {with_field(696, -1000), ADD_CRE_ITEM{item("A", "NONE", "INV1")}},
        {with_field(704, 1 << 24), ADD_CRE_ITEM{item("A", "NONE", "INV1")}},
        {with_field(700, 1 << 24), REPLACE_CRE_ITEM{item("A", "NONE", "WEAPON1")}},
        {base.substr(0, 740), ADD_CRE_ITEM{item("A", "NONE", "INV1")}},
    };
    for (const auto& [contents, patch] : cases) {
        // The failure has to be a Util::Error, as attempt() catches nothing else and another
        // exception would end the test.
        EXPECT_EQ(run(contents, patch), oob) << printed;
    }
}

}  // namespace
