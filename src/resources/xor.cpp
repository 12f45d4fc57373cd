/*
 * Recognizes contents marked by two leading FF bytes and decodes them, counting key entries from
 * after that mark, so contents byte 2 meets key entry 0.
 */
#include "resources/xor.h"

namespace Xor {

bool is_encrypted(std::string_view contents) {
    return contents.size() > 2 && static_cast<unsigned char>(contents[0]) == 0xFF &&
           static_cast<unsigned char>(contents[1]) == 0xFF;
}

std::string decrypt(std::string_view contents) {
    if (contents.size() < 2) {
        return {};
    }
    std::string out(contents.substr(2));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ key[i % key.size()]);
    }
    return out;
}

}  // namespace Xor
