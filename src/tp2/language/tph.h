#pragma once
// TP2 files the program carries in its own data rather than on disk. Each is
// put among the game folder's in-memory files when the run starts, so an
// include of its name finds it there before looking on disk. PRETTY_PRINT_2DA
// includes the one there is, "qj#pretty_print.tpp", which realigns the
// columns of a 2DA table.

#include <string>
#include <utility>
#include <vector>

namespace Case_ins {
class resolver;
}

namespace Tph {

// (file name, file text) pairs.
const std::vector<std::pair<std::string, std::string>>& builtin_files();

// Adds every built-in file to the in-memory files of paths, under its name.
void init(Case_ins::resolver& paths);

}  // namespace Tph
