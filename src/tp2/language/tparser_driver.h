#pragma once
// The state of one TP2 parse and the helpers its semantic actions call: shared
// by the generated parser (tp2.y) and the entry functions (tparser.cpp), and by
// nothing else. A parse owns its driver, so one parse may start another.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/context.h"
#include "strings/dc.h"
#include "tp2/language/tp.h"

namespace Tparser {

// Every semantic value shares one slot size on the parser's stack, the size of
// the largest; values larger than a text are therefore held by pointer while
// on the stack, and records are built in the rule that completes them.

// The value of an INLINED_FILE token: the file name and the contents.
using inlined = std::pair<std::string, std::string>;

using tlk_ptr = std::unique_ptr<Dlg::tlk_string>;
inline tlk_ptr tlk(Dlg::tlk_string s) {
    return std::make_unique<Dlg::tlk_string>(std::move(s));
}

// The value a pointer on the stack held.
template <class T>
T take(std::unique_ptr<T> p) {
    return std::move(*p);
}
template <class T>
std::optional<T> maybe(std::unique_ptr<T> p) {
    if (!p) {
        return std::nullopt;
    }
    return std::move(*p);
}

// The keyword and switches of the COPY family. sign: 0 none, 1 the plus sign
// (no backup), 2 the minus sign (results to in-memory files).
struct copy_head {
    bool existing = false;
    bool regexp = false;
    bool glob = false;
    int sign = 0;
};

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
    driver(Util::lexbuf& lb, entry_point entry, Dc::text_target texts, bool modder_sets_mode = true)
        : lb(lb), entry(entry), texts(texts), modder_sets_mode(modder_sets_mode) {}

    Util::lexbuf& lb;
    entry_point entry;
    Dc::text_target texts;  // what @N and !N text resolve against; ~text~ is recorded there
    bool modder_sets_mode;  // whether MODDER turns modder mode on
    bool started = false;   // the start token has been handed out

    Tp::tp_file file;
    Tp::tp_actions actions;
    Tp::tp_patches patches;

    // Translatable strings, with their parse-time work done.
    tlk_ptr local(std::string male, std::string male_sound);
    tlk_ptr local(std::string male, std::string male_sound, std::string female,
                  std::string female_sound);
    tlk_ptr trans(int number);
    tlk_ptr forced(int number, Dlg::tlk_string inner);

    // A literal string value, and the value that reads it. Equal literals of
    // one parse share their nodes: trees are immutable, and most values are
    // the same few numbers and names, so this saves most of the allocations.
    Tp::tp_pe_string literal(std::string text);
    Tp::tp_pe value_of(Tp::tp_pe_string s);

    // The flags in source order, after MODDER and SCRIPT_STYLE have taken
    // effect from the last flag back to the first.
    std::vector<Tp::tp_flag> finish_flags(std::vector<raw_flag> flags);

private:
    struct shared_literal {
        Tp::tp_pe_string string;
        Tp::tp_pe value;  // made when first read as a value
    };
    std::unordered_map<std::string, shared_literal> literals_;
};

Tp::tp_action copy_action(copy_head head, std::vector<Tp::file_pair> pairs, Tp::tp_patches patches,
                          Tp::tp_when_list when);

// The texts upper-cased.
Tp::text_list upper_texts(Tp::text_list texts);

// x op= v: SET x (op (x, v)), the target shared by both places.
Tp::tp_patch assignment(Tp::tp_pe_string target, assign_op op, Tp::tp_pe value);

// The dialogue file of STATE_WHICH_SAYS: the text without its extension, then
// ".dlg".
std::string dialogue_file(const std::string& text);

// The fourteenth word of ADD_KIT: split at runs of blanks and tabs, a lone "$"
// standing for the empty text.
Tp::text_list kit_words(const std::string& text);

// The BACKUP text with its backslashes turned into slashes.
std::string backup_dir(std::string text);

}  // namespace Tparser
