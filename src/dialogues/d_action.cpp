#include "dialogues/d_action.h"

#include "foundation/util.h"

namespace Dc {

namespace {

// The numbers of the labels CHAIN3 and the chains make up. Lifetime: the run,
// so labels made by two components never meet.
struct label_counters {
    long long c3du = 0;
    long long chain_label = 0;
};
label_counters counters;

}  // namespace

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
    static_assert(std::size(names) == std::variant_size_v<d_action>);
    return names[a.index()];
}

long long get_c3du_counter() {
    return counters.c3du++;
}

std::string chain_label() {
    ++counters.chain_label;
    return Util::sprintf("!chain_%lld", counters.chain_label);
}

void reset_chain_counters() {
    counters.c3du = 0;
    counters.chain_label = 0;
}

}  // namespace Dc
