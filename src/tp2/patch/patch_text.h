#pragma once
// The patches that treat the contents as text: replacing what a pattern or a
// literal matches, exchanging blocks of compiled scripts, applying a diff,
// substituting variables in the whole contents, and converting between source
// and compiled forms of scripts and dialogues. Each returns new contents.

#include <string>

#include "foundation/regex.h"
#include "tp2/patch/patch.h"

namespace Tp {

// The pattern of REPLACE, REPLACE_TEXTUALLY and COUNT_REGEXP_INSTANCES: with no
// case mode it ignores case, with no match mode it is a regular expression.
Regex::pattern text_pattern(case_mode case_sensitive, match_mode exact_match,
                            const std::string& text);

// The compiled-script text of a file: a .BAF file (any case) is compiled
// against the IDS maps of ids, with "ERROR: error compiling [%s]: %s\n" before
// its failure goes on, under the presence checks of presence; any other file is
// read as it is.
std::string bcs_buff_of_baf_or_bcs(const std::string& file, Load::game& game, Bcs::ids_cache& ids,
                                   const Bcs::presence_options& presence);
// The blocks of a compiled-script text: from its first line feed (exclusive)
// to the character before its last capital S (exclusive); empty for the empty
// text. A text without that shape prints "ERROR: not a BCS script\n" and fails
// with "not a BCS script".
std::string body_of_script(const std::string& text);

std::string carry_out(const patch_context&, std::string, const Pat::REPLACE&);
std::string carry_out(const patch_context&, std::string, const Pat::REPLACE_TEXTUALLY&);
std::string carry_out(const patch_context&, std::string, const Pat::REPLACE_EVALUATE&);
std::string carry_out(const patch_context&, std::string, const Pat::EVALUATE_BUFFER&);
std::string carry_out(const patch_context&, std::string, const Pat::REPLACE_BCS_BLOCK&);
std::string carry_out(const patch_context&, std::string, const Pat::REPLACE_BCS_BLOCK_REGEXP&);
std::string carry_out(const patch_context&, std::string, const Pat::APPLY_BCS_PATCH&);
std::string carry_out(const patch_context&, std::string, const Pat::COMPILE_BAF_TO_BCS&);
std::string carry_out(const patch_context&, std::string, const Pat::DECOMPILE_BCS_TO_BAF&);
std::string carry_out(const patch_context&, std::string, const Pat::COMPILE_D_TO_DLG&);
std::string carry_out(const patch_context&, std::string, const Pat::DECOMPILE_DLG_TO_D&);

}  // namespace Tp
