// The text patches and the READ pass on any contents. The input is cut at its
// first two NUL bytes into a pattern, a replacement and the contents; the
// first byte also picks offsets and lengths for the reads.
//
// - REPLACE_EVALUATE ends, and its one-pass form (patches that cannot see the
//   contents) gives what the general form gives.
// - REPLACE, REPLACE_TEXTUALLY, EVALUATE_BUFFER and every read either fail
//   cleanly or give an answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/var.h"
#include "fuzz_common.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/patch_text.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

using namespace Tp;

tp_pe n(long long v) {
    return pe_literal(std::to_string(v));
}

std::string take(std::string_view& input) {
    const std::size_t cut = input.find('\0');
    std::string piece(input.substr(0, cut));
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    return piece;
}

std::string attempt(const patch_interpreter& interp, Load::game& game, const std::string& contents,
                    const tp_patch& p) {
    try {
        return interp.process_patch2("f", game, contents, p);
    } catch (const Util::Error& e) {
        return "!" + e.printable();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    static Load::game game;
    game.paths = &own_paths();
    // Each input's strings, IDS maps and variables afresh.
    Dc::strings strings;
    Bcs::ids_cache ids;
    Var::store vars;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const int knob = size > 0 ? data[0] : 0;
    const std::string pattern = take(input);
    const std::string replacement = take(input);
    const std::string contents(input);

    engine_state engine{strings, ids, vars};
    const patch_interpreter interp{patch_handlers{}, engine};

    const tp_patch set = Pat::SET{literal("n"), pe_literal("%MATCH0%")};
    const tp_patch one_pass = Pat::REPLACE_EVALUATE{std::nullopt, pattern, {set}, replacement};
    const tp_patch general = Pat::REPLACE_EVALUATE{
        std::nullopt, pattern, {set, Pat::READ_BYTE{n(0), "unused", n(0)}}, replacement};
    const std::string a = attempt(interp, game, contents, one_pass);
    vars.reset();
    const std::string b = attempt(interp, game, contents, general);
    if (a != b) {
        std::abort();
    }

    attempt(interp, game, contents,
            Pat::REPLACE_TEXTUALLY{std::nullopt, std::nullopt, pattern, replacement,
                                   knob & 1 ? std::optional<tp_pe>(n(knob % 16)) : std::nullopt});
    attempt(
        interp, game, contents,
        Pat::REPLACE{true, knob & 2 ? match_mode(true) : std::nullopt, pattern, Dlg::Tlk_index{1}});
    attempt(interp, game, contents, Pat::EVALUATE_BUFFER{});

    const long long off = (knob % 24) - 4;
    attempt(interp, game, contents, Pat::READ_LONG{n(off), "v", std::nullopt});
    attempt(interp, game, contents, Pat::READ_SSHORT{n(off), "v", std::nullopt});
    attempt(interp, game, contents, Pat::READ_ASCII{n(off), "v", std::nullopt, n(knob % 7 - 1)});
    attempt(interp, game, contents, Pat::READ_ASCII{n(off), "v", "d", std::nullopt});
    attempt(interp, game, contents, Pat::READ_STRREF{n(off), "v", std::nullopt});
    attempt(interp, game, contents,
            Pat::READ_2DA_ENTRY{n(knob % 5), n(knob % 3), n(knob % 4), "v"});
    attempt(interp, game, contents, Pat::COUNT_2DA_ROWS{n(knob % 4), "v"});
    attempt(interp, game, contents, Pat::COUNT_2DA_COLS{"v"});
    attempt(interp, game, contents,
            Pat::COUNT_REGEXP_INSTANCES{std::nullopt, std::nullopt, pattern, "v"});
    return 0;
}
