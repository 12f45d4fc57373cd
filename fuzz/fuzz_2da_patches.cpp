// The 2DA table patches on arbitrary tables: each either fails cleanly or
// gives new contents. The first bytes pick the row, column and required count.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/var.h"
#include "fuzz_common.h"
#include "fuzz_patch_run.h"
#include "resources/load.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/patch.h"

// Runs a fixed list of table patches, one after another, on the same input table. Each patch
// starts from the original contents, and its result is dropped; what the patches can pass on lies
// in the shared run, under the names "p" and "q". That is why the order of the list matters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Tp;
    using namespace Tp::Pat;
    fuzz::quiet();
    if (size < 3) {
        return 0;
    }
    fuzz::patch_run& run = fuzz::the_patch_run();
    Load::game& game = run.game;
    const Tp::patch_interpreter& interp = run.interp;
    Var::store& vars = run.vars;
    // The modulo keeps the numbers small, so they often fall inside a small table: a byte of 37
    // gives row 5.
    const tp_pe row = pe_literal(std::to_string(data[0] % 16));
    const tp_pe column = pe_literal(std::to_string(data[1] % 8));
    const tp_pe required = pe_literal(std::to_string(data[2] % 6));
    const std::string contents(reinterpret_cast<const char*>(data) + 3, size - 3);
    // Clears variables left by an earlier input, so they cannot affect this one.
    vars.reset();
    const std::vector<tp_patch> patches = {
        SET_2DA_ENTRY{row, column, required, pe_literal("X")},
        SET_2DA_ENTRY_LATER{"p", row, column, pe_literal("Y")},
        SET_2DA_ENTRY_LATER{"p", column, row, pe_literal("0x10")},
        SET_2DA_ENTRIES_NOW{"p", required},
        READ_2DA_ENTRIES_NOW{"q", required},
        READ_2DA_ENTRY_FORMER{"q", row, column, "v"},
        INSERT_2DA_ROW{row, required, pe_literal("a b c")},
    };
    for (const tp_patch& p : patches) {
        // Caught per patch, so one that fails does not keep the later ones from running.
        try {
            interp.process_patch2("fuzz.2da", game, contents, p);
        } catch (const Util::Error&) {
        }
    }
    return 0;
}
