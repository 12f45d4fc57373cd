#pragma once
// With --debug-presence, the script writer tests the strings of every trigger
// and action it writes: for the numbers whose strings name a game resource
// (an item, a creature, an area ...), the resource must exist in the game, and
// a missing one is reported as a possible error. The checks only print.

#include <cstdint>
#include <string>

#include "resources/script_style.h"
#include "scripts/bcs_options.h"

namespace Load {
struct game;
}

namespace Bcs {

// One string of a trigger; slot 1 is str1, 2 is str2. Nothing unless
// options.debug_presence.
void check_file_presence_trigger(const presence_options& options, const std::string& text,
                                 Load::script_style style, std::int32_t number, Load::game& game,
                                 int slot);
// One string of an action.
void check_file_presence_action(const presence_options& options, const std::string& text,
                                Load::script_style style, std::int32_t number, Load::game& game,
                                int slot);

}  // namespace Bcs
