// Arbitrary bytes as a creature file: reading either fails cleanly or gives a
// value that writes out and reads back unchanged, but for the header's offsets.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/failure.h"
#include "resources/cre.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view contents(reinterpret_cast<const char*>(data), size);
    Cre::cre c;
    try {
        c = Cre::cre_of_string(contents);
    } catch (const Util::Error&) {
        return 0;
    }
    // More than 0xFFFF items cannot be told from empty slots; too big to matter.
    if (c.items.size() >= 0xFFFF) {
        return 0;
    }
    std::string written = Cre::string_of_cre(c);
    Cre::cre back = Cre::cre_of_string(written);
    std::string again = Cre::string_of_cre(back);
    back.header = c.header;
    if (!(back == c) || again != written) {
        std::abort();
    }
    return 0;
}
