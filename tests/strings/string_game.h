#pragma once
// A game of count strings "<prefix>0", "<prefix>1", ... without a female table,
// its text search made, for tests of string resolution.

#include <string>

#include "resources/load.h"

namespace Support {

inline Load::game string_game(int count, const std::string& prefix) {
    Load::game g;
    for (int i = 0; i < count; ++i) {
        Tlk::tlk_entry e;
        e.text = prefix + std::to_string(i);
        g.dialog.push_back(e);
    }
    Load::create_dialog_search(g);
    return g;
}

}  // namespace Support
