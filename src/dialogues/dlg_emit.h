#pragma once
// The DLG to D emitter: prints a dialogue back as D source that the D compiler
// accepts (a BEGIN header, then one IF ... THEN BEGIN ... END block per state),
// with its texts as string references, as quoted texts, or as @N references
// into a TRA text written alongside; and the REPLACE statement that turns one
// dialogue into another.
//
// What it prints is shaped by the emit options it is given (comments, texts,
// "// from:" lists, selected states). The @N numbers keep growing over every
// dialogue emitted with the same numbering (tra_out): a text met again, in any
// of them, reuses its number and is not written to a TRA text a second time.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "dialogues/dlg.h"
#include "dialogues/emit_options.h"
#include "dialogues/origins.h"
#include "resources/tlk.h"

namespace Load {
struct game;
}
namespace Var {
class store;
}

namespace Dlg {

// Renders a string reference met inside an action text.
using string_printer = std::function<std::string(long long strref)>;
// Reprints an action text through the script printer, rendering each
// string-reference argument with the printer it is given.
using action_rewriter =
    std::function<std::string(const std::string& action, const string_printer& print)>;
// The rewriter that leaves the action text as it is.
std::string keep_action_text(const std::string& action, const string_printer& print);

// Gives the dialogue of that name (upper case, without extension) for the
// states that --transitive follows into other dialogues; requester names the
// dialogue being printed in the lookup's messages.
using dlg_loader = std::function<dlg(const std::string& requester, const std::string& name)>;
// Reads NAME.DLG from game, overrides allowed, recording its origins in from
// when given.
dlg_loader loader_of(Load::game& game, origins* from);

// The @N numbering of TRA texts: the last number given and each text written
// to its number. A decompile keeps one for all the dialogues it prints.
struct tra_numbers {
    long long tra_counter = 0;
    std::unordered_map<std::string, long long> tra_texts =
        std::unordered_map<std::string, long long>(511);
};
// Where an emission's TRA entries go: the text they are appended to, and the
// numbering they take and carry on.
struct tra_out {
    std::string& text;
    tra_numbers& numbers;
};

// Appends the D text of d to buffer, under the timer "emit D".
//   options        the comments, texts and states to print
//   vars           the variables substituted into trigger and action texts
//   output_name    named in the closing log line
//   dialog/dialogf the game's string tables, for the texts (dialogf may be null)
//   tra            when given, texts become @N references, numbered by its
//                  numbers, and their entries are appended to its text
//   single_state   when given, only that state, without the header and the
//                  closing log line
//   reprint        reprints action texts when there is a TRA text, so that the
//                  string references inside them become @N as well
//   transitive     after each state, the states of other dialogues it leads to
//                  (each printed once, commented out), read through load
//   toplevel       only the states that have a trigger
//   from           the origins the "// from:" lists show (none: the lists are
//                  empty)
// On a failure the buffer and the TRA text are left as they were.
void emit_d(const emit_options& options, const Var::store& vars, const dlg& d,
            const std::string& output_name, const Tlk::table& dialog, const Tlk::table* dialogf,
            std::string& buffer, tra_out* tra, std::optional<long long> single_state = std::nullopt,
            const action_rewriter& reprint = keep_action_text, bool transitive = false,
            bool toplevel = false, const dlg_loader& load = nullptr, const origins* from = nullptr);

// Appends a REPLACE statement for the first dialogue that holds every state of
// the second that differs from the first's; Failure("different number of
// states") when the two do not have the same number of states. The states are
// printed as emit_d prints them.
void dlg_compare(const emit_options& options, const Var::store& vars, std::string& buffer,
                 const dlg& first, const dlg& second, const Tlk::table& dialog,
                 const Tlk::table* dialogf, const action_rewriter& reprint = keep_action_text,
                 const origins* from = nullptr);

}  // namespace Dlg
