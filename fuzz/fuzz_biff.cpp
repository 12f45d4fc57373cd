// BIFF reader and extraction, over plain and block-compressed archives. The
// first byte chooses the form: the input as it is, a plain archive, raw bytes
// after the compressed signature, or a plain archive cut into well-formed
// compressed blocks (so that corrupt tables are reached behind valid zlib).
#include <zlib.h>

#include <cstdint>
#include <string>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "fuzz_common.h"
#include "resources/biff.h"

namespace {

// Builds an archive from the input, loads it through an in-memory file, and extracts a limited
// number of files and tilesets, both whole and through a sink. Util::Error is an accepted outcome
// at each step, and catching it per entry lets the others still be tried. The block form written
// here is the signature and the full unpacked size, then for each block its unpacked size, its
// packed size and the zlib data.
std::string compress_blocks(const std::string& archive, std::size_t block) {
    std::string out = "BIFCV1.0" + Util::str_of_int(static_cast<long long>(archive.size()));
    // The last block may be short: 50 bytes in blocks of 16 give 16, 16, 16 and 2.
    for (std::size_t start = 0; start < archive.size(); start += block) {
        std::string piece = archive.substr(start, block);
        // The worst-case size goes in as the room available; compress replaces it with the real
        // length, to which the string is then cut.
        uLongf len = compressBound(static_cast<uLong>(piece.size()));
        std::string z(len, '\0');
        compress(reinterpret_cast<Bytef*>(z.data()), &len,
                 reinterpret_cast<const Bytef*>(piece.data()), static_cast<uLong>(piece.size()));
        z.resize(len);
        out += Util::str_of_int(static_cast<long long>(piece.size()));
        out += Util::str_of_int(static_cast<long long>(z.size()));
        out += z;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    if (size < 2) {
        return 0;
    }
    std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string file;
    switch (data[0] % 4) {
        case 0:
            file = rest;
            break;
        case 1:
            file = "BIFFV1  " + rest;
            break;
        case 2:
            file = "BIFCV1.0" + rest;
            break;
        default:
            // The block size runs from 16 to 4096 and is not zero, which would keep the splitting
            // loop from advancing.
            file = compress_blocks("BIFFV1  " + rest, 16 + data[1] * 16u);
            break;
    }
    // Must outlive the reads below, since its destructor closes the descriptor that the path
    // names.
    fuzz::mem_file f(file);
    try {
        Biff::biff b = Biff::load_biff(f.path());
        std::size_t sent = 0;
        Biff::chunk_sink sink = [&](std::string_view p) { sent += p.size(); };
        // The cap bounds the work for one input, however many entries its table lists.
        for (std::size_t i = 0; i < b.files.size() && i < 32; ++i) {
            try {
                std::string got = Biff::extract_file(b, static_cast<long long>(i));
                // An extraction that returns must give exactly the size in the table; the trap
                // turns a mismatch into a crash the fuzzer reports.
                if (got.size() != b.files[i].size) {
                    __builtin_trap();
                }
                Biff::copy_file(b, static_cast<long long>(i), sink, false);
            } catch (const Util::Error&) {
            }
        }
        for (std::size_t j = 0; j < b.tilesets.size() && j < 8; ++j) {
            try {
                Biff::extract_tis(b, static_cast<long long>(j));
                Biff::copy_file(b, static_cast<long long>(j), sink, true);
            } catch (const Util::Error&) {
            }
        }
        try {
            // The index is one past the last file, or 0 when there are none.
            Biff::extract_file(b, static_cast<long long>(b.files.size()));
        } catch (const Util::Error&) {
        }
    } catch (const Util::Error&) {
    }
    return 0;
}
