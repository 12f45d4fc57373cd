#pragma once
// TP2 files and their include files read whole, as the installer and the TP2
// queue read them (the file, or the in-memory file of that name).

#include <string>

#include "tp2/language/tp.h"

namespace Tp {

// A TP2 file parsed, its name field set to the file name exactly as passed.
tp_file handle_tp2_filename(const std::string& file);
// A file of TP2 actions (TPA, TPH), or of TP2 patches (TPP).
tp_actions handle_tph_filename(const std::string& file);
tp_patches handle_tpp_filename(const std::string& file);

}  // namespace Tp
