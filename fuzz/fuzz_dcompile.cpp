// Arbitrary bytes as a D file, parsed and compiled against a game whose
// override folder holds two small dialogues: every input must compile or fail
// with one of the program's failures, the compiled dialogues must either be
// written or be refused by the writer cleanly, and the compiler's state must
// be empty again afterwards.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogues/dc_compile.h"
#include "dialogues/dlexer.h"
#include "dialogues/dlg.h"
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

Dlg::trans_ptr exit_with(long long reply) {
    Dlg::trans_ptr t = Dlg::make_trans_of_next(Dlg::Exit{});
    t->reply = Dlg::Tlk_index{reply};
    return t;
}

// A: three states, the first two triggered, the last without transitions;
// B: one state leading into A.
std::string make_override_folder() {
    std::string templ = (std::filesystem::temp_directory_path() / "fuzz-dc-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        std::abort();
    }
    Dlg::dlg a{"A", {}, 0};
    for (int i = 0; i < 3; ++i) {
        Dlg::state s;
        s.say = Dlg::Tlk_index{i};
        s.label = std::to_string(i);
        if (i < 2) {
            s.trigger = "True()\r\n";
            s.weight = i;
            s.trans = {exit_with(i), exit_with(i + 1)};
            s.trans.back()->action = "A()\r\n";
        }
        a.states.push_back(std::move(s));
    }
    Dlg::dlg b{"B", {}, 0};
    Dlg::state s;
    s.say = Dlg::Tlk_index{3};
    s.label = "0";
    s.trans = {Dlg::make_trans_of_next(Dlg::Absolute{"A", 1})};
    b.states.push_back(std::move(s));
    for (Dlg::dlg* d : {&a, &b}) {
        std::string bytes;
        Dlg::save_dlg(*d, bytes);
        std::ofstream(templ + "/" + d->name + ".DLG", std::ios::binary) << bytes;
    }
    return templ;
}

Load::game small_game(const std::string& override_dir) {
    Load::game g;
    g.paths = &own_paths();
    for (int i = 0; i < 4; ++i) {
        Tlk::tlk_entry e;
        e.text = "s" + std::to_string(i);
        g.dialog.push_back(e);
    }
    Load::create_dialog_search(g);
    g.override_dirs = {override_dir};
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string override_dir = [] {
        fuzz::quiet();
        return make_override_folder();
    }();
    if (size == 0) {
        return 0;
    }
    // The first byte picks modder mode and the debug messages.
    Util::set_modder_mode((data[0] & 1) != 0);
    Dc::strings strings_;
    Load::game g = small_game(override_dir);
    const Util::flags flags{.debug_vexil = (data[0] & 2) != 0};
    g.flags = &flags;
    strings_.next_strref = 4;
    const std::string text(data + 1, data + size);
    Dc::compilation c;
    // The maps of the small game, kept over the inputs as a run keeps its own.
    static Bcs::ids_cache ids;
    try {
        std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("FUZZ", text);
        std::vector<Dc::pending_action> actions;
        {
            Util::context_guard adopted;
            for (Dc::d_action& a : Dparser::d_file(Dlexer::initial, *lb, &g, &ids, {},
                                                   Bafparser::unresolved_text::fail, &c)) {
                actions.emplace_back("FUZZ", std::move(a));
            }
        }
        Dc::dc(c, strings_, g, actions);
        for (auto& [name, d] : c.dialogues) {
            std::string bytes;
            try {
                Dlg::save_dlg(d, bytes);
            } catch (const Util::Failure&) {
                if (!bytes.empty()) {
                    std::abort();
                }
            }
        }
    } catch (const Util::Error&) {
    }
    c.clear();
    if (!c.dialogues.empty() || Util::context_depth() != 0 || Parsing::depth() != 0) {
        std::abort();
    }
    return 0;
}
