#pragma once
// The two records the installer keeps beside a component's backups, so that a
// later non-interactive reinstall repeats what the player gave the first time:
//
//   ARGS.<n>    the --args values, %argv[0]%, %argv[1]%, ... in that order:
//               "QUENKARG" and a version byte 1, a u32 count, then per value
//               a u32 length and the bytes.
//   READLN.<n>  the ACTION_READLN replies, oldest first: "QUENKRLN" and a
//               version byte 1, a u32 count, then per reply the variable and
//               the reply, each a u32 length and the bytes.
//
// Little-endian throughout. A reader checks every length against the bytes
// left and rejects a record with trailing bytes, so a damaged record is
// reported instead of replaying half of it.

#include <string>
#include <vector>

#include "tp2/patch/engine.h"

namespace Tp {

std::string args_record_bytes(const std::vector<std::string>& values);
std::vector<std::string> read_args_record(const std::string& bytes);
std::string readln_record_bytes(const std::vector<readln_reply>& replies);
std::vector<readln_reply> read_readln_record(const std::string& bytes);

// Writes a record's bytes over path through a temporary file.
void write_record(const std::string& path, const std::string& bytes);
// The whole record at path.
std::string read_record(const std::string& path);

}  // namespace Tp
