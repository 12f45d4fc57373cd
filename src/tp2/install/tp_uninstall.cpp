#include "tp2/install/tp_uninstall.h"

#include <set>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"

namespace Tp {

namespace {

std::string base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Deletes path, reporting a failure and going on.
void unlink_noisy(const std::string& path) {
    try {
        Case_ins::unix_unlink(Case_ins::resolve(path));
    } catch (const Util::Error& e) {
        Util::log_and_print("Unable to Unlink [%s]: %s", path.c_str(), e.printable().c_str());
    }
}

bool is_record_name(const std::string& name, int n) {
    for (const char* record : {"UNINSTALL", "UNSETSTR", "ARGS", "READLN"}) {
        if (Util::equal_ci(name, Util::sprintf("%s.%d", record, n))) {
            return true;
        }
    }
    return false;
}

// A copy name that can only be a file of the folder itself.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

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
            entry.copy = base_name(line);
        } else {
            entry.path = line.substr(0, tab);
            entry.copy = line.substr(tab + 1);
            entry.explicit_copy = true;
        }
        list.lines.push_back(std::move(entry));
    }
    return list;
}

int restore_backup_folder(const std::string& folder, const std::string& tp2_name, int n) {
    std::string list_path = Util::sprintf("%s/UNINSTALL.%d", folder.c_str(), n);
    uninstall_list list = parse_uninstall_list(Util::read_whole_file(Case_ins::resolve(list_path)));
    int count = static_cast<int>(list.lines.size());
    Util::log_and_print("Will uninstall %3d files for [%s] component %d.\n", count, tp2_name.c_str(),
                        n);
    if (list.truncated) {
        Util::log_and_print("WARNING: [%s] ends in an unterminated line: skipped\n",
                            list_path.c_str());
    }
    // Copy names already given back in this restore, upper-cased: an old list
    // naming two paths of one base name shares one copy, and the second path
    // must not be taken for a new file and deleted.
    std::set<std::string> used;
    for (auto it = list.lines.rbegin(); it != list.lines.rend(); ++it) {
        const uninstall_line& line = *it;
        std::string key = Util::uppercase(line.copy);
        bool unknown = !plain_name(line.copy) || used.count(key) != 0 ||
                       (!line.explicit_copy && is_record_name(line.copy, n));
        if (unknown) {
            Util::log_and_print("WARNING: no backup copy known for [%s]: left as it is\n",
                                line.path.c_str());
            continue;
        }
        std::string copy = folder + "/" + line.copy;
        if (Util::file_exists(copy)) {
            Util::log_or_print("  Restoring backed-up [%s]\n", copy.c_str());
            // Replaces the file whole, so a failed copy leaves the game file.
            Util::copy_large_file(copy, line.path);
            used.insert(key);
            unlink_noisy(copy);
        } else {
            Util::log_or_print("  Deleting [%s] (to restore original game condition)\n",
                               line.path.c_str());
            unlink_noisy(line.path);
        }
    }
    unlink_noisy(list_path);
    return count;
}

void uninstall_tp2_component(Load::game& game, const tp_file& tp, const std::string& tp2_name,
                             int n, bool interactive, const uninstall_hooks& hooks) {
    Stats::timer timer("tp2 uninstall");
    std::string folder = Util::sprintf("%s/%d", Util::slashes(tp.backup_dir).c_str(), n);
    try {
        if (hooks.uninstall_strset) {
            hooks.uninstall_strset(game, Util::sprintf("%s/UNSETSTR.%d", folder.c_str(), n));
        }
        int count = restore_backup_folder(folder, tp2_name, n);
        if (hooks.handle_at_uninstall) {
            hooks.handle_at_uninstall(game, tp, n, true, interactive);
        }
        Util::log_and_print("Uninstalled    %3d files for [%s] component %d.\n", count,
                            tp2_name.c_str(), n);
    } catch (const Util::Error& e) {
        Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2_name.c_str(), n,
                            e.printable().c_str());
    }
}

}  // namespace Tp
