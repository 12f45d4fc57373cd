#pragma once
// Effect names by opcode, and the text description of an item that a patch can
// put into a variable.
//
// A feature block is 48 bytes; the fields read here are:
//   0 opcode (16 bits)   2 target (byte, 1 = self)   4 parameter 1   8 parameter 2
//   12 timing mode (byte)   18, 19 probabilities 1 and 2 (bytes)
//   20 resource name (8, NUL-padded)   28 number of dice   32 dice sides
//   36 saving-throw type (0 = none)   40 saving-throw bonus
// An item ("ITM V1  ") keeps its flags at 24, price at 52, enchantment at 96,
// ability offset at 100, ability count (16 bits) at 104, feature-block offset at
// 106 and equipped-effect count (16 bits) at 112. An ability is 56 bytes: range
// at 14, speed at 18, to-hit at 20, dice sides at 22, number of dice at 24,
// damage bonus at 26 (all 16 bits), effect count at 30 and first effect at 32
// (16 bits), flags at 38.

#include <string>
#include <string_view>

namespace Eff_table {

constexpr int opcode_count = 320;

// The name of an opcode; Failure("nth") above the table,
// Invalid_argument("List.nth") below zero.
std::string name_of_opcode(long long n);

// The description of an item's contents: magic, enchantment, cost, then its
// equipped effects and each ability with its effects, one line per effect. The
// signature is not checked; a field outside the contents fails with the field
// readers' failure, an opcode outside the table with name_of_opcode's.
std::string describe_itm(std::string_view contents);

}  // namespace Eff_table
