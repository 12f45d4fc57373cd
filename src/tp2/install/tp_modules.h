#pragma once
// Finding a TP2 file's components by number. A component's number is its
// place in the file counted from 0, except that DESIGNATED n gives it n and the
// undesignated components after it go on from n+1.

#include <optional>

#include "strings/tlk_string.h"
#include "tp2/language/tp.h"

namespace Tp {

// The component numbered n. None: with print_error, the line
// "%s's %dth component not found." (the file's name, n), then Not_found.
const tp_mod& get_nth_module(const tp_file& file, long long n, bool print_error);

// The group name of the component's first SUBCOMPONENT flag, if any.
std::optional<Dlg::tlk_string> subcomp_group(const tp_mod& mod);

}  // namespace Tp
