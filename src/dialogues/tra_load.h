#pragma once
// Loading translation files (TRA through the D grammar, TRB as written by
// --trbify) for the command line's TRA list and for the TP2 installer.

#include <string>

#include "strings/dc.h"

namespace Case_ins {
class resolver;
}

namespace Dc {

// The (number, text) pairs of a TRA file, after "[%s] has %d translation
// strings"; none for a file that is neither on disk nor in memory. Its @N and
// !N text resolve against texts (see Dparser::tra_file).
trans_pairs get_tra_list_filename(Case_ins::resolver& paths, const std::string& file,
                                  text_target texts = {});
// The same pairs added to the current translation table of run_strings.
void handle_tra_filename(Case_ins::resolver& paths, strings& run_strings, const std::string& file,
                         text_target texts = {});

}  // namespace Dc
