// SPL effect listing and item description on any bytes behind a valid signature.
#include <cstdio>
#include <string>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/eff_table.h"
#include "resources/load_effects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = [] {
        std::FILE* f = std::fopen("/dev/null", "w");
        Util::set_screen(f);
        return f;
    }();
    (void)sink;
    std::string in(reinterpret_cast<const char*>(data), size);
    // Inputs shorter than the signature go through as they are, so the readers meet truncated
    // files too.
    if (in.size() >= 8) {
        in.replace(0, 8, "SPL V1  ");
    }
    // Called outside the try: this listing must not throw on any input, whereas describe_itm may
    // refuse one.
    Load::eff_of_spl_itm(in);
    try {
        Eff_table::describe_itm(in);
    } catch (const Util::Error&) {
    }
    return 0;
}
