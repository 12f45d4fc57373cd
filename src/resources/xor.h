#pragma once
// Obfuscated text files. Some games ship their 2DA tables and IDS files as
//   FF FF, then every byte of the text XOR a repeating 64-byte key
// where text byte i uses key entry i mod 64. The resource lookup decodes such
// contents so that table and IDS readers only ever see plain text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Xor {

// The games' obfuscation key, entry 0 first.
constexpr std::array<std::uint8_t, 64> key = {
    0x88, 0xa8, 0x8f, 0xba, 0x8a, 0xd3, 0xb9, 0xf5, 0xed, 0xb1, 0xcf, 0xea, 0xaa, 0xe4, 0xb5, 0xfb,
    0xeb, 0x82, 0xf9, 0x90, 0xca, 0xc9, 0xb5, 0xe7, 0xdc, 0x8e, 0xb7, 0xac, 0xee, 0xf7, 0xe0, 0xca,
    0x8e, 0xea, 0xca, 0x80, 0xce, 0xc5, 0xad, 0xb7, 0xc4, 0xd0, 0x84, 0x93, 0xd5, 0xf0, 0xeb, 0xc8,
    0xb4, 0x9d, 0xcc, 0xaf, 0xa5, 0x95, 0xba, 0x99, 0x87, 0xd2, 0x9d, 0xe3, 0x91, 0xba, 0x90, 0xca,
};

// True when the contents are longer than 2 bytes and start with FF FF.
bool is_encrypted(std::string_view contents);

// The decoded text, 2 bytes shorter than the contents; the two leading bytes
// are not tested (callers test with is_encrypted first). Contents of fewer than
// 2 bytes decode to the empty text.
std::string decrypt(std::string_view contents);

}  // namespace Xor
