// Both TLK readers over the same bytes; what they read must write back and
// read again unchanged, and the printers must take any entry.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/failure.h"
#include "fuzz_common.h"
#include "resources/tlk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::mem_file f(bytes);
    Tlk::table small;
    bool small_ok = false;
    try {
        small = Tlk::load_small_fast_tlk(f.path());
        small_ok = true;
    } catch (const Util::Error&) {
    }
    try {
        Tlk::table big = Tlk::load_big_slow_tlk(f.path());
        // The big reader fails on a bad text range where the small one logs
        // it, so whatever it reads the small reader reads the same.
        if (!small_ok || big != small) {
            std::abort();
        }
    } catch (const Util::Error&) {
    }
    if (!small_ok) {
        return 0;
    }
    fuzz::mem_file back(Tlk::marshal_tlk(small));
    if (Tlk::load_small_fast_tlk(back.path()) != small) {
        std::abort();
    }
    for (std::size_t i = 0; i < small.size() && i < 16; ++i) {
        try {
            Tlk::pretty_print(small, static_cast<long long>(i));
            Tlk::short_print(small[i], 10);
        } catch (const Util::Failure&) {
        }
        Tlk::one_line_pretty_print(small, -1);
    }
    return 0;
}
