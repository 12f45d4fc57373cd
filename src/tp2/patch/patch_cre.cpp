// The creature patches: known and memorised spells, and items with their
// slots.
#include "tp2/patch/patch_cre.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/regex.h"
#include "foundation/text.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/cre.h"
#include "resources/load.h"
#include "tp2/patch/eval.h"

namespace Tp {

namespace {

// Known and memorised spell records have the same size, so both lists use this. The sizes are
// 64-bit to keep the offset arithmetic out of 32 bits.
constexpr long long spell_size = 12;
constexpr long long info_size = 16;
constexpr long long item_size = 20;
// Slots hold an item's index, or this value for none. The comparisons rely on slot_value reading
// two 0xFF bytes as 65535 and not as -1.
constexpr int empty_slot = 0xFFFF;
// Counted from the start of the slot table, not of the contents. At two bytes a slot it comes
// right after 38 slots.
constexpr long long selected_weapon_at = 76;

// Where a version keeps its header fields; -1 where it has none.
struct cre_header {
    // The tables below fill these members by position, so their order must not change without
    // reordering the numbers.
    long long known_offset = -1, known_count = -1;
    long long info_offset = -1, info_count = -1;
    long long memorised_offset = -1, memorised_count = -1;
    long long slots_offset = -1, items_offset = -1, items_count = -1;
    long long effects_offset = -1;
};

constexpr cre_header v10{672, 676, 680, 684, 688, 692, 696, 700, 704, 708};
// Each position is the V1.0 one plus 104.
constexpr cre_header v90{776, 780, 784, 788, 792, 796, 800, 804, 808, 812};
// Only the slot and item fields are set. The spell patches must not be given this header, as they
// would use -1 as a position; spell_header does not return it.
constexpr cre_header v22{-1, -1, -1, -1, -1, -1, 1554, 1558, 1562, -1};

// Contents shorter than 8 bytes give a shorter text without failing here; it then matches no
// version and ends in the caller's failure.
std::string version_of(const std::string& contents) {
    return contents.substr(0, 8);
}

// The header of a version with spell lists, or the failure message given.
const cre_header& spell_header(const std::string& contents, const char* message) {
    const std::string v = version_of(contents);
    if (v == "CRE V1.0") {
        return v10;
    }
    if (v == "CRE V9.0") {
        return v90;
    }
    // The version is joined directly to the message, so the message has to bring its own closing
    // blank.
    throw Util::Failure(message + v);
}

std::int32_t field(const std::string& contents, long long at) {
    return Util::int32_of_str_off(contents, at);
}
// Used to shift a stored section offset, or a count, when records are added or removed.
void add_to_field(std::string& contents, long long at, long long delta) {
    Util::write_int(contents, at, field(contents, at) + delta);
}

void insert_at(std::string& contents, long long at, const std::string& bytes) {
    // The position often comes from the contents and may be negative or too large, so it is
    // checked while still signed, before the cast.
    Util::check_range(contents.size(), at, 0);
    contents.insert(static_cast<std::size_t>(at), bytes);
}
void delete_at(std::string& contents, long long at, long long size) {
    Util::check_range(contents.size(), at, size);
    contents.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(size));
}

// The names of count records of size bytes from offset, upper-cased.
std::vector<std::string> record_names(const std::string& contents, long long offset,
                                      long long count, long long size) {
    // A negative count would give a negative size to the range check and a huge one to reserve.
    if (count < 0) {
        throw Util::Invalid_argument("index out of bounds");
    }
    // One check covers the whole list, so the reads in the loop stay inside the contents.
    Util::check_range(contents.size(), offset, count * size);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
        names.push_back(Util::uppercase(Util::get_string_of_size(contents, offset + size * i, 8)));
    }
    return names;
}

// The comparison is exact. Names from record_names are upper case, so only an upper-case entry can
// equal one that has letters.
bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Case does not matter. INNATE gives 2 quietly; any other unknown word gives 2 after a warning.
int spell_type(const std::string& text) {
    const std::string t = Util::uppercase(text);
    if (t == "PRIEST") {
        return 0;
    }
    if (t == "WIZARD") {
        return 1;
    }
    if (t != "INNATE") {
        Util::log_and_print(
            "WARNING: ADD_NEW_SPELL: Unknown flag %s.  Defaulting to INNATE for spell type.\n",
            t.c_str());
    }
    return 2;
}

