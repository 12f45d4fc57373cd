#pragma once
// TP2 text that installs a folder of game files: for each file one COPY into
// the override folder, followed by one SAY for each string reference inside
// it that lies above a minimum, with the text the game's string tables give
// it. References at or below the minimum are the game's own strings and need
// no SAY.
//
// The references read from each kind of file (little-endian, labels as
// written after SAY; "0x%x" labels are the offsets):
//   ARE  "AREAV1.0": count u16 at 90, base u32 at 92; "AREAV9.1": count u16
//        at 106, base u32 at 108; entry i at base + 196 i + 100. Any other
//        signature has none.
//   CRE  8 NAME1, 12 NAME2, then 164 to 560 in steps of 4
//   ITM  8 NAME1, 12 NAME2, 80 UNIDENTIFIED_DESC, 84 DESC, then 4 bytes into
//        every effect block of opcode 139
//   SPL  8 NAME1, 12 NAME2, 80 UNIDENTIFIED_DESC, then the effects as for ITM
//   EFF  28 when the effect's opcode is 139
//   STO  12 NAME2

#include <string>
#include <vector>

#include "resources/load.h"
#include "tools/output.h"

namespace Automate {

// The TP2 text for every non-empty entry of each folder, in list order, through
// out. A folder that is a regular file is passed over; one that cannot be
// listed raises. Problems with single files are reported on the screen and the
// log, and the next entry follows.
void automate(Load::game& g, const std::vector<std::string>& folders, long long min,
              const Main::output& out);

}  // namespace Automate
