// Replacing the game's KEY on disk and in memory.

#include "foundation/util.h"
#include "resources/key.h"
#include "resources/load.h"

namespace Load {

void save_game_key(Util::backup_writer* w, game& g, Key::key k) {
    g.key_mod = true;
    Key::save_key(*g.paths, w, k, "CHITIN.KEY");
    g.key = std::move(k);
}

}  // namespace Load
