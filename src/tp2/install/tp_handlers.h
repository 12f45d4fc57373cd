#pragma once
// What the installer needs from the driver, which sits above it: the way to
// queue another TP2 file and the saving of the string tables the run writes.
// The parsers and compilers of the lower layers (TP2, TRA, D, DLG and script
// files) are called directly. The driver fills one set per TP2 file; tests
// fill what they need (an empty enqueue_tp2 fails when it is used).

#include <functional>
#include <string>

#include "tp2/install/tp_uninstall.h"

namespace Tp {

struct tp_handlers {
    // Queues another TP2 file to run after the current one.
    std::function<void(const std::string&)> enqueue_tp2;
    // The string tables the run writes, saved after every component.
    string_saving strings;
};

}  // namespace Tp
