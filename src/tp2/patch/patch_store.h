#pragma once
// The patches that change other game formats than the one being patched, or
// files of their own: ADD_STORE_ITEM on a store, ADD_MAP_NOTE on an area, and
// PATCH_GAM, which enters the creature being patched into every saved game and
// into the starting game. They work on the bytes and move header offsets by
// fixed amounts; a header field or record outside the contents fails with the
// field readers' Invalid_argument("index out of bounds").
//
// Store (STOR), 32-bit fields of the header used here (the version is not
// tested):
//   44 offset of the bought item types   52 offset of the items for sale
//   56 count of the items for sale       76 offset of the drinks
//  112 offset of the cures
// An item for sale is 28 bytes: name[8] (NUL-padded), u16 value at 8, u16
// charges 1-3 at 10, 12, 14, u32 flags at 16, u32 stock at 20, u32 unlimited
// supply at 24 (1 unlimited, 0 limited).
//
// Area (ARE): the version is the first 8 bytes; "AREAV1.0" holds the map-note
// offset and count at 196 and 200, "AREAV9.1" at 212 and 216. A note is 52
// bytes: u16 x at 0, u16 y at 2, u32 string index at 4, byte 8 = 1, byte 10 =
// the colour, the rest 0. Notes are taken to be the last section of the file.
//
// Saved game (GAM), version "GAMEV1.1"; 32-bit header fields used:
//   32 party-members offset   40 party-inventory offset
//   48 non-party offset       52 non-party count
//   56 globals offset         80 journal offset
// A non-party record is 352 bytes: u16 at 2, u32 offset of its embedded
// creature data at 4, u32 length of that data at 8, creature name[8] at 12,
// area name[8] at 24, u16 x at 32, u16 y at 34; bytes 140-147 and 180-185 are
// 255 in the records entered into the starting game.

#include <optional>
#include <string>

#include "tp2/patch/patch.h"

namespace Tp {

std::string carry_out(const patch_context&, std::string, const Pat::ADD_STORE_ITEM&);
std::string carry_out(const patch_context&, std::string, const Pat::ADD_MAP_NOTE&);
std::string carry_out(const patch_context&, std::string, const Pat::PATCH_GAM&);

// The numbers behind the words of these patches (the text upper-cased first);
// an unknown word prints its warning and gives 0.
int store_item_flags(const std::string& text);
int store_supply(const std::optional<std::string>& text);
int map_note_colour(const std::string& text);

// The places PATCH_GAM writes, relative to the current folder (the game
// folder): the folders whose sub-folders hold saved games, in the order they
// are patched, and the starting game written for new games.
inline constexpr const char* save_folders[] = {"save", "mpsave"};
inline constexpr const char* starting_game_path = "override/baldur.gam";

}  // namespace Tp
