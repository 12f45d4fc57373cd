#pragma once
// A translatable string: a string reference (#N), a literal text (~text~) or a
// translation number (@N), as the TP2, D and BAF parsers build it.

#include <variant>

#include "resources/lse.h"

namespace Dlg {

struct Tlk_index {
    long long index;
    bool operator==(const Tlk_index&) const = default;
};
struct Local_string {
    Tlk::lse lse;
    bool operator==(const Local_string&) const = default;
};
struct Trans_string {
    long long number;
    bool operator==(const Trans_string&) const = default;
};
using tlk_string = std::variant<Tlk_index, Local_string, Trans_string>;

}  // namespace Dlg
