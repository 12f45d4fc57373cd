#pragma once
// The program's version record.

namespace Version {

inline constexpr const char* version = "199";
inline constexpr const char* codename = "INCLUDE is beefier";

}  // namespace Version
