#pragma once
// The arguments of one trigger or action as the compiler resolves them and
// the printer rebuilds them: values paired with the kinds of the formal
// arguments of the prototype, taken out by kind.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "resources/script_style.h"
#include "scripts/bcs.h"
#include "scripts/ids.h"

namespace Bcs {

using arg_value = std::variant<std::int32_t, std::string, object_param, point>;
using arg_list = std::vector<std::pair<Ids::arg_kind, arg_value>>;

// How the triggers and actions of a style store a variable's scope and name,
// by the entry's number: 0 apart, 1 one pair joined into one string (the
// source's strings 1 and 2, name then scope), 2 two pairs joined, 3 one
// string "scope:name" as written. In the NONE style numbers outside the table
// every style shares fail with "No scripting style specified.".
int is_concat_string(Load::script_style style, const Ids::ids_entry& entry);

}  // namespace Bcs
