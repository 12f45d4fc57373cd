// CBF conversion. The first byte chooses the input: as it is, raw bytes as
// the stream behind a header, or a valid stream of the input cut short. A
// failed conversion must leave nothing in the output folder; a successful
// one is opened as an archive.
#include <dirent.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "fuzz_common.h"
#include "resources/biff.h"
#include "resources/cbif.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

const std::string& out_dir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/quenk-fuzz-cbf-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    return dir;
}

int entries_in(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    int n = 0;
    while (dirent* e = ::readdir(d)) {
        n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    }
    ::closedir(d);
    return n;
}

std::string header(std::uint8_t name_len, std::size_t ul, std::size_t cl) {
    return "BIF V1.0" + Util::str_of_int(name_len) + std::string(name_len, 'n') +
           Util::str_of_int(static_cast<long long>(ul)) +
           Util::str_of_int(static_cast<long long>(cl));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    if (size < 3) {
        return 0;
    }
    std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::string file;
    switch (data[0] % 3) {
        case 0:
            file = rest;
            break;
        case 1:
            file = header(data[1], rest.size(), rest.size()) + rest;
            break;
        default: {
            std::string archive = "BIFFV1  " + rest;
            uLongf len = compressBound(static_cast<uLong>(archive.size()));
            std::string z(len, '\0');
            compress(reinterpret_cast<Bytef*>(z.data()), &len,
                     reinterpret_cast<const Bytef*>(archive.data()),
                     static_cast<uLong>(archive.size()));
            z.resize(len);
            if (data[2] & 1) {
                z.resize(z.size() * data[2] / 256);
            }
            file = header(data[1], archive.size(), z.size()) + z;
        }
    }
    fuzz::mem_file in(file);
    std::string out = out_dir() + "/out.bif";
    try {
        Cbif::cbf2bif(own_paths(), in.path(), out);
    } catch (const Util::Error&) {
        if (entries_in(out_dir()) != 0) {
            std::abort();  // a failed conversion left a file behind
        }
        return 0;
    }
    try {
        Biff::biff b = Biff::load_biff(out);
        for (std::size_t i = 0; i < b.files.size() && i < 8; ++i) {
            try {
                Biff::extract_file(b, static_cast<long long>(i));
            } catch (const Util::Error&) {
            }
        }
    } catch (const Util::Error&) {
    }
    ::unlink(out.c_str());
    return 0;
}
