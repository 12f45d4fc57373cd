#pragma once
// The in-memory dialogue shared by the D compiler, the D emitter and the
// driver, and the reader and writer of the games' DLG V1.0 files.
//
// Concretely, a DLG V1.0 file is (32-bit little-endian fields, offsets from the
// start of the file):
//   0 "DLG V1.0"   8 states   12 state table   16 transitions   20 transition table
//   24 state-trigger table   28 state triggers   32 transition-trigger table
//   36 transition triggers   40 action table   44 actions
//   48 flags (absent when the state table starts at 48)
// A state is 16 bytes: text reference, first transition, transition count,
// state-trigger index (0xFFFFFFFF for none). A transition is 32 bytes: flags,
// reply reference, journal reference, trigger index, action index, target
// dialogue (8 bytes, NUL-padded), target state. Flag bits: 0x1 reply, 0x2
// trigger, 0x4 action, 0x8 exit, 0x10 journal, 0x40 unsolved, 0x100 solved; the
// fields behind a bit are read only when it is set. Trigger and action tables
// hold 8-byte entries (text offset, length); the texts have no terminating NUL
// and may lie anywhere in the file.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "strings/tlk_string.h"

namespace Dlg {

// Named after the D keywords JOURNAL, SOLVED_JOURNAL and UNSOLVED_JOURNAL.
enum class journal_kind { Journal = 0, Solved_journal = 1, Unsolved_journal = 2 };

// Where a transition leads.
struct Exit {
    bool operator==(const Exit&) const = default;
};
struct Absolute {
    std::string dlg;
    long long state = 0;
    bool operator==(const Absolute&) const = default;
};
// A target by label, resolved at the end of a D compilation.
struct Symbolic {
    std::string dlg;
    std::string label;
    bool if_file_exists = false;
    bool operator==(const Symbolic&) const = default;
};
// A COPY_TRANS placeholder, replaced by the copied transitions.
struct Copy {
    std::string dlg;
    std::string label;
    bool operator==(const Copy&) const = default;
};
using trans_next = std::variant<Exit, Absolute, Symbolic, Copy>;

struct trans {
    // Flags other than bits 0 to 4 and the journal-kind bits, which the writer
    // derives from the fields below.
    long long flags = 0;
    std::optional<tlk_string> reply;
    std::optional<std::pair<journal_kind, tlk_string>> journal;
    std::optional<std::string> trigger;
    std::optional<std::string> action;
    trans_next next;
    bool operator==(const trans&) const = default;
};
// Transitions are shared between states by reference; whoever copies one for
// another state takes duplicate_trans first.
using trans_ptr = std::shared_ptr<trans>;

struct state {
    tlk_string say;
    std::vector<trans_ptr> trans;
    std::string trigger;  // empty: none
    std::optional<long long> weight;
    std::string label;  // a D label, or the decimal state number
};
// Structural: transitions compare by value.
bool operator==(const state& a, const state& b);

struct dlg {
    std::string name;  // without extension, upper case
    std::vector<state> states;
    long long flags = 0;
};

class origins;

// Reading. Both readers upper-case the name, run under the timer
// "unmarshal DLG" and print "[NAME.DLG] loaded" with the name as given. With
// from, a successful read records there, for each transition that does not
// end the dialogue, (target dialogue, target state) -> (source dialogue,
// source state, transition index); the run hands it to the reads whose
// dialogues it may print with "// from:" lists, unless --nofrom.
//
// The strict reader fails with a Failure naming the dialogue and the fault
// (wrong signature, too small, a state or a trigger or action text that lies
// outside the file): use it wherever the dialogue will be changed and written
// back, so a damaged file is never replaced by an empty or gutted dialogue.
dlg load_dlg_strict(const std::string& name, std::string_view contents, origins* from = nullptr);
// The reader for tools that only show a dialogue: any fault gives the empty
// dialogue (this name, no states, flags 0), after a WARNING for a file too
// small and an ERROR for a state that cannot be read; a text outside the file
// reads as "" with a WARNING.
dlg load_dlg(const std::string& name, std::string_view contents, origins* from = nullptr);
// For a tool that prints many dialogues and needs the origins of all before
// it prints the first, without holding them all: preview_dlg does what
// load_dlg does (its messages, the "loaded" line, the origins) without
// building the dialogue, and reread_dlg later reads into d the dialogue
// load_dlg gives for the same bytes, silently and without recording its
// origins again. It reuses the states and transitions d holds, which nothing
// else may share, so that one dlg serves for one dialogue after another.
void preview_dlg(const std::string& name, std::string_view contents, origins* from);
void reread_dlg(const std::string& name, std::string_view contents, dlg& d);

// Appends the DLG V1.0 bytes of the dialogue to the buffer, and sets every
// state's label to its index. Fails, leaving the buffer as it was, on a text
// that is not a string reference or a target that is not Exit or Absolute.
void save_dlg(dlg& d, std::string& buffer);
// save_dlg in two halves: the bytes without the "[NAME.DLG] saved" line, and
// the line alone, so a caller that writes each dialogue as soon as it has its
// bytes can print every line first, as a save of all before any write does.
void save_dlg_quietly(dlg& d, std::string& buffer);
void print_saved(const dlg& d);

// The reference of a Tlk_index; Failure("tlk_ify: ls") for a Local_string,
// Failure("tlk_ify: ts") for a Trans_string.
long long tlk_ify(const tlk_string& text);

trans_ptr duplicate_trans(const trans& t);

// Every ")" followed by CR, LF, tab or blank characters becomes ")" CR LF: the
// form of trigger and action texts inside a DLG file.
std::string convert_raw_text(std::string_view text);
// Substitutes variables (the caller's substitution, the variable store's in the
// program) and then makes every ")" plus white space ")" LF, for D source.
std::string convert_raw_text_out(std::string_view text,
                                 const std::function<std::string(const std::string&)>& substitute);
// Appends text to out with every ")" plus white space made ")" LF, as
// convert_raw_text_out does after its substitution.
void append_converted_out(std::string& out, std::string_view text);

state make_state_trans(tlk_string say, std::string label, std::vector<trans_ptr> transitions);
// A state with one bare transition to the label of a dialogue (chains use it).
state make_state(tlk_string say, std::string label, std::string dlg_name, std::string target_label);
trans_ptr make_trans_of_next(trans_next next);

}  // namespace Dlg
