#pragma once
// The statements of a D file as the D grammar builds them, in the form the D
// compiler works on: one struct per kind, in the order of d_action's variant
// (CREATE first). DLG names are upper case; trigger and action texts are as the
// grammar normalised them.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dialogues/dlg.h"

namespace Dc {

// One line of a CHAIN3 or INTERJECT chain: a state of its speaker's dialogue.
struct chain_line {
    std::string speaker;
    std::optional<std::string> condition;
    std::optional<std::string> action;
    Dlg::tlk_string text;
    long long number = 0;  // unique per line, so equal lines stay distinct
    bool speaker_if_file_exists = false;
    bool operator==(const chain_line&) const = default;
};

// A CHAIN2 block: lines spoken in turn, ending in a jump to the exit.
struct chain_info {
    std::string dlg;
    std::string label;
    std::vector<std::pair<std::string, Dlg::tlk_string>> lines;  // (speaker, text)
    std::string exit_dlg;
    std::string exit_label;
    bool operator==(const chain_info&) const = default;
};

// CHAIN3, INTERJECT and the INTERJECT_COPY_TRANS forms.
struct chain3_info {
    std::optional<std::string> trigger;
    std::optional<long long> weight;
    std::string dlg;
    bool if_file_exists = false;
    std::string label;
    std::vector<chain_line> lines;
    std::vector<Dlg::trans_ptr> ending;
    std::optional<std::string> variable;
    bool keep_first_do = false;
    bool all_suffixes = false;
};

struct Create {
    Dlg::dlg dlg;
};
struct Append {
    std::string dlg;
    bool if_file_exists = false;
    std::vector<Dlg::state> states;
};
struct Append_early {
    std::string dlg;
    bool if_file_exists = false;
    std::vector<Dlg::state> states;
};
struct Extend_bottom {
    std::string dlg;
    std::vector<std::string> labels;
    long long position = 0;  // 0: none
    std::vector<Dlg::trans_ptr> transitions;
};
struct Extend_top {
    std::string dlg;
    std::vector<std::string> labels;
    long long position = 0;
    std::vector<Dlg::trans_ptr> transitions;
};
struct Replace {
    std::string dlg;
    std::vector<Dlg::state> states;
};
struct Replace_say {
    std::string dlg;
    std::string label;
    Dlg::tlk_string text;
};
struct Add_trans_trigger {
    std::string dlg;
    std::vector<std::string> labels;
    std::string trigger;
    std::vector<std::string> trans;  // empty: all
};
struct Add_trans_action {
    std::string dlg;
    std::vector<std::string> labels;
    std::vector<long long> trans;  // empty: all
    std::string action;
};
struct Replace_state_trigger {
    std::string dlg;
    std::vector<std::string> labels;
    std::string trigger;
};
struct Add_state_trigger {
    std::string dlg;
    std::vector<std::string> labels;
    std::string trigger;
};
struct Set_weight {
    std::string dlg;
    std::string label;
    long long weight = 0;
};
struct Chain {
    chain_info chain;
};
struct Replace_action_text {
    std::vector<std::string> dlgs;
    std::string pattern;
    std::string replacement;
    bool names_are_patterns = false;
};
struct Replace_trigger_text {
    std::string dlg;
    std::string pattern;
    std::string replacement;
    bool name_is_pattern = false;
};
struct Chain3 {
    chain3_info chain;
};

using d_action =
    std::variant<Create, Append, Append_early, Extend_bottom, Extend_top, Replace, Replace_say,
                 Add_trans_trigger, Add_trans_action, Replace_state_trigger, Add_state_trigger,
                 Set_weight, Chain, Replace_action_text, Replace_trigger_text, Chain3>;

// The kind's name: "CREATE", "APPEND", ..., "CHAIN3".
std::string action_to_str(const d_action& a);

// The numbers of the labels CHAIN3 and the chains make up, and of their lines.
// The run owns one (Tp::engine_state::chain_labels, of the run's session), so
// labels stay unique in every compilation and the messages naming them number
// them as the run goes on; a compilation or parse handed none keeps its own.
class label_counters {
public:
    // The next chain-line number (read, then incremented; from 0).
    long long next_line_number() { return c3du_++; }
    // A fresh state label "!chain_%d"; the first is !chain_1.
    std::string chain_label();

private:
    long long c3du_ = 0;
    long long chain_label_ = 0;
};

}  // namespace Dc
