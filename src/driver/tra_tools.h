#pragma once
// The command-line tools that move texts between source files, translation
// files and string tables: a string table built from TRA files, TRB files,
// TRA texts put back into a D file, literal texts moved out into a TRA file,
// and literal texts turned into forced string references.
//
// A TRB file holds one translation list (what a TRA file parses to), so it
// loads without the grammar. Only this program reads it. Concretely:
//   "QTRB"                 magic
//   u32 version            1
//   u32 count              number of pairs
//   count records, each:
//     i64 number           as two u32, low half first
//     u8 kind              0 string reference, 1 literal text, 2 TRA reference
//     kind 0 and 2: i64 value (two u32, low half first)
//     kind 1: four texts (male, male sound, female, female sound), each a
//             u32 length and that many bytes
// All integers little-endian. Every record takes at least 17 bytes, which
// bounds the count before anything is allocated.

#include <string>
#include <vector>

#include "driver/options.h"
#include "resources/load.h"
#include "strings/dc.h"

namespace Main {

// --make-tlk: the game's dialog.tlk replaced by the literal texts of the TRA
// files, entry N taking the text numbered N (files in command-line order).
void make_tlk(Load::game& g, const std::vector<std::string>& files);

// The bytes of a TRB file holding pairs.
std::string trb_of_pairs(const Dc::trans_pairs& pairs);
// The pairs of a TRB file's bytes; Failure naming file when they are not a
// whole TRB file of a known version.
Dc::trans_pairs pairs_of_trb(const std::string& bytes, const std::string& file);
// --trbify: the TRA file written as a TRB file beside it (or under --out).
void trbify(const std::string& file);

// --untraify-d with --untraify-tra: each @N of the D file replaced by the
// text numbered N in the TRA file; the D file is rewritten (or written
// under --out).
void untraify(const std::string& d_file, const std::string& tra_file);

// --traify: the literal texts of a BAF, D or TP2 file moved into a TRA file
// numbered from first, the file rewritten with @N in their place.
void traify(const std::string& file, long long first, bool comment);

// --forceify: the D or TP2 file on standard output, each literal text found
// in dialog.tlk marked with its string reference (!N ~text~).
void forceify(const Load::game& g, const std::string& file);

}  // namespace Main
