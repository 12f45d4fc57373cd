#pragma once
// TP2 files and their include files read whole, as the installer and the TP2
// queue read them (the file, or the in-memory file of that name).

#include <string>

#include "tp2/language/tp.h"

namespace Case_ins {
class resolver;
}

// The TP2 files, read with the game's resolver.
namespace Tp {

// A TP2 file parsed, its name field set to the file name exactly as passed.
// The driver's queue reads the files it installs with the first: their MODDER
// flag turns modder mode on once the flag list is read. Every other read in
// the middle of a run (to uninstall, reinstall, recover or name a component
// of another file) is the second, which keeps the run's mode.
tp_file handle_queued_tp2_filename(Case_ins::resolver& paths, const std::string& file);
tp_file handle_tp2_filename(Case_ins::resolver& paths, const std::string& file);
// A file of TP2 actions (TPA, TPH), or of TP2 patches (TPP).
tp_actions handle_tph_filename(Case_ins::resolver& paths, const std::string& file);
tp_patches handle_tpp_filename(Case_ins::resolver& paths, const std::string& file);

}  // namespace Tp
