#pragma once
// Creature files as a structured value, so that spells and items can be added
// and removed without shifting every later offset by hand: the writer lays the
// lists out again and rewrites all offsets and counts.
//
// Concretely, a creature file is a header of H bytes chosen by its first 8
// bytes ("CRE V1.0": 724, "CRE V1.2": 888, "CRE V9.0": 828), whose eleven 32-bit
// fields from H - 52 reach the lists:
//     H-52 known-spells offset      H-48 known-spells count
//     H-44 memorisation-info offset H-40 memorisation-info count
//     H-36 memorised-spells offset  H-32 memorised-spells count
//     H-28 item-slots offset
//     H-24 items offset             H-20 items count
//     H-16 effects offset           H-12 effects count
// and the records, little-endian:
//     known spell (12)        name[8], u16 level, u16 type
//     memorisation info (16)  u16 level, u16 number, u16 number after effects,
//                             u16 type, u32 first memorised spell, u32 count
//     memorised spell (12)    name[8], u32 memorised (nonzero = memorised)
//     effect (264)            kept as raw bytes
//     item (20)               name[8], four u16 at 8, 10, 12, 14, u32 flags
//     item slots (80)         40 u16: slots 0-37 an item index or 0xFFFF, the
//                             selected weapon at 76, its ability at 78
// Every other header byte is carried through unchanged. The writer puts the
// lists in this order: header, known spells, memorisation info, memorised
// spells, effects, items, item slots; anything after the slot table is dropped.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Cre {

// Names are the raw 8 bytes, trailing NULs included; written filled up with
// NULs or cut to 8.
struct known_spell {
    std::string name;
    int level = 0;
    int type = 0;
    bool operator==(const known_spell&) const = default;
};

struct memorised_spell {
    std::string name;
    bool memorised = false;
    bool operator==(const memorised_spell&) const = default;
};

struct memorization_record {
    int level = 0;
    int number = 0;
    int number_after_effects = 0;
    int type = 0;
    std::vector<memorised_spell> spells;  // in file order
    bool operator==(const memorization_record&) const = default;
};

struct item {
    std::string name;
    std::array<int, 4> values{};  // the 16-bit values at 8 (unused by patches), 10, 12, 14
                                  // (charges 1 to 3)
    std::int32_t flags = 0;
    std::vector<int> slots;  // the slots holding this item's index, highest first
    bool operator==(const item&) const = default;
};

struct cre {
    std::string header;  // the first H bytes
    std::vector<known_spell> known_spells;
    std::vector<memorization_record> memorization_info;
    std::vector<std::string> effects;  // raw 264-byte blocks
    std::vector<item> items;
    int selected_weapon = 0;
    int selected_ability = 0;
    bool operator==(const cre&) const = default;
};

// Fails with "not a vaild CRE file" or "unsupported CRE version: 2.2" for
// other signatures, and with Invalid_argument("index out of bounds") when a list
// or the header leaves the contents.
cre cre_of_string(std::string_view contents);

// The file for c, laid out afresh. The header's signature decides its size as
// above; a slot outside 0-39 is Invalid_argument("index out of bounds").
std::string string_of_cre(const cre& c);

}  // namespace Cre
