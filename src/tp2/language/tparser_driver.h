#pragma once
// The state of one TP2 parse and the helpers its semantic actions call: shared
// by the generated parser (tp2.y) and the entry functions (tparser.cpp), and by
// nothing else. A parse owns its driver, so one parse may start another.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/context.h"
#include "tp2/language/tp.h"

namespace Tparser {

// The value of an INLINED_FILE token: the file name and the contents.
using inlined = std::pair<std::string, std::string>;

// A file flag as read. MODDER and SCRIPT_STYLE take effect only once the whole
// flag list is read, so they wait here until then.
struct modder_flag {};
struct script_style_flag {
    std::string text;
};
using raw_flag = std::variant<Tp::tp_flag, modder_flag, script_style_flag>;

// The entry points, numbered as the grammar declares their start tokens.
enum class entry_point { file = 1, action_file = 2, patch_file = 3 };

// The operators of the assignment forms (x += v and kin).
enum class assign_op { plus, minus, times, divide, bor, band, blsl, blsr, bxor };

struct driver {
    driver(Util::lexbuf& lb, entry_point entry) : lb(lb), entry(entry) {}

    Util::lexbuf& lb;
    entry_point entry;
    bool started = false;  // the start token has been handed out

    Tp::tp_file file;
    Tp::tp_actions actions;
    Tp::tp_patches patches;

    // Translatable strings, with their parse-time work done.
    Dlg::tlk_string local(std::string male, std::string male_sound);
    Dlg::tlk_string local(std::string male, std::string male_sound, std::string female,
                          std::string female_sound);
    Dlg::tlk_string trans(int number);
    Dlg::tlk_string forced(int number, Dlg::tlk_string inner);

    // The flags in source order, after MODDER and SCRIPT_STYLE have taken
    // effect from the last flag back to the first.
    std::vector<Tp::tp_flag> finish_flags(std::vector<raw_flag> flags);
};

// The texts upper-cased.
Tp::text_list upper_texts(Tp::text_list texts);

// x op= v: SET x (op (x, v)), the target shared by both places.
Tp::tp_patch assignment(Tp::tp_pe_string target, assign_op op, Tp::tp_pe value);

// #n where a value directly follows others: the number as a literal.
Tp::tp_pe string_ref_value(int number);

// The dialogue file of STATE_WHICH_SAYS: the text without its extension, then
// ".dlg".
std::string dialogue_file(const std::string& text);

// The fourteenth word of ADD_KIT: split at runs of blanks and tabs, a lone "$"
// standing for the empty text.
Tp::text_list kit_words(const std::string& text);

// The BACKUP text with its backslashes turned into slashes.
std::string backup_dir(std::string text);

}  // namespace Tparser
