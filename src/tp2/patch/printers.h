#pragma once
// Texts of syntax trees, for people rather than the grammar: the CPU-timer
// label of each action, values as --debug-value prints them, and whole trees on
// one line for the grammar's tests.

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

// A whole tree on one line: every node as NAME(field, field, ...) in its
// struct's field order, values as pe_to_str prints them. Texts print as
// ~text~, translatables as ~male~[sound] (plus the female text and sound when
// they differ), #n and @n; absent optionals as -, lists as [a b], node lists
// as [A; B]. A dollar form that names an assignment target rather than reading
// it prints as $=name(...). The fields are read from the node structs
// themselves (printers_tree.cpp), so a new node needs nothing here.
std::string tree_to_str(const tp_file& file);
std::string tree_to_str(const tp_actions& actions);
std::string tree_to_str(const tp_patches& patches);

}  // namespace Tp
