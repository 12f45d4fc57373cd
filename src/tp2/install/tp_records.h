#pragma once
// The records the installer keeps in a component's backup folder <backup>/<n>
// beside the uninstall list (whose line forms the backed-up writer writes, in
// foundation/uninstall_list.h), each written and read here:
//
//   UNSETSTR.<n> the strings the component overwrote (Load::game::str_sets,
//                newest first), to put back at its uninstall: "QUENKSTR" and a
//                version byte 1, a u32 count, then per change an i32 string
//                number and the two entries it had before, the dialog entry
//                and the female one (the dialog entry again without a female
//                table), each i32 flags, i32 volume, i32 pitch and the sound
//                and the text as a u32 length and the bytes.
//   ARGS.<n>     the --args values, %argv[0]%, %argv[1]%, ... in that order:
//                "QUENKARG" and a version byte 1, a u32 count, then per value
//                a u32 length and the bytes.
//   READLN.<n>   the ACTION_READLN replies, oldest first: "QUENKRLN" and a
//                version byte 1, a u32 count, then per reply the variable and
//                the reply, each a u32 length and the bytes.
//
// ARGS and READLN let a later non-interactive reinstall repeat what the player
// gave the first time. Little-endian throughout, through the appenders and the
// bounded reader of foundation/fields.h. A reader checks every length against
// the bytes left before it takes them, so a damaged record is reported instead
// of replaying half of it; ARGS and READLN also reject trailing bytes.

#include <string>
#include <vector>

#include "resources/tlk.h"
#include "tp2/patch/engine.h"

namespace Load {
struct game;
}

namespace Tp {

// One overwritten string: its number and the entries it had before.
struct strset_change {
    int strref = 0;
    Tlk::tlk_entry dialog;
    Tlk::tlk_entry dialogf;
};
// The UNSETSTR record of the game's overwritten strings.
std::string strset_record_bytes(const Load::game& game);
// Its changes, newest first. Failure("not a STRING_SET uninstall record") for
// another record, a Failure for a count larger than the bytes can hold, and
// Invalid_argument("index out of bounds") for a record cut short.
std::vector<strset_change> read_strset_record(const std::string& bytes);

std::string args_record_bytes(const std::vector<std::string>& values);
std::vector<std::string> read_args_record(const std::string& bytes);
std::string readln_record_bytes(const std::vector<readln_reply>& replies);
std::vector<readln_reply> read_readln_record(const std::string& bytes);

// Writes a record's bytes over path (found with the game's resolver) through a
// temporary file.
void write_record(Case_ins::resolver& paths, const std::string& path, const std::string& bytes);
// The whole record at path.
std::string read_record(Case_ins::resolver& paths, const std::string& path);

}  // namespace Tp
