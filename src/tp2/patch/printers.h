#pragma once
// Short texts for syntax-tree nodes, for people rather than the grammar: the
// CPU-timer label of each action, and values as --debug-value prints them.

#include <string>

#include "tp2/language/tp.h"

namespace Tp {

// The action's kind: its node name, with a few kinds grouped under one label so
// that the timing report sums them on one line (every AT_ action is "AT_*").
std::string action_to_str(const tp_action& action);

// The value, fully parenthesised whatever the precedence: a + b * 2 prints as
// "(a) + ((b) * (2))".
std::string pe_to_str(const tp_pe& value);

// The string value: a literal unquoted, $name( index ...) for the dollar form.
std::string pe_str_str(const tp_pe_string& value);

}  // namespace Tp
