// Arbitrary diff text against arbitrary text, and diffs of arbitrary text pairs.
// The input is cut at its first NUL byte into two texts (the second empty when
// there is none); its first byte picks the context length.
//
// - Applying the second text as a diff to the first, forwards, in reverse and
//   with classification, either fails cleanly or gives an answer.
// - The diff between the two texts turns each into the other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "xdiff/diff.h"
#include "xdiff/xdiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = [] {
        std::FILE* f = std::fopen("/dev/null", "w");
        Util::set_screen(f);
        return f;
    }();
    (void)sink;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t cut = input.find('\0');
    std::string_view text = input.substr(0, cut);
    std::string_view other =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    for (bool reverse : {false, true}) {
        try {
            Xdiff::patch_result r =
                reverse ? Xdiff::xdiff_revpatch(text, other) : Xdiff::xdiff_patch(text, other);
            // What was rejected is a diff in its own right and reads again.
            Xdiff::xdiff_patch(text, r.rejects);
        } catch (const Util::Error&) {
        }
    }
    try {
        Diff::do_patch(text, other, true);
    } catch (const Util::Error&) {
    }

    int context = size > 0 ? data[0] % 5 : 0;
    std::string d = Xdiff::xdiff_diff(text, other, context);
    Xdiff::patch_result fwd = Xdiff::xdiff_patch(text, d);
    Xdiff::patch_result back = Xdiff::xdiff_revpatch(other, d);
    if (fwd.text != other || !fwd.rejects.empty() || back.text != text || !back.rejects.empty()) {
        std::abort();
    }
    return 0;
}
