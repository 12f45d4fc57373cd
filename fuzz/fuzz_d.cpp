// Arbitrary bytes as a D file, a TRA file or an installation log, read by the D
// lexer and grammar: every input gives statements, pairs or entries, or a
// failure of the reader's own kinds; the parse context and the parser engine
// are left as they were; a forced string never writes outside the game's
// string table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "dialogues/dlexer.h"
#include "dialogues/dparser.h"
#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/parsing.h"
#include "foundation/util.h"
#include "fuzz_common.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "strings/local_strings.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

Load::game small_game() {
    Load::game g;
    g.paths = &own_paths();
    for (int i = 0; i < 4; ++i) {
        Tlk::tlk_entry e;
        e.text = "s" + std::to_string(i);
        g.dialog.push_back(e);
    }
    Load::create_dialog_search(g);
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        fuzz::quiet();
        return true;
    }();
    (void)ready;
    if (size == 0) {
        return 0;
    }
    // The first byte picks the entry point, a loading game, modder mode and
    // the recording of literal texts.
    const int entry = data[0] % 3;
    const bool with_game = (data[0] & 4) != 0;
    Util::set_modder_mode((data[0] & 8) != 0);
    Dc::strings strings_;
    strings_.add_trans_strings(
        {{1, Dlg::Local_string{{"one", "", "one", ""}}}, {2, Dlg::Tlk_index{3}}});
    Load::game g = small_game();
    strings_.next_strref = 4;
    std::optional<Dlg::recording> recorded;
    if ((data[0] & 16) != 0) {
        recorded.emplace();
    }
    Dlg::recording* records = recorded ? &*recorded : nullptr;
    const Dc::text_target texts = with_game ? Dc::text_target(strings_, g, records)
                                  : records ? Dc::text_target(*records)
                                            : Dc::text_target();
    const std::string text(data + 1, data + size);
    try {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("FUZZ", text);
        Util::context_guard adopted;
        if (entry == 0) {
            // The maps of the small game, kept over the inputs as a run keeps its own.
            static Bcs::ids_cache ids;
            Dparser::d_file(Dlexer::initial, *lb, with_game ? &g : nullptr,
                            with_game ? &ids : nullptr, texts);
        } else if (entry == 1) {
            Dparser::tra_file(Dlexer::initial, *lb, texts);
        } else {
            Dparser::log_file(Dlexer::initial, *lb);
        }
    } catch (const Parsing::Parse_error&) {
    } catch (const Util::Not_found&) {
    } catch (const Util::Failure&) {
    }
    if (g.dialog.size() != 4 || Util::context_depth() != 0 || Parsing::depth() != 0) {
        std::abort();
    }
    return 0;
}
