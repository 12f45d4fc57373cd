#pragma once
// The command-line tools that move texts between source files, translation
// files and string tables: a string table built from TRA files, TRB files,
// TRA texts put back into a D file, literal texts moved out into a TRA file,
// and literal texts turned into forced string references.

#include <string>
#include <vector>

#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"
#include "tools/output.h"

namespace Main {

// --make-tlk: the game's dialog.tlk replaced by the literal texts of the TRA
// files, entry N taking the text numbered N (files in command-line order);
// the new strings of the run are numbered after it.
void make_tlk(Dc::strings& strings, Load::game& g, const std::vector<std::string>& files);

// The three below say where they write with the internal-debugging option.
// The TRA files of trbify and untraify resolve their @N and !N text against
// texts (Dparser::tra_file).

// --trbify: the TRA file written as a TRB file (strings/trb.h) beside it (or
// where out puts it).
void trbify(Case_ins::resolver& paths, const std::string& file, Dc::text_target texts,
            const output& out, const Util::flags& flags);

// --untraify-d with --untraify-tra: each @N of the D file replaced by the
// text numbered N in the TRA file; the D file is rewritten (or written where
// out puts it).
void untraify(Case_ins::resolver& paths, const std::string& d_file, const std::string& tra_file,
              Dc::text_target texts, const output& out, const Util::flags& flags);

// --traify: the literal texts of a BAF, D or TP2 file moved into a TRA file
// numbered from first, the file rewritten with @N in their place (both
// where out puts them); its scripts read against g and the IDS maps of ids.
void traify(Load::game& g, Bcs::ids_cache& ids, const std::string& file, long long first,
            bool comment, const output& out, const Util::flags& flags);

// --forceify: the D or TP2 file on standard output, each literal text found
// in dialog.tlk marked with its string reference (!N ~text~).
void forceify(Load::game& g, Bcs::ids_cache& ids, const std::string& file);

}  // namespace Main
