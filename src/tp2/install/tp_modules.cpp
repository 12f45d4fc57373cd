/*
 * Finds a component by replaying the numbering from the top of the file on every call, and reads a
 * component's group from its flags. The component comes back as a reference into the file's list,
 * so it must not outlive that list.
 */
#include "tp2/install/tp_modules.h"

#include "foundation/failure.h"
#include "foundation/util.h"

namespace Tp {

const tp_mod& get_nth_module(const tp_file& file, long long n, bool print_error) {
    // Unsigned, so that DESIGNATED at the ends of the range wraps instead of
    // overflowing.
    unsigned long long counter = ~0ULL;
    for (const tp_mod& mod : file.components) {
        for (const tp_mod_flag& flag : mod.mod_flags) {
            if (const auto* d = flag.get_if<Mod_flag::DESIGNATED>()) {
                // One less than the designated number, because the increment below adds it back:
                // DESIGNATED 10 stores 9, making this component 10 and the next 11. If the flag is
                // repeated, the last one counts.
                counter = static_cast<unsigned long long>(d->component) - 1;
            }
        }
        ++counter;
        // When two components end up with the same number, the earlier one in the file is
        // returned.
        if (static_cast<long long>(counter) == n) {
            return mod;
        }
    }
    if (print_error) {
        Util::log_or_print("%s's %lldth component not found.", file.tp_filename.c_str(), n);
    }
    throw Util::Not_found();
}

std::optional<Dlg::tlk_string> subcomp_group(const tp_mod& mod) {
    for (const tp_mod_flag& flag : mod.mod_flags) {
        if (const auto* s = flag.get_if<Mod_flag::SUBCOMPONENT>()) {
            return s->group;
        }
    }
    return std::nullopt;
}

}  // namespace Tp
