#pragma once
// Loading translation files: the TRA list of the command line, and the TRA
// loader the TP2 installer is handed.

#include <string>

#include "strings/dc.h"

namespace Main {

// The (number, text) pairs of a TRA file, after "[%s] has %d translation
// strings"; none for a file that is neither on disk nor in memory.
Dc::trans_pairs get_tra_list_filename(const std::string& file);
// The same pairs added to the current translation table.
void handle_tra_filename(const std::string& file);

}  // namespace Main
