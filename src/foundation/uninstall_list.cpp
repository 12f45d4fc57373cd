/*
 * Builds and parses the lines of an uninstall list, and recognises the names kept for the backup
 * folder's own records. Without names_copy the copy's name is left out of the line and the parser
 * derives it from the path, so a caller may leave it out only when the derived name is the right
 * one.
 */
#include "foundation/uninstall_list.h"

#include "foundation/util.h"

namespace Util {

// With n = 3, "uninstall.3" matches and "UNINSTALL.4" does not.
bool is_record_name(const std::string& name, long long n) {
    for (const char* record : backup_record_names) {
        if (equal_ci(name, std::string(record) + "." + std::to_string(n))) {
            return true;
        }
    }
    return false;
}

std::string uninstall_list_line(const std::string& path, const std::string& copy, bool names_copy) {
    std::string line = path;
    if (names_copy) {
        line += '\t';
        line += copy;
    }
    line += '\n';
    return line;
}

uninstall_list parse_uninstall_list(const std::string& text) {
    uninstall_list list;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            // The writer ends every line; a line without its end was cut short
            // and may name a different file than the one written.
            list.truncated = true;
            break;
        }
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.empty()) {
            continue;
        }
        uninstall_line entry;
        auto tab = line.rfind('\t');
        if (tab == std::string::npos) {
            entry.path = line;
            // Only a forward slash separates here: "override/x.itm" gives the copy name "x.itm",
            // while a backslash would stay part of the name.
            const auto slash = line.find_last_of('/');
            entry.copy = slash == std::string::npos ? line : line.substr(slash + 1);
        } else {
            entry.path = line.substr(0, tab);
            entry.copy = line.substr(tab + 1);
            entry.explicit_copy = true;
        }
        list.lines.push_back(std::move(entry));
    }
    return list;
}

}  // namespace Util
