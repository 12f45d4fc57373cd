// EFF reading on any bytes.
#include <string>

#include "foundation/failure.h"
#include "resources/load_effects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    // Inputs of eight bytes or more get the signature written over their start; shorter ones reach
    // the reader unchanged.
    if (in.size() >= 8) {
        in.replace(0, 8, "EFF V2.0");
    }
    try {
        Load::eff_of_eff(in);
    } catch (const Util::Error&) {
    }
    return 0;
}
