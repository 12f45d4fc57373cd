/*
 * Turns an argument kind into its lower-case word with a switch, and gives "object" for a value
 * outside the enumeration.
 */
#include "scripts/ids.h"

namespace Ids {

const char* print_arg_kind(arg_kind kind) {
    switch (kind) {
        case arg_kind::object:
            return "object";
        case arg_kind::action:
            return "action";
        case arg_kind::point:
            return "point";
        case arg_kind::string:
            return "string";
        case arg_kind::integer:
            return "integer";
    }
    return "object";
}

}  // namespace Ids
