#pragma once
// The literal texts the TP2, D and BAF grammars build, collected while a tool
// asks for them (--traify and --forceify read the list after a parse). Absent
// otherwise, so ordinary parses pay nothing.

#include <optional>
#include <vector>

#include "dialogues/tlk_string.h"

namespace Dlg {

// Newest first, each value once; none while nothing collects.
std::optional<std::vector<tlk_string>>& local_strings();

// Puts the string at the front of the list, unless an equal one is there or
// no list is kept.
void record_local_string(const tlk_string& s);

void reset_local_strings();

}  // namespace Dlg
