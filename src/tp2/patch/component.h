#pragma once
// What the interpreters see of the component being installed: the backed-up
// writer its writes go through and its READLN answers. The installer's
// component object (tp2/install/component_run.h) is one; it is made when the
// component starts and gone with it, and reaches the patches through
// patch_handlers::component. Patches run outside a component see none: their
// writes are not backed up and READLN has no answers to replay.

#include <deque>
#include <string>

namespace Util {
class backup_writer;
}

namespace Tp {

// One READLN answer: the variable as written and the line given for it.
struct readln_reply {
    std::string variable;
    std::string answer;
};

struct component_state {
    // The component's backed-up writer, for every file it writes; null while
    // it has none.
    Util::backup_writer* writer = nullptr;
    // READLN answers, newest first: filled from the component's READLN record
    // before a replay, saved to it after an interactive run.
    std::deque<readln_reply> readln_replies;
};

}  // namespace Tp
