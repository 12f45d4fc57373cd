// DLG reading: the lenient and strict readers on any bytes, and for every file
// the strict reader accepts, a write and read-back that settles on fixed bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogues/dlg.h"
#include "dialogues/origins.h"
#include "foundation/failure.h"
#include "foundation/util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = [] {
        std::FILE* f = std::fopen("/dev/null", "w");
        Util::set_screen(f);
        return f;
    }();
    (void)sink;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    Dlg::origins from;
    Dlg::load_dlg("fuzz", in, &from);
    try {
        Dlg::dlg d = Dlg::load_dlg_strict("fuzz", in, &from);
        std::string first, second, third;
        Dlg::save_dlg(d, first);
        // Blank actions and stray journal-kind bits are dropped on the first
        // read-back; after that the bytes must not change.
        Dlg::dlg d2 = Dlg::load_dlg_strict("fuzz", first);
        Dlg::save_dlg(d2, second);
        Dlg::dlg d3 = Dlg::load_dlg_strict("fuzz", second);
        Dlg::save_dlg(d3, third);
        if (second != third) {
            std::abort();
        }
    } catch (const Util::Error&) {
    }
    return 0;
}
