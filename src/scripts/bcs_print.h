#pragma once
// The script model printed back as BAF source: whole scripts (decompiled BCS
// files), and the trigger and action lists of dialogues. Each trigger and
// action number is matched with its prototype in TRIGGER.IDS or ACTION.IDS
// (several may share one number), the argument list is rebuilt from the fixed
// fields, objects are printed in the bracket and function notation of the
// game's style, and comments may name the resources a line refers to.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "scripts/bcs.h"
#include "scripts/bcs_args.h"
#include "scripts/bcs_ids.h"
#include "scripts/ids.h"

namespace Load {
struct game;
}

namespace Bcs {

// What to print: a whole script (index 0), a list of actions (1) or a list
// of triggers (2).
using script_text =
    std::variant<const script*, const std::vector<action>*, const std::vector<trigger>*>;

// Text for a string reference, used for integer arguments named STRREF or
// STRINGREF when given.
using strref_printer = std::function<std::string(std::int32_t)>;

// Prints the text. A number missing from TRIGGER.IDS or ACTION.IDS prints
// "Cannot resolve trigger 0x%lx" (or action) and ends the printing with
// Not_found; what was printed before stays in the target.
void print_script_text(Load::game& game, ids_cache& ids, out_target& out, const script_text& what,
                       bool comments, const strref_printer& printer = nullptr);
// The same on maps kept by the caller, for many short lists in a row.
void print_script_text(ids_memo& maps, out_target& out, const script_text& what, bool comments,
                       const strref_printer& printer = nullptr);

// The prototype of a line: among the entries of its number (the one defined
// last first), the first whose count of string formals fits the line's
// strings, else the first.
Ids::ids_entry best_ids_of_trigger(Load::game& game, ids_cache& ids, const trigger& t);
Ids::ids_entry best_ids_of_action(Load::game& game, ids_cache& ids, const action& a);

// The line's fields as the values the prototype's formals take, joined scope
// and name strings split again.
arg_list trigger_to_arg_list(Load::script_style style, const trigger& t,
                             const Ids::ids_entry& entry);
arg_list action_to_arg_list(Load::script_style style, const action& a, const Ids::ids_entry& entry);
bool formal_arg_is_strref(const Ids::formal_arg& formal);

// (name, scope) of a joined string: the scope is its first six characters.
std::pair<std::string, std::string> split6(const std::string& s);
// (name, scope) of "scope:name"; Not_found without a colon.
std::pair<std::string, std::string> splitc(const std::string& s);

bool non_empty_object(const object_param& o);
// The text of the string reference at offset in resource NAME.EXT, on one
// line; the name itself when the resource is missing or too short.
std::string name_of_res(Load::game& game, const std::string& name, const std::string& ext,
                        long long offset);

}  // namespace Bcs
