// The ARGS and READLN record readers over any bytes: a record is read whole or
// refused, and what is read writes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/failure.h"
#include "fuzz_common.h"
#include "tp2/install/tp_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        if (Tp::args_record_bytes(Tp::read_args_record(bytes)) != bytes) {
            std::abort();
        }
    } catch (const Util::Error&) {
    }
    try {
        if (Tp::readln_record_bytes(Tp::read_readln_record(bytes)) != bytes) {
            std::abort();
        }
    } catch (const Util::Error&) {
    }
    return 0;
}
