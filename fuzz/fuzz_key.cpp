// KEY reader, and the writer and listings over whatever it accepts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/failure.h"
#include "fuzz_common.h"
#include "resources/key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Key::key k;
    try {
        k = Key::load_key("fuzz.key", bytes);
    } catch (const Util::Error&) {
        return 0;
    }
    std::size_t count = 0;
    // The listings go to a callback that only adds up lengths, so their text is built but printed
    // nowhere.
    Key::printer print = [&](const std::string& s) { count += s.size(); };
    Key::list_biff(k, print);
    Key::list_key(k, print);
    Key::list_of_key_resources(k);
    try {
        // What was read writes back and reads again as the same index.
        Key::key back = Key::load_key("back.key", Key::marshal_key(k));
        // Only the numbers of resources and biffs are compared, not their names or locations. A
        // refusal to write or reread is accepted.
        if (back.resources.size() != k.resources.size() || back.biffs.size() != k.biffs.size()) {
            std::abort();
        }
    } catch (const Util::Error&) {
    }
    // Looking up at most 16 resources bounds the work on a large index, and one failed lookup does
    // not stop the rest.
    for (std::size_t i = 0; i < k.resources.size() && i < 16; ++i) {
        try {
            Key::bif_of_resource(k, k.resources[i].name.str(),
                                 Key::ext_of_key(k.resources[i].res_type));
        } catch (const Util::Error&) {
        }
    }
    if (!k.biffs.empty()) {
        try {
            Key::list_biff_contents(k, print, {k.biffs[0].path});
        } catch (const Util::Error&) {
        }
        // Removal comes last, after the listings and lookups have used the index, and outside the
        // try, so an error thrown here ends the run.
        Key::remove_biff(k, k.biffs[0].path);
    }
    return 0;
}
