#pragma once
// The uninstall list <backup>/<n>/UNINSTALL.<n> of a component's backup folder:
// its line forms, written here for the backed-up writer (files.h, which decides
// each path's copy name) and read here for the restore; and the names of the
// folder's own records, which no backup copy may take. The records' bytes are
// written and read in tp2/install/tp_records.h.
//
// The list is plain text, one entry per line, each line ending in a line feed,
// in the order of first opening:
//
//   <path>                the path as the caller gave it; its backup copy, if
//                         the file existed, is <backup>/<n>/<base name>, the
//                         base name being the text after the path's last slash
//   <path> TAB <copy>     the path, a tab, and the name of its backup copy in
//                         <backup>/<n> (no slash, no tab); no file of that name
//                         means the path did not exist before the component
//
// A reader splits a line at its last tab: a line without one is the first form.
// Lists written before the second form existed hold only the first form, and
// are read the same way. Empty lines are passed over; a last line without its
// line feed was cut short while being written and is not taken.

#include <string>
#include <vector>

namespace Util {

// The records of component n's folder, each <name>.<n>.
inline constexpr const char* backup_record_names[] = {"UNINSTALL", "UNSETSTR", "ARGS", "READLN"};
// Whether name is one of them, without regard to case.
bool is_record_name(const std::string& name, long long n);

// The list's line for path, with its line feed: the second form when
// names_copy, else the first (copy is then the path's base name).
std::string uninstall_list_line(const std::string& path, const std::string& copy, bool names_copy);

// One line of a list, split at its last tab.
struct uninstall_line {
    std::string path;
    std::string copy;            // the backup copy's name in the folder
    bool explicit_copy = false;  // the line named its copy after a tab
};

// The lines of a list in file order. The empty lines are dropped; an
// unterminated last line is dropped and counted in truncated.
struct uninstall_list {
    std::vector<uninstall_line> lines;
    bool truncated = false;
};
uninstall_list parse_uninstall_list(const std::string& text);

}  // namespace Util
