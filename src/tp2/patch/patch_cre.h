#pragma once
// The patches that add and remove spells and items of creature files held in
// memory. ADD_MEMORIZED_SPELL goes through the structured creature value
// (resources/cre.h), which lays the file out again; the others change the
// bytes in place: they read offsets and counts at fixed header positions,
// insert, delete or overwrite fixed-size records and move the header's offsets
// by the record size, assuming the order of sections the creature writer
// uses: header, known spells, memorisation info, memorised spells, effects,
// items, item-slot table.
//
// Header fields (32-bit) by version:
//                            "CRE V1.0"  "CRE V9.0"  "CRE V2.2"
//     known-spells offset       672         776          -
//     known-spells count        676         780          -
//     memorisation-info offset  680         784          -
//     memorisation-info count   684         788          -
//     memorised-spells offset   688         792          -
//     memorised-spells count    692         796          -
//     item-slots offset         696         800        1554
//     items offset              700         804        1558
//     items count               704         808        1562
//     effects offset            708         812          -
// Records: known spell (12): name[8], u16 level, u16 type; memorised spell
// (12): name[8], u32 memorised; memorisation info (16): u16 level, number,
// number after effects, type, u32 first spell, u32 count; item (20): name[8],
// u16 0, u16 charges 1-3, u32 flags. The slot table holds one u16 per slot (an
// index into the items, 0xFFFF when empty), the selected weapon at byte 76.
// Included from patch_cases.h; defined in patch_cre.cpp.

#include <string>
#include <vector>

#include "tp2/patch/patch.h"

namespace Tp {

// Slot numbers shared by every version.
constexpr int cre_slot_shield = 2;
constexpr int cre_slot_weapon1 = 9;     // to WEAPON4 at 12
constexpr int cre_slot_inventory = 21;  // INV1, to INV16 at 36

// The first slot of the list that is empty, or the first slot when none is.
// An empty list fails.
int find_empty_slot(const std::string& contents, long long slots_offset,
                    const std::vector<int>& slots);
// Writes value into the first empty one of the 16 inventory slots from
// inventory_start; nothing when all are taken.
void write_empty_inv_slot(std::string& contents, long long inventory_start, int value);

std::string carry_out(const patch_context&, std::string, const Pat::ADD_KNOWN_SPELL&);
std::string carry_out(const patch_context&, std::string, const Pat::REMOVE_KNOWN_SPELL&);
std::string carry_out(const patch_context&, std::string, const Pat::ADD_MEMORIZED_SPELL&);
std::string carry_out(const patch_context&, std::string, const Pat::REMOVE_MEMORIZED_SPELL&);
std::string carry_out(const patch_context&, std::string, const Pat::ADD_CRE_ITEM&);
std::string carry_out(const patch_context&, std::string, const Pat::REPLACE_CRE_ITEM&);

}  // namespace Tp
