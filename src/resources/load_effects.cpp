/*
 * Reads effect records out of the raw bytes of an EFF, ITM or SPL file. Both entry points check
 * the eight-byte signature before they read a field. An EFF yields one record from fixed offsets,
 * and its errors reach the caller. An ITM or SPL goes through a helper that throws, and the
 * wrapper turns such an error into a message and an empty list.
 */
#include "resources/load_effects.h"

#include <cstdio>
#include <string>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/util.h"

namespace Load {

namespace {

constexpr long long block_size = 48;

std::string signature_of(std::string_view contents) {
    // Checked first because substr would quietly return a shorter string for such a file.
    if (contents.size() < 8) {
        throw Util::Invalid_argument("String.sub");
    }
    return std::string(contents.substr(0, 8));
}

std::vector<effect> blocks_of(std::string_view contents) {
    std::string sig = signature_of(contents);
    if (sig != "ITM V1  " && sig != "ITM V2.0" && sig != "SPL V1  ") {
        throw Util::Failure("not a valid SPL/ITM file (unknown signature [" + sig + "])");
    }
    long long first = Util::int_of_str_off(contents, 106);
    // An offset before the start or past the end gives no count to trust: the
    // blocks it would imply were never in the file.
    Util::check_range(contents.size(), first, 0);
    // The division drops a tail shorter than one block: 250 bytes with first at 150 leave 100,
    // which gives 2 blocks.
    long long count = (static_cast<long long>(contents.size()) - first) / block_size;
    std::vector<effect> out;
    out.reserve(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
        long long o = first + block_size * i;
        try {
            out.push_back(
                {Util::short_of_str_off(contents, o), Util::byte_of_str_off(contents, o + 2),
                 Util::int_of_str_off(contents, o + 4), Util::int_of_str_off(contents, o + 8),
                 Util::byte_of_str_off(contents, o + 13), o});
        } catch (const Util::Error&) {
            // A block whose fields cannot be read still takes its place, as zeros, so later
            // effects keep their index.
            out.push_back({0, 0, 0, 0, 0, 0});
        }
    }
    return out;
}

}  // namespace

std::vector<effect> eff_of_eff(std::string_view contents) {
    if (signature_of(contents) != "EFF V2.0") {
        throw Util::Failure("not a valid EFF v2.0 file (wrong sig)");
    }
    // The two zeros are byte13 and offset, which have no meaning without a block.
    return {{Util::int_of_str_off(contents, 16), Util::int_of_str_off(contents, 20),
             Util::int_of_str_off(contents, 28), Util::int_of_str_off(contents, 32), 0, 0}};
}

std::vector<effect> eff_of_spl_itm(std::string_view contents) {
    try {
        return blocks_of(contents);
    } catch (const Util::Error& e) {
        std::FILE* out = Util::screen();
        std::fprintf(out,
                     "ERROR: %s\nERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n",
                     e.printable().c_str());
        std::fflush(out);
        return {};
    }
}

}  // namespace Load
