// ADD_STORE_ITEM and ADD_MAP_NOTE on any bytes as the store or the area. The
// first byte picks the patch (the store item's position, PLUS, or the map
// note); the rest are the contents. Every input must give new contents or one
// of the field readers' failures, and the new contents must be the old ones
// with at most one record more.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "fuzz_common.h"
#include "fuzz_patch_run.h"
#include "resources/load.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/patch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tp;
    fuzz::quiet();
    fuzz::patch_run& run = fuzz::the_patch_run();
    Load::game& game = run.game;
    const Tp::patch_interpreter& interp = run.interp;
    if (size == 0) {
        return 0;
    }
    const int pick = data[0] % 7;
    const std::string contents(reinterpret_cast<const char*>(data) + 1, size - 1);
    tp_patch patch;
    std::size_t record = 28;
    if (pick == 6) {
        patch = Pat::ADD_MAP_NOTE{pe_literal("7"), pe_literal("8"), Dlg::Tlk_index{5}, "red"};
        record = 52;
    } else {
        std::optional<store_position> where;
        if (pick >= 1 && pick <= 3) {
            where = store_position{"sw1h  potn", static_cast<store_kind>(pick - 1)};
        }
        patch =
            Pat::ADD_STORE_ITEM{pick != 4,
                                "misc01",
                                where,
                                pe_literal("1"),
                                pe_literal("2"),
                                pe_literal("3"),
                                "stolen",
                                pe_literal("7"),
                                pick == 5 ? std::optional<std::string>("unlimited") : std::nullopt};
    }
    try {
        const std::string out = interp.process_patch2("f", game, contents, patch);
        if (out.size() != contents.size() && out.size() != contents.size() + record) {
            std::abort();
        }
    } catch (const Util::Error&) {
    }
    return 0;
}
