// The TRB reader over any bytes: it reads a whole file or refuses it, and
// what it reads writes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/failure.h"
#include "fuzz_common.h"
#include "strings/trb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Dc::trans_pairs pairs;
    try {
        pairs = Dc::pairs_of_trb(bytes, "fuzz.trb");
    } catch (const Util::Failure&) {
        return 0;
    }
    if (Dc::trb_of_pairs(pairs) != bytes) {
        std::abort();
    }
    return 0;
}
