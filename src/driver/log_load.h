#pragma once
// Reading the installation log at the start of the run.

namespace Main {

// Reads Quenk.log into Tp::installed_log(): every entry Installed, its TP2 path
// upper-cased, in file order. A missing or unreadable log prints
// "WARNING: parsing log [%s]: %s\n" and leaves the log empty, so every
// component counts as not installed.
void load_log();

}  // namespace Main
