/*
 * Turns the bytes of an item into a readable description, and an effect's opcode into its name.
 * describe_itm reads the header fields, then passes the offsets of 48-byte feature blocks to
 * effect_line, which unpacks a block through read_block and appends at most one line to the shared
 * output string. Names come from a constant table through name_of_opcode, so nothing is remembered
 * between calls. Bad offsets and unknown opcodes leave as exceptions from the field readers or
 * name_of_opcode, and the text built so far is lost with them.
 */
#include "resources/eff_table.h"

#include <array>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/util.h"

namespace Eff_table {

namespace {

// Indexed by opcode; the names are shown to users and written into logs, so
// they stay exactly as they are, misspellings included.
constexpr std::array<std::string_view, opcode_count> names = {
    // 0 (0x0)
    "Bonus to AC",
    "Attacks per 2 round bonus",
    "Awaken",
    "Berserk",
    "Calm",
    "Charm creature",
    "Charisma bonus",
    "Set item color",
    "Set colorglow solid",
    "Set colorglow pulse",
    "Constitution bonus",
    "Cure poison",
    "Damage",
    "Death",
    "Defrost",
    "Dexterity bonus",
    // 16 (0x10)
    "Haste",
    "Current HP bonus",
    "Max HP bonus",
    "Intelligence bonus",
    "Invisibility",
    "Lore bonus",
    "Luck bonus",
    "Remove fear",
    "Panic",
    "Poison",
    "Remove curse",
    "Acid resistance bonus",
    "Cold resistance bonus",
    "Electricity resistance bonus",
    "Fire resistance bonus",
    "Magic damage resistance bonus",
    // 32 (0x20)
    "Raise dead",
    "Save vs death bonus",
    "Save vs wands bonus",
    "Save vs polymorph bonus",
    "Save vs breath bonus",
    "Save vs spell bonus",
    "Silence",
    "Sleep",
    "Slow",
    "Sparkle",
    "Bonus wizard spells",
    "Stone to flesh",
    "Strength bonus",
    "Stun",
    "Unstun",
    "Visible",
    // 48 (0x30)
    "Vocalize",
    "Wisdom bonus",
    "Character color 1",
    "Character color 2",
    "Character color 3",
    "Animation change",
    "THAC0 bonus",
    "Slay",
    "Reverse alignment",
    "Change alignment",
    "Dispel effects",
    "Stealth bonus",
    "Casting failure",
    "Unknown (3D)",
    "Bonus priest spells",
    "Infravision",
    // 64 (0x40)
    "Remove infravision",
    "Blur",
    "Translucent",
    "Summon creature",
    "Unsummon creature",
    "Non-detection",
    "Remove non-detection",
    "Change sex",
    "Set reaction",
    "Attack damage bonus",
    "Blindness",
    "Cure blindness",
    "Feeblemindedness",
    "Cure feeblemindedness",
    "Disease",
    "Cure disease",
    // 80 (0x50)
    "Deafness",
    "Cure deafness",
    "Set AI script",
    "Immunity to projectile",
    "Magical fire resistance bonus",
    "Magical cold resistance bonus",
    "Slashing resistance bonus",
    "Crushing resistance bonus",
    "Piercing resistance bonus",
    "Missile resistance bonus",
    "Lockpicking bonus",
    "Find traps bonus",
    "Pick pockets bonus",
    "Fatigue bonus",
    "Intoxification bonus",
    "Tracking bonus",
    // 96 (0x60)
    "Change level",
    "Exceptional strength bonus",
    "Regeneration",
    "Modify duration",
    "Protection from creature type",
    "Immunity to effect",
    "Immunity to spell level",
    "Change name",
    "XP bonus",
    "Gold bonus",
    "Break morale",
    "Change portrait",
    "Reputation",
    "Hold creature",
    "Retreat from",
    "Create item",
    // 112 (0x70)
    "Remove item",
    "Equip weapon",
    "Disallow spellcasting",
    "Detect alignment",
    "Detect invisible",
    "Clairvoyance",
    "Show creatures",
    "Mirror image",
    "Immunity to weapons",
    "Visual animation effect",
    "Create inventory item",
    "Remove inventory item",
    "Teleport",
    "Unlock",
    "Movementrate bonus",
    "Summon monsters",
    // 128 (0x80)
    "Confusion",
    "Aid (non-cumulative)",
    "Bless (non-cumulative)",
    "Chant (non-cumulative)",
    "Draw upon holy might (non-cumulative)",
    "Luck (non-cumulative)",
    "Petrification",
    "Polymorph",
    "Force visible",
    "Bad chant (non-cumulative)",
    "Character animation change",
    "Display string",
    "Casting glow",
    "Lighting effects",
    "Display portrait icon",
    "Create item in slot",
    // 144 (0x90)
    "Disable button",
    "Disable spellcasting",
    "Cast spell",
    "Learn spell",
    "Cast spell (scroll)",
    "Identify",
    "Find traps",
    "Summon hostile creature",
    "Play movie",
    "Sanctuary",
    "Entangle overlay",
    "Minor globe overlay",
    "Protection from normal missiles overlay",
    "Web effect overlay",
    "Grease effect overlay",
    "Mirror image effect",
    // 160 (0xA0)
    "Unknown (A0)",
    "Remove fear 2",
    "Remove paralysis",
    "Free action",
    "Slow poison",
    "Burning hands overlay",
    "Magic resistance bonus",
    "Missile THAC0 bonus",
    "Remove creature",
    "Remove portrait icon",
    "Play damage animation",
    "Give innate ability",
    "Remove spell",
    "Reduced damage from poison",
    "Play sound",
    "Hold creature type",
    // 176 (0xB0)
    "Unknown (B0)",
    "Use EFF file",
    "THAC0 vs. type bonus",
    "Damage vs. type bonus",
    "Disallow item",
    "Unknown (B5)",
    "Unknown (B6)",
    "Unknown (B7)",
    "No collision detection",
    "Hold creature 2",
    "Increase critical hits",
    "Set local variable",
    "Increase spells cast pr. round",
    "Increase casting speed factor",
    "Increase attack speed factor",
    "Unknown (BF)",
    // 192 (0xC0)
    "Find familiar",
    "Invisible detection by script",
    "Unknown (C2)",
    "Unknown (C3)",
    "Unknown (C4)",
    "Physical mirror",
    "Unknown (C6)",
    "Reflect spells",
    "Spell turning",
    "Spell deflection",
    "Unknown (CA)",
    "Damage turning",
    "Protection from spell school",
    "Spell type deflection",
    "Protection from spell",
    "Reflect specified spell",
    // 208 (0xD0)
    "Minimum HP",
    "Power word: Kill",
    "Power word: Stun",
    "Imprisonment",
    "Freedom",
    "Maze",
    "Select Spell",
    "Play 3D Effect",
    "Level drain",
    "Power word: Sleep",
    "Stoneskin effect",
    "Attack roll penalty",
    "True sight",
    "Remove spell protections",
    "Teleport field",
    "Random attack sequence",
    // 224 (0xE0)
    "Restoration",
    "Unknown (E1)",
    "Spell shield",
    "Unknown (E3)",
    "Unknown (E4)",
    "Unknown (E5)",
    "Remove magical protections",
    "Time stop",
    "Cast spell on condition",
    "Modify proficiencies",
    "Contingency",
    "Wing buffet",
    "Project image",
    "Unknown (ED)",
    "Disintegrate",
    "Farsight",
    // 240 (0xF0)
    "Remove physical protections",
    "Control creature",
    "Cure confusion",
    "Drain item charges",
    "Drain wizard spells",
    "Unknown (F5)",
    "Unknown (F6)",
    "Attack nearest creature",
    "Give item effect",
    "Use EFF file 2",
    "Maximum damage each hit",
    "Change bard song effect",
    "Set trap",
    "Set map marker 1",
    "Set map marker 2",
    "Create item 2",
    // 256 (0x100)
    "Unknown (100)",
    "Create spell sequencer",
    "Activate spell sequencer",
    "Spell trap",
    "Unknown (104)",
    "Restore lost spell",
    "Unknown (106)",
    "Backstab bonus",
    "Drop weapons",
    "Set global variable",
    "Unknown (10A)",
    "Disable display string",
    "Clear fog of war",
    "Shake window",
    "Unpause caster",
    "Remove animation",
    // 272 (0x110)
    "Use EFF File on condition",
    "Zone of sweet air",
    "Remove zone of sweet air",
    "Hide in shadow bonus",
    "Detect illusions bonus",
    "Set traps bonus",
    "THAC0 bonus",
    "Reenable button",
    "Wild magic",
    "Restore normal spellcasting",
    "Modify script state",
    "Use EFF file 3",
    "THACO bonus",
    "Melee weapon damage bonus",
    "Missile weapon damage bonus",
    "Remove feet circle",
    // 288 (0x120)
    "Fist THAC0 bonus",
    "Fist damage bonus",
    "Change title",
    "Disable visual effect",
    "Immunity to backstab",
    "Unknown (125)",
    "Unknown (126)",
    "Play animation sequence",
    "Immunity to specific animation",
    "Creature uninterruptable",
    "Use 2DA file",
    "Unknown (12B)",
    "Unknown (12C)",
    "Die roll number",
    "Can use any item",
    "Backstab every hit",
    // 304 (0x130)
    "Mass raise dead",
    "Off-hand THACO bonus",
    "Unknown (132)",
    "Tracking bonus",
    "Unknown (134)",
    "Set local variable",
    "Immune to timestop",
    "Unknown (137)",
    "Unknown (138)",
    "Unknown (139)",
    "Stoneskin protection",
    "Unknown (13B)",
    "Rest (Wish)",
    "Double number of attacks",
    "Unknown (13E)",
    "Unknown (13F)",
};

// The byte layout of one feature block, as far as the description reads it.
struct block {
    // Index into names, checked by name_of_opcode and not when the block is read.
    int opcode;
    int target;
    // The meaning depends on the opcode: a fixed amount for opcode 12, a plain number elsewhere.
    std::int32_t param1;
    // For opcode 101 this is itself an opcode; for the others that print it, a plain number.
    std::int32_t param2;
    int timing;
    // The printed chance is prob1 - prob2, so neither value is a percentage to show by itself.
    int prob1;
    int prob2;
    std::string resource;
    // A dice roll is printed for opcode 12 alone, and there it needs both this and dice_sides
    // above zero.
    std::int32_t dice_number;
    std::int32_t dice_sides;
    std::int32_t save_type;
    std::int32_t save_bonus;
};

// o is the absolute offset of the block in buf. The last field read ends at o + 44, so the final
// four bytes of the 48 are not needed, and bytes 13 to 17 are passed over. No value is judged
// here; effect_line decides what the fields mean.
block read_block(std::string_view buf, long long o) {
    block b;
    b.opcode = Util::short_of_str_off(buf, o);
    b.target = Util::byte_of_str_off(buf, o + 2);
    b.param1 = Util::int_of_str_off(buf, o + 4);
    b.param2 = Util::int_of_str_off(buf, o + 8);
    b.timing = Util::byte_of_str_off(buf, o + 12);
    b.prob1 = Util::byte_of_str_off(buf, o + 18);
    b.prob2 = Util::byte_of_str_off(buf, o + 19);
    b.resource = Util::get_string_of_size(buf, o + 20, 8);
    b.dice_number = Util::int_of_str_off(buf, o + 28);
    b.dice_sides = Util::int_of_str_off(buf, o + 32);
    b.save_type = Util::int_of_str_off(buf, o + 36);
    b.save_bonus = Util::int_of_str_off(buf, o + 40);
    return b;
}

// Builds the line from left to right: chance, name, details by opcode, saving throw, target,
// timing. Text goes straight onto out, so a throw halfway, such as a bad opcode in parameter 2,
// leaves a partial line there; describe_itm's local string is then discarded.
void effect_line(std::string& out, std::string_view buf, long long o) {
    block b = read_block(buf, o);
    // The name comes first, so an unknown opcode fails even where no line is due.
    const std::string name = name_of_opcode(b.opcode);
    // The three item colour opcodes and effects with both probabilities at zero give no line at
    // all, not even an empty one. They still count towards the block limit in describe_itm, which
    // is charged before this function runs.
    if (b.opcode == 7 || b.opcode == 8 || b.opcode == 9 || (b.prob1 == 0 && b.prob2 == 0)) {
        return;
    }
    // With probabilities 100 and 0 the difference is 100 and the percentage is left out; with 50
    // and 0 the line opens with "  50%: ".
    int p = b.prob1 - b.prob2;
    out += p == 100 ? Util::sprintf("  %s", name.c_str())
                    : Util::sprintf("  %d%%: %s", p, name.c_str());
    // Immunity names the effect it stops, so parameter 2 goes through the same table: 25 gives
    // "Immunity to effect: Poison". A value outside the table throws just as the block's own
    // opcode would.
    if (b.opcode == 101) {
        out += Util::sprintf(": %s", name_of_opcode(b.param2).c_str());
    } else if (b.opcode == 12) {
        // For 2 dice of 6 sides and parameter 1 of 3 the result is " 2d6 +3". Without a complete
        // roll the dice are dropped, so flat damage of 3 reads " +3".
        if (b.dice_number > 0 && b.dice_sides > 0) {
            out += Util::sprintf(" %dd%d", b.dice_number, b.dice_sides);
        }
        if (b.param1 > 0) {
            out += Util::sprintf(" %+d", b.param1);
        }
    } else {
        // The remaining opcodes have no wording of their own here, so both parameters and the
        // resource name are printed raw. With an empty resource the line keeps the space before
        // it.
        out += Util::sprintf(" %d %d %s", b.param1, b.param2, b.resource.c_str());
    }
    // The type decides whether a save exists, not the bonus: a save with no modifier still prints,
    // as "(save at +0)".
    if (b.save_type != 0) {
        out += Util::sprintf(" (save at %+d)", b.save_bonus);
    }
    if (b.target == 1) {
        out += " (self)";
    }
    // Three timing modes get a suffix; other values are accepted in silence, so an unfamiliar mode
    // does not make the description fail.
    switch (b.timing) {
        case 1:
            out += " (perm)";
            break;
        case 9:
            out += " (permafter)";
            break;
        case 4:
            out += " (delayperm)";
            break;
        default:
            break;
    }
    out += "\n";
}

}  // namespace

std::string name_of_opcode(long long n) {
    // The negative test has to come before the conversion to an unsigned index below, which would
    // turn -1 into a huge number. Parameter 2 of an immunity effect is a signed 32-bit value, so
    // negatives can reach this point.
    if (n < 0) {
        throw Util::Invalid_argument("List.nth");
    }
    // The array is sized by the same constant, so 319 is the last valid opcode and 320 already
    // fails.
    if (n >= opcode_count) {
        throw Util::Failure("nth");
    }
    return std::string(names[static_cast<std::size_t>(n)]);
}

// The header fields are read in the order the text needs them, not in file order. Reading them
// takes at least 114 bytes, so a shorter buffer fails before an effect is looked at.
std::string describe_itm(std::string_view buf) {
    std::string out;
    // Bit 0x40 of the flags alone decides the wording; the enchantment does not. An item can
    // therefore read "Non-Magical. +1. ".
    out += (Util::int_of_str_off(buf, 24) & 0x40) != 0 ? "Magical. " : "Non-Magical. ";
    std::int32_t enchantment = Util::int_of_str_off(buf, 96);
    // Zero means there is nothing to say, so the sign format never has to show "+0. " here.
    if (enchantment != 0) {
        out += Util::sprintf("%+d. ", enchantment);
    }
    out += Util::sprintf("Cost: %d.\n", Util::int_of_str_off(buf, 52));
    // Held as a 64-bit value so that adding 48 times an index cannot overflow, however large the
    // offset in the file; a result outside the buffer is then left to the field readers to refuse.
    long long features = Util::int_of_str_off(buf, 106);
    int equipped = Util::short_of_str_off(buf, 112);
    int abilities = Util::short_of_str_off(buf, 104);
    long long ability_base = Util::int_of_str_off(buf, 100);
    // Abilities may share effect blocks, but an item whose abilities name
    // many times the blocks it holds would make the text grow with the square
    // of its size.
    const long long limit = 8 * (static_cast<long long>(buf.size()) / 48);
    long long budget = limit;
    // The one path to effect_line, so equipped effects and ability effects draw on the same
    // budget. The test precedes the decrement: with a limit of 80, eighty calls pass and the next
    // one fails.
    auto line = [&](long long o) {
        if (budget-- == 0) {
            Util::failwith("the item names more than %lld effect blocks", limit);
        }
        effect_line(out, buf, o);
    };
    // Equipped effects take the first blocks of the feature table, from index 0. The heading is
    // left out when there are none.
    if (equipped > 0) {
        out += "Equipped:\n";
        for (int k = 0; k < equipped; ++k) {
            line(features + 48LL * k);
        }
    }
    // This loop needs no budget of its own: j moves on by 56 bytes a step, so a false ability
    // count soon runs past the end of the buffer and the field readers fail.
    for (int j = 0; j < abilities; ++j) {
        long long a = ability_base + 56LL * j;
        // The dice count at 24 is read before the sides at 22 because the text wants them that way
        // round: 1, 8 and a bonus of 2 give "1d8+2". The closing true or false tells whether the
        // byte at 38 is non-zero.
        out += Util::sprintf(
            "Ability:\n  Range: %d\n  Speed: %d\n  To Hit: %d\n  Damage: %dd%d%+d %s\n",
            Util::short_of_str_off(buf, a + 14), Util::short_of_str_off(buf, a + 18),
            Util::short_of_str_off(buf, a + 20), Util::short_of_str_off(buf, a + 24),
            Util::short_of_str_off(buf, a + 22), Util::short_of_str_off(buf, a + 26),
            Util::byte_of_str_off(buf, a + 38) != 0 ? "true" : "false");
        int count = Util::short_of_str_off(buf, a + 30);
        // An index into the feature table shared with the equipped effects, not a byte offset:
        // with first at 3, the second effect (k = 1) lies at features + 192.
        int first = Util::short_of_str_off(buf, a + 32);
        for (int k = 0; k < count; ++k) {
            line(features + 48LL * (first + k));
        }
    }
    return out;
}

}  // namespace Eff_table
