#pragma once
// Names read from the bytes of a game file (a dialogue named by a transition, a
// resource named by an effect) are checked here before they become part of a
// path, so a crafted file cannot make the program read or write outside the
// folders it means to.

#include <cstddef>
#include <string_view>

namespace Resref {

// A resource name: 1 to max_len bytes, with no slash, backslash, NUL or "..".
bool is_resource_name(std::string_view name, std::size_t max_len = 8);

// Returns the name when it is a resource name, else fails with
// Failure("invalid resource name [NAME] in WHERE").
std::string_view check_resource_name(std::string_view name, std::string_view where,
                                     std::size_t max_len = 8);

}  // namespace Resref
