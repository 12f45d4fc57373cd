// The creature patches on arbitrary contents: each either fails cleanly or
// gives new contents; none reads or writes outside the buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "fuzz_common.h"
#include "fuzz_patch_run.h"
#include "resources/load.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/patch.h"

namespace {

using namespace Tp;

// Wraps a number as a literal patch expression by way of its decimal text, so the patch table
// below can pass plain integers.
tp_pe n(long long v) {
    return pe_literal(std::to_string(v));
}

// Built on the first call and kept for later inputs. The adding patches stand before the removing
// ones for the same spell name, and the item patches come last.
const std::vector<tp_patch>& patches() {
    static const std::vector<tp_patch> all = [] {
        using namespace Pat;
        // The last field takes the negation of two_handed, so passing false here stores true.
        auto item = [](const std::string& slots, bool equip, bool two_handed) {
            return cre_item{"FUZZ", n(1), n(2), n(3), "IDENTIFIED", slots, equip, !two_handed};
        };
        return std::vector<tp_patch>{
            ADD_KNOWN_SPELL{"SPWI101", n(1), "WIZARD"},
            REMOVE_KNOWN_SPELL{{"SPWI101", "SPPR101"}},
            ADD_MEMORIZED_SPELL{"SPWI101", n(0), "WIZARD"},
            REMOVE_MEMORIZED_SPELL{{"SPWI101", "SPPR101"}},
            ADD_CRE_ITEM{item("RING INV", false, false)},
            ADD_CRE_ITEM{item("WEAPON2 QUIVER", true, true)},
            REPLACE_CRE_ITEM{item("WEAPON1 SHIELD INV", true, true)},
        };
    }();
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    fuzz::patch_run& run = fuzz::the_patch_run();
    Load::game& game = run.game;
    const Tp::patch_interpreter& interp = run.interp;
    // The first byte picks the version, so the fields are reached at all.
    static const char* const versions[] = {"CRE V1.0", "CRE V9.0", "CRE V2.2", "CRE V1.2"};
    // The remainder picks the signature: a first byte of 6 gives index 2, "CRE V2.2". Empty input
    // leaves the contents empty, and the patches still run on them.
    std::string contents = size > 0 ? versions[data[0] % 4] : "";
    if (size > 1) {
        contents.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    for (const tp_patch& p : patches()) {
        // The catch sits inside the loop, so a patch that refuses the contents does not keep the
        // later ones from running.
        try {
            interp.process_patch2("fuzz.cre", game, contents, p);
        } catch (const Util::Error&) {
        }
    }
    return 0;
}
