/*
 * Gives a D action its keyword and makes labels for chains. The keyword comes from a table indexed
 * by the position of the variant's active alternative, and the labels from a counter kept in the
 * label_counters object.
 */
#include "dialogues/d_action.h"

#include "foundation/util.h"

namespace Dc {

std::string action_to_str(const d_action& a) {
    // Keep in the order of d_action's alternatives.
    static const char* const names[] = {"CREATE",
                                        "APPEND",
                                        "APPEND_EARLY",
                                        "EXTEND_BOTTOM",
                                        "EXTEND_TOP",
                                        "REPLACE",
                                        "REPLACE_SAY",
                                        "ADD_TRANS_TRIGGER",
                                        "ADD_TRANS_ACTION",
                                        "REPLACE_STATE_TRIGGER",
                                        "ADD_STATE_TRIGGER",
                                        "SET_WEIGHT",
                                        "CHAIN",
                                        "REPLACE_ACTION_TEXT",
                                        "REPLACE_TRIGGER_TEXT",
                                        "CHAIN3"};
    // Catches a missing or extra name, but not two swapped ones, which would compile and print the
    // wrong keyword.
    static_assert(std::size(names) == std::variant_size_v<d_action>);
    return names[a.index()];
}

std::string label_counters::chain_label() {
    // Counting up first makes successive labels differ: from 0 the calls give !chain_1, then
    // !chain_2.
    ++chain_label_;
    return Util::sprintf("!chain_%lld", chain_label_);
}

}  // namespace Dc
