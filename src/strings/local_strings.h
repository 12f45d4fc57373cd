#pragma once
// The literal texts that the D, BAF and TP2 grammars build, recorded while a
// tool asks for them (--traify, --forceify): each text once, the newest first.
// The tool makes a recording for as long as it records and hands it to the
// parses in their text target (Dc::text_target); a parse handed none records
// nothing.

#include <deque>
#include <unordered_set>

#include "resources/lse.h"
#include "strings/tlk_string.h"

namespace Dlg {

class recording {
public:
    // Adds a literal text at the front unless an equal one is recorded already.
    void record(const Tlk::lse& l);
    // The texts recorded, newest first; the recording is empty afterwards.
    std::deque<tlk_string> take();

private:
    std::deque<tlk_string> list_;
    // A big file records thousands of texts: the test for an equal one must
    // not walk the list.
    std::unordered_set<Tlk::lse, Tlk::lse_hash> seen_;
};

}  // namespace Dlg
