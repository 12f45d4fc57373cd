#pragma once
// The script dialect of a game: it decides the layout of objects in BCS text.
// The loaded game holds one; the TP2 flag SCRIPT_STYLE and the script-style
// option replace it.

namespace Load {

// NONE makes the script writer refuse.
enum class script_style { BG, IWD1, IWD2, PST, NONE };

}  // namespace Load
