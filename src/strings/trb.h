#pragma once
// TRB files: one translation list (what a TRA file parses to) in a form that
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

#include "strings/dc.h"

namespace Dc {

// The bytes of a TRB file holding pairs.
std::string trb_of_pairs(const trans_pairs& pairs);
// The pairs of a TRB file's bytes; Failure naming file when they are not a
// whole TRB file of a known version.
trans_pairs pairs_of_trb(const std::string& bytes, const std::string& file);

}  // namespace Dc