std::int32_t item_flags(const std::string& text) {
    // Only these spellings: the same flags in another order are unknown.
    static const std::pair<const char*, std::int32_t> flags[] = {
        {"NONE", 0},
        {"IDENTIFIED", 1},
        {"UNSTEALABLE", 2},
        {"IDENTIFIED&UNSTEALABLE", 3},
        {"STOLEN", 4},
        {"IDENTIFIED&STOLEN", 5},
        {"UNDROPPABLE", 8},
        {"IDENTIFIED&UNDROPPABLE", 9},
        {"UNSTEALABLE&UNDROPPABLE", 10},
        {"IDENTIFIED&UNSTEALABLE&UNDROPPABLE", 11},
        {"STOLEN&UNDROPPABLE", 12},
        {"IDENTIFIED&STOLEN&UNDROPPABLE", 13},
    };
    // The values are sums of 1 for IDENTIFIED, 2 for UNSTEALABLE, 4 for STOLEN and 8 for
    // UNDROPPABLE, so IDENTIFIED&STOLEN&UNDROPPABLE is 13. No entry joins UNSTEALABLE with STOLEN;
    // such a text falls to the warning and 0.
    const std::string t = Util::uppercase(text);
    for (const auto& [name, value] : flags) {
        if (t == name) {
            return value;
        }
    }
    Util::log_and_print("WARNING: ADD_CRE_ITEM: Unknown flag %s.  Defaulting to NONE for flags.\n",
                        t.c_str());
    return 0;
}

int slot_number(const std::string& word) {
    // A name's position here is its slot number: HELMET is 0, SHIELD 2, WEAPON1 9. Reordering the
    // list would put items in other slots.
    static const char* const names[] = {
        "HELMET",  "ARMOR",   "SHIELD",  "GLOVES",  "LRING",   "RRING",   "AMULET",
        "BELT",    "BOOTS",   "WEAPON1", "WEAPON2", "WEAPON3", "WEAPON4", "QUIVER1",
        "QUIVER2", "QUIVER3", "QUIVER4", "CLOAK",   "QITEM1",  "QITEM2",  "QITEM3",
    };
    const std::string w = Util::uppercase(word);
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
        if (w == names[i]) {
            return i;
        }
    }
    for (int i = 1; i <= 16; ++i) {
        // INV1 is the first inventory slot and INV16 the one 15 further on; the fallback below, 14
        // further on, is INV15.
        if (w == "INV" + std::to_string(i)) {
            return cre_slot_inventory + i - 1;
        }
    }
    Util::log_and_print(
        "WARNING: ADD_CRE_ITEM: Unknown slot %s.  Default to INV15 for placement.\n", w.c_str());
    return cre_slot_inventory + 14;
}

// The slot text with its groups expanded, as the words are split from it.
std::string expand_slot_groups(const std::string& slots) {
    static const std::pair<const char*, const char*> groups[] = {
        {"[ \t]QITEM[ \t]", " QITEM1 QITEM2 QITEM3 "},
        {"[ \t]QUIVER[ \t]", " QUIVER1 QUIVER2 QUIVER3 "},
        {"[ \t]RING[ \t]", " LRING RRING "},
        {"[ \t]INV[ \t]",
         " INV1 INV2 INV3 INV4 INV5 INV6 INV7 INV8 INV9 INV10 INV11 INV12 INV13 INV14 INV15 "
         "INV16 "},
    };
    // The added blanks let a group at either end of the text match, since each pattern wants a
    // blank on both sides. That blank also keeps INV from matching inside INV3.
    std::string text = " " + slots + " ";
    for (const auto& [pattern, replacement] : groups) {
        // The replacements begin and end with a blank, so neighbouring words stay apart and a
        // following group can still match: " RING " becomes " LRING RRING ". The names put in are
        // not group words themselves.
        text = Regex::global_replace(Regex::regexp_case_fold(pattern), replacement, text);
    }
    return text;
}

std::vector<int> slot_list(const std::string& expanded) {
    std::vector<int> slots;
    // The order of the words is kept, because find_empty_slot prefers earlier slots and falls back
    // on the first.
    for (const std::string& w : Regex::split(Util::blanks_regexp(), expanded)) {
        slots.push_back(slot_number(w));
    }
    return slots;
}

