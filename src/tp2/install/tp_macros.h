#pragma once
// The standard macros a TP2 file asks for with its LOAD flag, built as syntax
// trees in code and stored in the engine's macro tables exactly as a
// DEFINE_ACTION_MACRO or DEFINE_PATCH_MACRO of the file would store them:
//   qj#fix_file_size (action macro): replaces every game resource matching
//     %qj#fix_file_size_regexp% that is smaller than %qj#fix_file_size_min%
//     bytes by a copy of %qj#fix_file_size_target%, listing them once per
//     %qj#fix_file_size_category% in override/qj#removedF<category>.txt;
//   qj#factorial (patch macro): multiplies qj#factorial_result by
//     qj#factorial_index factorial.

#include <string>

#include "tp2/language/tp.h"
#include "tp2/patch/engine.h"

namespace Tp {

// Builds each named standard macro into the engine's macro tables, in order.
void load_standard_macros(engine_state& engine, const text_list& names);
// One of them; any other name fails with "Unknown standard macro: -%s-".
void standard_macros(engine_state& engine, const std::string& name);

// The node pieces the built-in trees are made of.
// The value that reads text (as a number, or as the variable it names).
tp_pe get_pe_int(const std::string& text);
// The right-hand side of a SPRINT that is text itself (substituted when used,
// never looked up in a translation).
tp_sprint_value get_pe_tlk_string(const std::string& text);
// The string value that is text.
tp_pe_string get_pe_string(const std::string& text);
// A translatable text holding text as male and female text, without sounds.
Dlg::tlk_string get_lse(const std::string& text);
Dlg::tlk_string make_lse_internal(const std::string& male, const std::string& male_sound,
                                  const std::string& female, const std::string& female_sound);

}  // namespace Tp
