#pragma once
// The script dialect of a game: it decides the layout of objects in BCS text
// and which IDS file each object position names. NONE makes the script writer
// refuse, and on the command line stands for "no style given".

namespace Load {

enum class script_style { BG, IWD1, IWD2, PST, NONE };

}  // namespace Load
