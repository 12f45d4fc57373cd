/*
 * Turns the bytes of a creature file into a structured value and lays such a value out as a file
 * again. The reader finds each list through offsets and counts near the header's end, while the
 * writer computes fresh ones from the list sizes, so those left in the stored header have no
 * effect on the output. Two structures change shape on the way: the shared array of memorised
 * spells is divided among the memorization records, and the slot table is inverted into a list of
 * slots per item. The writer undoes both. Reader and writer share the record sizes and field
 * distances, so a change to one of these constants affects both directions.
 */
#include "resources/cre.h"

#include "foundation/failure.h"
#include "foundation/fields.h"

namespace Cre {

namespace {

// Sizes in bytes. The reader steps through the lists by them and the writer derives its offsets
// from them, so they must equal what the writer really appends for one record.
constexpr long long known_spell_size = 12;
constexpr long long memorization_info_size = 16;
constexpr long long memorised_spell_size = 12;
constexpr long long effect_size = 264;
constexpr long long item_size = 20;
constexpr long long slot_table_size = 80;
constexpr int slot_values = 40;
constexpr int empty_slots = 38;  // slots 38 and 39 hold the weapon selection
// These are the byte positions of slots 38 and 39 in a table of 16-bit values: 2 * 38 = 76 and 2 *
// 39 = 78.
constexpr long long selected_weapon_at = 76;
constexpr long long selected_ability_at = 78;

long long header_size(std::string_view contents) {
    // Taking 8 bytes of a shorter input gives just what is there, which matches no signature and
    // ends in the last failure. A match says nothing about the rest of the header being present,
    // so both callers check the length themselves.
    std::string_view signature = contents.substr(0, 8);
    if (signature == "CRE V1.0") {
        return 724;
    }
    if (signature == "CRE V1.2") {
        return 888;
    }
    if (signature == "CRE V9.0") {
        return 828;
    }
    if (signature == "CRE V2.2") {
        throw Util::Failure("unsupported CRE version: 2.2");
    }
    throw Util::Failure("not a vaild CRE file");
}

// The header fields, at these distances before the header's end.
enum field : long long {
    // Counting back from the end lets one set of numbers serve all header sizes. The known-spells
    // offset is at 724 - 52 = 672 in V1.0 and at 888 - 52 = 836 in V1.2.
    known_spells_offset = 52,
    known_spells_count = 48,
    memorization_info_offset = 44,
    memorization_info_count = 40,
    memorised_spells_offset = 36,
    memorised_spells_count = 32,
    item_slots_offset = 28,
    items_offset = 24,
    items_count = 20,
    effects_offset = 16,
    effects_count = 12,
};

// Offsets and counts are unsigned 32-bit, so none is negative and their sums and
// products below stay far inside 64 bits.
long long read_field(std::string_view contents, long long header, field f) {
    return static_cast<std::uint32_t>(Util::int_of_str_off(contents, header - f));
}

// A list of count records must lie inside the contents before anything is
// allocated for it.
void check_list(std::string_view contents, long long off, long long count, long long record) {
    Util::check_range(contents.size(), off, count * record);
}

std::string name_at(std::string_view contents, long long off) {
    Util::check_range(contents.size(), off, 8);
    return std::string(contents.substr(static_cast<std::size_t>(off), 8));
}

}  // namespace

cre cre_of_string(std::string_view contents) {
    const long long h = header_size(contents);
    Util::check_range(contents.size(), 0, h);
    cre c;
    // The copy includes the old offsets and counts. Comparing two cre values compares these bytes
    // too, so equal lists laid out differently in their files still compare unequal.
    c.header = std::string(contents.substr(0, static_cast<std::size_t>(h)));

    const long long known_off = read_field(contents, h, known_spells_offset);
    const long long known_n = read_field(contents, h, known_spells_count);
    // Has to precede the reserve: the count comes from the file, and a huge one would otherwise
    // ask for memory before any record was read.
    check_list(contents, known_off, known_n, known_spell_size);
    c.known_spells.reserve(static_cast<std::size_t>(known_n));
    for (long long i = 0; i < known_n; ++i) {
        long long at = known_off + known_spell_size * i;
        c.known_spells.push_back({name_at(contents, at), Util::short_of_str_off(contents, at + 8),
                                  Util::short_of_str_off(contents, at + 10)});
    }

    // One running index over the memorised spells serves every record in turn:
    // a record takes the spells from there up to its own first index + count.
    const long long info_off = read_field(contents, h, memorization_info_offset);
    const long long info_n = read_field(contents, h, memorization_info_count);
    const long long spells_off = read_field(contents, h, memorised_spells_offset);
    check_list(contents, info_off, info_n, memorization_info_size);
    c.memorization_info.reserve(static_cast<std::size_t>(info_n));
    // With records of (first 0, count 2) and (first 2, count 3) the ends are 2 and 5, so they take
    // spells 0-1 and 2-4. A gap goes to the record after it: at r = 2, a record of (first 4, count
    // 1) takes spells 2, 3 and 4.
    long long r = 0;
    for (long long i = 0; i < info_n; ++i) {
        long long at = info_off + memorization_info_size * i;
        memorization_record info;
        info.level = Util::short_of_str_off(contents, at);
        info.number = Util::short_of_str_off(contents, at + 2);
        info.number_after_effects = Util::short_of_str_off(contents, at + 4);
        info.type = Util::short_of_str_off(contents, at + 6);
        long long end = static_cast<std::uint32_t>(Util::int_of_str_off(contents, at + 8)) +
                        static_cast<long long>(
                            static_cast<std::uint32_t>(Util::int_of_str_off(contents, at + 12)));
        // A record that ends at or before the running index gets no spells. The test also keeps a
        // negative difference away from the range check and the reserve.
        if (end > r) {
            check_list(contents, spells_off + memorised_spell_size * r, end - r,
                       memorised_spell_size);
            info.spells.reserve(static_cast<std::size_t>(end - r));
        }
        for (; r < end; ++r) {
            long long s = spells_off + memorised_spell_size * r;
            // Any nonzero value is read as memorised, and the writer puts back 1, so other nonzero
            // values do not survive a round trip.
            info.spells.push_back(
                {name_at(contents, s), Util::int_of_str_off(contents, s + 8) != 0});
        }
        c.memorization_info.push_back(std::move(info));
    }

    const long long effects_off = read_field(contents, h, effects_offset);
    const long long effects_n = read_field(contents, h, effects_count);
    check_list(contents, effects_off, effects_n, effect_size);
    c.effects.reserve(static_cast<std::size_t>(effects_n));
    for (long long i = 0; i < effects_n; ++i) {
        // emplace_back is needed here because a std::string is constructed from a string_view only
        // explicitly.
        c.effects.emplace_back(
            contents.substr(static_cast<std::size_t>(effects_off + effect_size * i),
                            static_cast<std::size_t>(effect_size)));
    }

    const long long items_off = read_field(contents, h, items_offset);
    const long long items_n = read_field(contents, h, items_count);
    const long long slots_off = read_field(contents, h, item_slots_offset);
    check_list(contents, items_off, items_n, item_size);
    int slots[slot_values] = {};
    // The table is loaded only to find which slots name an item, so without items it stays zeroed
    // and the loop that scans it does not run.
    if (items_n > 0) {
        Util::check_range(contents.size(), slots_off, slot_table_size);
        for (int s = 0; s < slot_values; ++s) {
            slots[s] = Util::short_of_str_off(contents, slots_off + 2 * s);
        }
    }
    c.items.reserve(static_cast<std::size_t>(items_n));
    for (long long i = 0; i < items_n; ++i) {
        long long at = items_off + item_size * i;
        item it;
        it.name = name_at(contents, at);
        // The four values fill bytes 8 to 15 of the record, between the name and the flags at 16.
        for (int v = 0; v < 4; ++v) {
            it.values[std::size_t(v)] = Util::short_of_str_off(contents, at + 8 + 2 * v);
        }
        it.flags = Util::int_of_str_off(contents, at + 16);
        // The scan covers the selection values too, so the item whose index is
        // the selected weapon lists slot 38.
        for (int s = slot_values - 1; s >= 0; --s) {
            if (slots[s] == i) {
                it.slots.push_back(s);
            }
        }
        c.items.push_back(std::move(it));
    }
    c.selected_weapon = Util::short_of_str_off(contents, slots_off + selected_weapon_at);
    c.selected_ability = Util::short_of_str_off(contents, slots_off + selected_ability_at);
    return c;
}

std::string string_of_cre(const cre& c) {
    const long long h = header_size(c.header);
    // The signature alone fixes h, so a header that was shortened is refused here. One that is
    // longer is cut to h when it is copied to the output.
    Util::check_range(c.header.size(), 0, h);

    long long spells_n = 0;
    for (const memorization_record& info : c.memorization_info) {
        spells_n += static_cast<long long>(info.spells.size());
    }
    const auto known_n = static_cast<long long>(c.known_spells.size());
    const auto info_n = static_cast<long long>(c.memorization_info.size());
    const auto effects_n = static_cast<long long>(c.effects.size());
    const auto items_n = static_cast<long long>(c.items.size());
    // Each list starts where the one before it ends. A V1.0 creature with 2 known spells, 1
    // record, 3 memorised spells, no effects and 1 item gets the offsets 724, 748, 764, 800, 800
    // and 820, and a file of 900 bytes. An empty list still gets an offset, here the same as its
    // successor's.
    const long long known_off = h;
    const long long info_off = known_off + known_spell_size * known_n;
    const long long spells_off = info_off + memorization_info_size * info_n;
    const long long effects_off = spells_off + memorised_spell_size * spells_n;
    const long long items_off = effects_off + effect_size * effects_n;
    const long long slots_off = items_off + item_size * items_n;

    std::string out = c.header.substr(0, static_cast<std::size_t>(h));
    out.reserve(static_cast<std::size_t>(slots_off + slot_table_size));
    for (const known_spell& k : c.known_spells) {
        out += Util::str_to_exact_size(k.name, 8);
        out += Util::str_of_short(k.level);
        out += Util::str_of_short(k.type);
    }
    // Spells are gathered apart because all records come before the first spell in the file, while
    // one pass over the records produces both.
    std::string spells;
    long long first = 0;
    for (const memorization_record& info : c.memorization_info) {
        out += Util::str_of_short(info.level);
        out += Util::str_of_short(info.number);
        out += Util::str_of_short(info.number_after_effects);
        out += Util::str_of_short(info.type);
        // The first index is the number of spells in earlier records: two records with 2 and 3
        // spells get 0 and 2. A record without spells still stores the running value, with count
        // 0.
        out += Util::str_of_int(first);
        out += Util::str_of_int(static_cast<long long>(info.spells.size()));
        for (const memorised_spell& s : info.spells) {
            spells += Util::str_to_exact_size(s.name, 8);
            spells += Util::str_of_int(s.memorised ? 1 : 0);
        }
        first += static_cast<long long>(info.spells.size());
    }
    out += spells;
    // Every block takes exactly its record's room, or the offsets after it
    // would be wrong.
    for (const std::string& e : c.effects) {
        out += Util::str_to_exact_size(e, static_cast<std::size_t>(effect_size));
    }
    std::string table(static_cast<std::size_t>(slot_table_size), '\0');
    // Marks the item slots as empty before the items claim theirs. The last two values are left
    // out because they are set after the loop.
    for (int s = 0; s < empty_slots; ++s) {
        Util::write_short(table, 2 * s, 0xFFFF);
    }
    for (long long i = 0; i < items_n; ++i) {
        const item& it = c.items[static_cast<std::size_t>(i)];
        out += Util::str_to_exact_size(it.name, 8);
        for (int v : it.values) {
            out += Util::str_of_short(v);
        }
        out += Util::str_of_int32(it.flags);
        // If two items list the same slot, the later one in the vector keeps it.
        for (int s : it.slots) {
            Util::write_short(table, 2LL * s, i);
        }
    }
    // Written after the items on purpose: an item read from the selected weapon lists slot 38, and
    // this replaces whatever such an entry wrote. To change the selection, set selected_weapon;
    // editing an item's slots does not do it.
    Util::write_short(table, selected_weapon_at, c.selected_weapon);
    Util::write_short(table, selected_ability_at, c.selected_ability);
    out += table;

    // The output begins with the header, so positions in the header are positions in out. All
    // eleven fields are overwritten in place, which leaves the length and the offsets computed
    // above unchanged.
    Util::write_int(out, h - known_spells_offset, known_off);
    Util::write_int(out, h - known_spells_count, known_n);
    Util::write_int(out, h - memorization_info_offset, info_off);
    Util::write_int(out, h - memorization_info_count, info_n);
    Util::write_int(out, h - memorised_spells_offset, spells_off);
    Util::write_int(out, h - memorised_spells_count, spells_n);
    Util::write_int(out, h - item_slots_offset, slots_off);
    Util::write_int(out, h - items_offset, items_off);
    Util::write_int(out, h - items_count, items_n);
    Util::write_int(out, h - effects_offset, effects_off);
    Util::write_int(out, h - effects_count, effects_n);
    return out;
}

}  // namespace Cre
