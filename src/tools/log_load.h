#pragma once
// Reading the installation log at the start of the run.

#include "tp2/install/tp_log.h"

namespace Case_ins {
class resolver;
}

namespace Main {

// Reads Quenk.log into log (the run's, Tp::install_session::log) in file order, each TP2 path
// upper-cased: an entry Installed, a temporarily uninstalled line
// Temporarily_Uninstalled in its own place among them. A missing
// log prints "WARNING: parsing log [%s]: %s\n" and leaves the log empty, so
// every component counts as not installed. A log that is there but cannot be
// read or parsed stops the run (Failure naming it), the file untouched: a log
// of this run's components alone would lose every component installed before.
void load_log(Case_ins::resolver& paths, Tp::installation_log& log);

}  // namespace Main
