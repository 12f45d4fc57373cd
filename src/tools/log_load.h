#pragma once
// Reading the installation log at the start of the run.

namespace Main {

// Reads Quenk.log into Tp::installed_log(): every entry Installed, its TP2 path
// upper-cased, in file order, then the temporarily uninstalled ones. A missing
// log prints "WARNING: parsing log [%s]: %s\n" and leaves the log empty, so
// every component counts as not installed. A log that is there but cannot be
// read or parsed stops the run (Failure naming it), the file untouched: a log
// of this run's components alone would lose every component installed before.
void load_log();

}  // namespace Main
