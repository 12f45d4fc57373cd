#pragma once
// The literal texts that the D, BAF and TP2 grammars build, recorded while a
// tool asks for them (--traify, --forceify): each text once, the newest first.

#include <deque>
#include <optional>
#include <unordered_set>

#include "resources/lse.h"
#include "strings/tlk_string.h"

namespace Dlg {

// Starts recording with an empty list.
void start_local_strings();
// Ends recording and returns the list, newest first; none when not recording.
std::optional<std::deque<tlk_string>> take_local_strings();
bool recording_local_strings();
// Adds a literal text at the front unless an equal one is recorded already;
// nothing when not recording.
void record_local_string(const Tlk::lse& l);
// Not recording, nothing recorded.
void reset_local_strings();

}  // namespace Dlg
