/*
 * One predicate tests a name's length and characters; the checking form throws when it fails and
 * otherwise hands back the same view, so a call can stand inside a larger expression.
 */
#include "resources/resref.h"

#include <string>

#include "foundation/failure.h"

namespace Resref {

bool is_resource_name(std::string_view name, std::size_t max_len) {
    if (name.empty() || name.size() > max_len) {
        return false;
    }
    // The explicit length 3 keeps the NUL in the set.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        return false;
    }
    return name.find("..") == std::string_view::npos;
}

std::string_view check_resource_name(std::string_view name, std::string_view where,
                                     std::size_t max_len) {
    if (!is_resource_name(name, max_len)) {
        throw Util::Failure("invalid resource name [" + std::string(name) + "] in " +
                            std::string(where));
    }
    return name;
}

}  // namespace Resref
