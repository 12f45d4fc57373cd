#include "tp2/language/tph.h"

#include "foundation/case_ins.h"

namespace Tph {

namespace {

// Doubles the first column name of the header row, so that it has an entry
// where the other rows have their names, rewrites the table from its own
// entries so that the columns line up, then turns the extra name into blanks.
const char* const pretty_print =
    "\n"
    "\t\tREAD_2DA_ENTRY 2 0 0 ~qj#pretty_print_header~\n"
    "\t\tREPLACE_TEXTUALLY ~^%qj#pretty_print_header% ~\n"
    "\t\t  ~%qj#pretty_print_header% %qj#pretty_print_header% ~\n"
    "\t\tSPACES ~qj#pretty_print_spaces~ ~%qj#pretty_print_header%~\n"
    "\t\tREAD_2DA_ENTRIES_NOW ~_#_#_#qj#pretty_print_tmp~ 0\n"
    "\t\tSET_2DA_ENTRIES_NOW ~_#_#_#qj#pretty_print_tmp~ 0\n"
    "\t\tREPLACE_TEXTUALLY ~^%qj#pretty_print_header% ~ ~ %qj#pretty_print_spaces%~\n"
    "\t";

}  // namespace

const std::vector<std::pair<std::string, std::string>>& builtin_files() {
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"qj#pretty_print.tpp", pretty_print},
    };
    return files;
}

void init(Case_ins::resolver& paths) {
    for (const auto& [name, text] : builtin_files()) {
        paths.inlined_files()[name] = text;
    }
}

}  // namespace Tph