bool is_weapon_slot(int slot) {
    return slot >= cre_slot_weapon1 && slot < cre_slot_weapon1 + 4;
}

// The item record and the slot list of ADD_CRE_ITEM and REPLACE_CRE_ITEM.
struct prepared_item {
    std::string name;      // substituted
    std::string expanded;  // the slot text with its groups expanded
    std::string record;
    std::vector<int> slots;
};

// Builds the 20 byte record from zeros: name at 0, the three charges at 10, 12 and 14, flags at
// 16. The name and expanded slots are kept too, because REPLACE_CRE_ITEM passes them on when it
// has to add.
prepared_item prepare_item(const patch_context& ctx, const cre_item& item) {
    prepared_item p;
    p.name = ctx.vars().get_string(item.item);
    p.record.assign(item_size, '\0');
    Util::write_resref(p.record, 0, p.name);
    Util::write_short(p.record, 10, eval_pe(ctx, item.charges1));
    Util::write_short(p.record, 12, eval_pe(ctx, item.charges2));
    Util::write_short(p.record, 14, eval_pe(ctx, item.charges3));
    Util::write_int32(p.record, 16, item_flags(item.flags));
    p.expanded = expand_slot_groups(item.slots);
    p.slots = slot_list(p.expanded);
    return p;
}

// Items are added to every version; V2.2 keeps its item fields elsewhere.
const cre_header& item_header(const std::string& contents) {
    // V2.2 must be caught first, since spell_header rejects it; every other version is settled
    // there.
    const std::string v = version_of(contents);
    if (v == "CRE V2.2") {
        return v22;
    }
    return spell_header(contents, "ERROR: ADD_CRE_ITEM: Unknown cre version: ");
}

int slot_value(const std::string& contents, long long table, int slot) {
    // Each slot takes two bytes, so slot 9 lies 18 bytes into the table. The table may also be the
    // start of the inventory, with slots then counted from there.
    return Util::short_of_str_off(contents, table + 2LL * slot);
}
void set_slot(std::string& contents, long long table, int slot, int value) {
    Util::write_short(contents, table + 2LL * slot, value);
}

}  // namespace

// Returns the first listed slot that is empty, or the first listed one when all are taken, so the
// caller must still deal with an item found there. For {10, 9} with only 9 free it gives 9; with
// both taken, 10.
int find_empty_slot(const std::string& contents, long long slots_offset,
                    const std::vector<int>& slots) {
    // Without this check, front() below would be called on an empty list.
    if (slots.empty()) {
        throw Util::Failure("ERROR: ADD_CRE_ITEM: no slot given");
    }
    for (int s : slots) {
        if (slot_value(contents, slots_offset, s) == empty_slot) {
            return s;
        }
    }
    return slots.front();
}

// Puts value in the first free slot of the 16 from inventory_start. If none is free, nothing is
// written.
void write_empty_inv_slot(std::string& contents, long long inventory_start, int value) {
    for (int i = 0; i < 16; ++i) {
        if (slot_value(contents, inventory_start, i) == empty_slot) {
            set_slot(contents, inventory_start, i, value);
            return;
        }
    }
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::ADD_KNOWN_SPELL& p) {
    std::string record(spell_size, '\0');
    Util::write_resref(record, 0, ctx.vars().get_string(p.spell));
    Util::write_short(record, 8, eval_pe(ctx, p.level));
    Util::write_short(record, 10, spell_type(p.spell_type));
    // The header is a constant table, not a view into the contents, so the reference stays valid
    // while the contents are edited.
    const cre_header& h = spell_header(contents, "ERROR: ADD_NEW_SPELL: Unknown cre version ");
    const long long at = field(contents, h.known_offset);
    // The record goes in at the front of the known list, so that list keeps its offset while the
    // five sections here, taken to lie after it, move up by 12 bytes.
    for (long long f :
         {h.info_offset, h.memorised_offset, h.slots_offset, h.items_offset, h.effects_offset}) {
        add_to_field(contents, f, spell_size);
    }
    add_to_field(contents, h.known_count, 1);
    insert_at(contents, at, record);
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::REMOVE_KNOWN_SPELL& p) {
    std::vector<std::string> names;
    for (const std::string& s : p.spells) {
        names.push_back(ctx.vars().get_string(s));
    }
    const cre_header& h = spell_header(contents, "ERROR: REMOVE_KNOWN_SPELL: Unknown cre version ");
    const long long k = field(contents, h.known_offset);
    // The names are read once, before any deletion, so i counts the records as they stood at the
    // start.
    const std::vector<std::string> known =
        record_names(contents, k, field(contents, h.known_count), spell_size);
    long long removed = 0;
    for (long long i = 0; i < static_cast<long long>(known.size()); ++i) {
        if (!listed(names, known[static_cast<std::size_t>(i)])) {
            continue;
        }
        for (long long f : {h.info_offset, h.memorised_offset, h.slots_offset, h.items_offset,
                            h.effects_offset}) {
            add_to_field(contents, f, -spell_size);
        }
        add_to_field(contents, h.known_count, -1);
        // Earlier deletions have moved the later records down. When records 0 and 2 are removed,
        // the second deletion happens at index 2 - 1 = 1.
        delete_at(contents, k + spell_size * (i - removed), spell_size);
        ++removed;
    }
    return contents;
}

