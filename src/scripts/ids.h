#pragma once
// IDS files are the games' symbol files: each entry binds a number to a name
// (OBJECT.IDS, EA.IDS, SPELL.IDS ...). ACTION.IDS and TRIGGER.IDS also give each
// name a prototype, the list of its formal arguments, which the script compiler
// and printer follow.

#include <cstdint>
#include <string>
#include <vector>

namespace Ids {

enum class arg_kind { object, action, point, string, integer };

struct formal_arg {
    arg_kind kind = arg_kind::object;
    std::string name;
    // The IDS file (without extension) that gives the argument's symbols, "" when none.
    std::string ids_file;
};

struct ids_entry {
    std::int32_t number = 0;
    // As written, trailing blanks removed.
    std::string symbol;
    // In the order written; empty for plain symbol files.
    std::vector<formal_arg> args;
};

// "object", "action", "point", "string" or "integer".
const char* print_arg_kind(arg_kind kind);

}  // namespace Ids
