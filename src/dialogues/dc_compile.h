#pragma once
// The D compiler: turns the D statements of one or more D files into
// dialogues, created or loaded from the game, in a fixed order of phases, so
// the result depends on a statement's kind and not on where it stands. Each
// compilation is an object (compilation below), made where a compile starts
// (COMPILE, COMPILE_D_TO_DLG, the D files of the command line) and gone with
// it: the D file handlers (d_files.h) queue statements in its pending list,
// call dc, and write every dialogue of its table.
//
// The phases, each over the whole list of statements:
//   1 "preprocess IF_FILE_EXISTS"  drop what names a dialogue the game lacks
//   2 "preprocessing CREATE"       BEGIN adds its dialogue to the table
//   3 "preprocessing APPEND_EARLY" APPEND_EARLY appends; every dialogue named
//                                  anywhere is loaded from the game
//   4 "processing COPY_TRANS"      placeholders become copies of transitions
//   5 "processing .D actions"      process_action for each statement
//   6 "postprocessing"             strings, then labels, dialogue by dialogue
// Transition records are shared (EXTEND puts the same records into every
// state it names); whoever needs a separate one takes Dlg::duplicate_trans.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogues/checked_texts.h"
#include "dialogues/d_action.h"
#include "dialogues/dlg.h"
#include "strings/dc.h"

namespace Load {
struct game;
}

namespace Dc {

// (D file name, statement), in the order they were queued.
using pending_action = std::pair<std::string, d_action>;

// One compilation: what its D files queued, the dialogues it works on, the
// trigger and action texts its parses checked, and the counters its parses
// and chains make labels with.
struct compilation {
    compilation() = default;
    // With the run's counters, which the compilation does not own.
    explicit compilation(label_counters& run_labels) : run_labels(&run_labels) {}

    std::vector<pending_action> pending;
    // The dialogues of this compilation by upper-case name; the name order is
    // the order in which their strings and labels are resolved.
    std::map<std::string, Dlg::dlg> dialogues;
    Dparser::checked_texts checked;
    // The run's counters, or null: the compilation's own.
    label_counters* run_labels = nullptr;
    label_counters own_labels;

    label_counters& labels() { return run_labels != nullptr ? *run_labels : own_labels; }

    // Empties all three.
    void clear() {
        pending.clear();
        dialogues.clear();
        checked.clear();
    }
};

// Runs every phase over the statements, which it takes over, on the
// dialogues of c. A failure prints
// "ERROR: <phase> [<D file, or DLG while postprocessing>]: <failure>" and is
// raised again; the table then holds a half-done compilation, which the
// caller empties without writing it. The new texts are numbered in
// run_strings.
void dc(compilation& c, strings& run_strings, Load::game& game,
        std::vector<pending_action> actions);

// Phase 5 for one statement, on the dialogues of the table.
void process_action(compilation& c, Load::game& game, const d_action& action);

// Loads NAME.DLG from the game into the table unless it is there already.
// who names the requester in the lookup's messages. With if_file_exists a
// missing dialogue is quietly left out; a damaged one always fails.
void make_available(compilation& c, const std::string& who, Load::game& game,
                    const std::string& name, bool if_file_exists);
// The table's dialogue of that name, else the game's (not added to the table).
Dlg::dlg locate_dlg(const compilation& c, Load::game& game, const std::string& name);
// Whether the game holds a non-empty NAME.DLG; asks quietly.
bool d_file_exists(Load::game& game, const std::string& name);
// Appends the state to the table's dialogue of that name; Not_found when the
// dialogue is not in the table.
void append_state(compilation& c, const std::string& name, Dlg::state s);

// The state number that (DLG name, label) stands for: a label of a dialogue of
// the table, or the decimal number of a state of any other dialogue. Fails
// with "cannot resolve label" after saying why. The number is not checked
// against the dialogue's size.
long long resolve_label(const compilation& c, const std::pair<std::string, std::string>& target,
                        Load::game& game);
// Every Symbolic target of the dialogue becomes Absolute.
void resolve_symbolic_labels(const compilation& c, Dlg::dlg& d, Load::game& game);

// COPY_TRANS: every Copy placeholder replaced by copies of the transitions of
// the state it names, as that state is now.
std::vector<Dlg::trans_ptr> expand_copy_trans(const compilation& c, Load::game& game,
                                              const Dlg::trans_ptr& t);
std::vector<Dlg::trans_ptr> pctta(const compilation& c, Load::game& game,
                                  const std::vector<Dlg::trans_ptr>& ts);

// IF_FILE_EXISTS: transitions to EXTERN IF_FILE_EXISTS dialogues the game
// lacks are removed; statements that carry the flag and whose dialogue the
// game lacks are dropped (nullopt).
std::vector<Dlg::trans_ptr> filter_ife_trans(Load::game& game, const Dlg::trans_ptr& t);
std::vector<Dlg::trans_ptr> prife(Load::game& game, const std::vector<Dlg::trans_ptr>& ts);
std::optional<d_action> preprocess_ife_state(Load::game& game, const d_action& action);
d_action preprocess_ife(Load::game& game, const d_action& action);

// Chains, built in phase 5. A chain whose lines are all dropped (their
// speakers' dialogues missing) is skipped. Their texts move into the states
// made: the compiler hands over statements it reads no more.
void process_chain(compilation& comp, chain_info c);
void process_chain3(compilation& comp, Load::game& game, chain3_info c);

// EXTEND_TOP (top) or EXTEND_BOTTOM of the table's dialogue.
void extend_states(compilation& c, Load::game& game, bool top, const std::string& dlg,
                   const std::vector<std::string>& labels, long long position,
                   const std::vector<Dlg::trans_ptr>& transitions);

}  // namespace Dc
