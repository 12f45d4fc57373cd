#pragma once
// Kit extraction: the kits a game defines, turned into TP2 text that would add
// them again. Each KITLIST row above a number becomes one ADD_KIT action built
// from the game's kit tables; the kit's ability table and the spells it grants
// are copied into the output folder, and the TP2 text that installs those
// copies follows at the end.
//
// Tables are 2DA texts read as lines (split at every run of CR and LF, no line
// empty) and words (split at every run of blanks and tabs, no word empty).

#include <string>
#include <utility>
#include <vector>

#include "resources/load.h"
#include "tools/output.h"

namespace Kit {

using table = std::vector<std::string>;

std::vector<std::string> lines(const std::string& text);
std::vector<std::string> words(const std::string& line);

// The lines of the 2DA resource name (override folders first); absent: what a
// missing one prints before it fails.
table load(Load::game& g, const std::string& name,
           Load::if_absent absent = Load::if_absent::report);

// The first line that a match of the case-sensitive pattern key begins;
// Not_found when there is none.
std::string get_line_starting_with(const table& t, const std::string& key);
// The same, or a placeholder after a message when there is none.
std::string get_line(const table& t, const std::string& key);
// The words below the last column heading equal to key, one per later line;
// empty when no word equals key. A later line too short for the column fails
// with Invalid_argument("index out of bounds").
std::vector<std::string> get_col(const table& t, const std::string& key);

// The whole operation, for the rows numbered above n: the TP2 text to out, the
// copied tables and spells into its output folder. A table that cannot be
// loaded raises; a row that fails ends the process with exit status 1.
void extract(Load::game& g, const Main::output& out, long long n);

}  // namespace Kit
