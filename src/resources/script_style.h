#pragma once
// The script dialect of a game: it decides the layout of objects in BCS text
// and which IDS file each object position names. NONE makes the script writer
// refuse, and on the command line stands for "no style given".

#include <optional>
#include <string>

#include "foundation/util.h"

namespace Load {

enum class script_style { BG, IWD1, IWD2, PST, NONE };

// The style a name gives, in any letter case (BG, BG1, BG2, IWD, IWD1, IWD2,
// PST); nothing for any other name.
inline std::optional<script_style> script_style_named(const std::string& name) {
    const std::string n = Util::uppercase(name);
    if (n == "BG" || n == "BG1" || n == "BG2") {
        return script_style::BG;
    }
    if (n == "IWD" || n == "IWD1") {
        return script_style::IWD1;
    }
    if (n == "IWD2") {
        return script_style::IWD2;
    }
    if (n == "PST") {
        return script_style::PST;
    }
    return std::nullopt;
}

// The style's own name ("BG", "IWD1", "IWD2", "PST"); none_name for NONE.
inline const char* script_style_name(script_style s, const char* none_name = "NONE") {
    switch (s) {
        case script_style::BG:
            return "BG";
        case script_style::IWD1:
            return "IWD1";
        case script_style::IWD2:
            return "IWD2";
        case script_style::PST:
            return "PST";
        case script_style::NONE:
            break;
    }
    return none_name;
}

}  // namespace Load