// The spell goes first in every memorisation record of its level and type.
// Those that now hold more spells than they can memorise are given room for
// them, so the creature keeps every spell it had memorised.
std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::ADD_MEMORIZED_SPELL& p) {
    // Works on a parsed creature and writes it out again, instead of moving bytes and header
    // fields by hand as the other spell patches do. This happens even if no record matches.
    Cre::cre c = Cre::cre_of_string(contents);
    const std::int32_t level = eval_pe(ctx, p.level);
    const int type = spell_type(p.spell_type);
    for (Cre::memorization_record& r : c.memorization_info) {
        if (r.level != level || r.type != type) {
            continue;
        }
        r.spells.insert(r.spells.begin(), Cre::memorised_spell{p.spell, true});
        const int held = static_cast<int>(r.spells.size());
        // The limits only rise: a record with room for 3 that held 3 now holds 4 and gets 4, while
        // one with room for 5 keeps 5.
        r.number = std::max(r.number, held);
        r.number_after_effects = std::max(r.number_after_effects, held);
    }
    return Cre::string_of_cre(c);
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::REMOVE_MEMORIZED_SPELL& p) {
    const bool debug = ctx.game.flags->debug_vexil;
    std::vector<std::string> names;
    for (const std::string& s : p.spells) {
        if (debug) {
            Util::log_and_print("Trying to remove %s\n", s.c_str());
        }
        // Upper-cased to match the names that record_names returns.
        names.push_back(Util::uppercase(ctx.vars().get_string(s)));
        if (debug) {
            Util::log_and_print("Trying to remove %s\n", names.back().c_str());
        }
    }
    const cre_header& h = spell_header(contents, "ERROR: REMOVE_KNOWN_SPELL: Unknown cre version ");
    const long long m = field(contents, h.memorised_offset);
    const std::vector<std::string> memorised =
        record_names(contents, m, field(contents, h.memorised_count), spell_size);
    long long removed = 0;
    for (long long i = 0; i < static_cast<long long>(memorised.size()); ++i) {
        const std::string& name = memorised[static_cast<std::size_t>(i)];
        if (debug) {
            Util::log_and_print("I'm doing %s\n", name.c_str());
        }
        if (!listed(names, name)) {
            continue;
        }
        // Only sections after the memorised list move down. The list keeps its own offset, and so
        // does the memorisation info, which is read again below and so must lie ahead of the list.
        for (long long f : {h.slots_offset, h.items_offset, h.effects_offset}) {
            add_to_field(contents, f, -spell_size);
        }
        add_to_field(contents, h.memorised_count, -1);
        // The record's index in the list as it is now, after earlier removals. The info records
        // are kept up to date in each round, so their indexes can be compared with it.
        const long long index = i - removed;
        delete_at(contents, m + spell_size * index, spell_size);
        const long long info = field(contents, h.info_offset);
        const long long records = field(contents, h.info_count);
        for (long long j = 0; j < records; ++j) {
            const long long at = info + info_size * j;
            const long long first = Util::int32_of_str_off(contents, at + 8);
            const long long count = Util::int32_of_str_off(contents, at + 12);
            // Each info record names a run of spells by first index and count. With runs (0, 2)
            // and (2, 3), removing index 1 shortens the first to (0, 1) and shifts the second to
            // (1, 3). A run that ends before the index is left alone.
            if (first > index) {
                Util::write_int(contents, at + 8, first - 1);
            } else if (first + count > index) {
                Util::write_int(contents, at + 12, count - 1);
            }
        }
        ++removed;
    }
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::ADD_CRE_ITEM& p) {
    const prepared_item item = prepare_item(ctx, p.item);
    const cre_header& h = item_header(contents);
    const long long slots = field(contents, h.slots_offset);
    const long long items = field(contents, h.items_offset);
    // Read before the field is raised: the old count is also the index the new item will have.
    const long long count = field(contents, h.items_count);
    // Only the stored offset moves here. The record is inserted at the very end, so until then the
    // slot table is still at slots, and the edits below use that old position.
    Util::write_int(contents, h.slots_offset, slots + item_size);
    Util::write_int(contents, h.items_count, count + 1);
    const int chosen = find_empty_slot(contents, slots, item.slots);
    const long long inventory = slots + 2LL * cre_slot_inventory;
    if (p.item.equip && !p.item.not_two_handed) {
        // The shield must be copied to the inventory before its slot is cleared. If the slot was
        // already empty, this writes the empty value over an empty slot and changes nothing.
        write_empty_inv_slot(contents, inventory, slot_value(contents, slots, cre_slot_shield));
        set_slot(contents, slots, cre_slot_shield, empty_slot);
    }
    // Read only now because the shield may have just landed in the chosen slot. If INV1 was chosen
    // and took the shield, the shield moves on to the next free inventory slot and INV1 goes to
    // the new item.
    const int held = slot_value(contents, slots, chosen);
    if (held != empty_slot) {
        write_empty_inv_slot(contents, inventory, held);
    }
    set_slot(contents, slots, chosen, static_cast<int>(count));
    if (p.item.equip && is_weapon_slot(chosen)) {
        // Stored relative to the first weapon slot, from 0 to 3, so WEAPON3 gives 2.
        Util::write_short(contents, slots + selected_weapon_at, chosen - cre_slot_weapon1);
    }
    // Added after the last item, so the indexes already held in the slots stay right. This must
    // stay the last step, as it shifts the slot table.
    insert_at(contents, items + item_size * count, item.record);
    return contents;
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::REPLACE_CRE_ITEM& p) {
    const prepared_item item = prepare_item(ctx, p.item);
    // V2.2 is refused here, although ADD_CRE_ITEM accepts it.
    const cre_header& h = spell_header(contents, "ERROR: ADD_CRE_ITEM: Unknown cre version: ");
    const long long slots = field(contents, h.slots_offset);
    const long long items = field(contents, h.items_offset);
    // Only the first occupied slot in the list is handled; the return inside the loop ends the
    // patch there.
    for (int s : item.slots) {
        const int v = slot_value(contents, slots, s);
        if (v == empty_slot) {
            continue;
        }
        // The slot's index leads to the record: index 3 lies 60 bytes into the items. It comes
        // from the contents, so the range is checked before the copy.
        const long long at = items + item_size * v;
        Util::check_range(contents.size(), at, item_size);
        // The record is overwritten in place at equal size, so the slot's index, the item count
        // and the header offsets need no change.
        std::copy(item.record.begin(), item.record.end(),
                  contents.begin() + static_cast<std::ptrdiff_t>(at));
        if (p.item.equip && !p.item.not_two_handed) {
            set_slot(contents, slots, cre_slot_shield, empty_slot);
        }
        if (p.item.equip && is_weapon_slot(s)) {
            Util::write_short(contents, slots + selected_weapon_at, s - cre_slot_weapon1);
        }
        return contents;
    }
    // Nothing to replace: the item is added instead.
    cre_item added = p.item;
    added.item = item.name;
    added.slots = item.expanded;
    // The added item is prepared afresh, so its charges are evaluated again and an unknown flag or
    // slot is warned about twice. An empty slot list also comes here and fails in find_empty_slot.
    return ctx.process_patch2(std::move(contents), Pat::ADD_CRE_ITEM{std::move(added)});
}

}  // namespace Tp
