#pragma once
// The effects of an EFF, ITM or SPL file, as the effect listing shows them.
//
// EFF V2.0: "EFF V2.0" at 0, then opcode at 16, target at 20, parameter 1 at 28
// and parameter 2 at 32 (32 bits each). ITM and SPL: the signature at 0
// ("ITM V1  ", "ITM V2.0" or "SPL V1  ") and the feature-block offset at 106;
// every 48-byte block from there to the end of the file is one effect, those of
// the abilities included (layout in resources/eff_table.h).

#include <string_view>
#include <vector>

namespace Load {

struct effect {
    long long opcode;
    long long target;
    long long param1;
    long long param2;
    long long byte13;  // the byte at offset 13 of the block
    long long offset;  // where the block starts in the file
    bool operator==(const effect&) const = default;
};

// The one effect of an EFF file; Failure("not a valid EFF v2.0 file (wrong sig)")
// for another signature, the field readers' failure for a short file.
std::vector<effect> eff_of_eff(std::string_view contents);

// The effect blocks of an ITM or SPL file. Never fails: a bad file prints two
// ERROR lines on standard output and gives no effects.
std::vector<effect> eff_of_spl_itm(std::string_view contents);

}  // namespace Load
