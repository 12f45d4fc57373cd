#include "dialogues/d_files.h"

#include <exception>
#include <utility>
#include <variant>
#include <vector>

#include "dialogues/d_action.h"
#include "dialogues/dc_compile.h"
#include "dialogues/dlexer.h"
#include "dialogues/dlg.h"
#include "dialogues/dlg_emit.h"
#include "dialogues/dparser.h"
#include "dialogues/emit_options.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "resources/resref.h"

namespace Dc {

namespace {

// The statements of a D text, its trigger and action texts checked against g.
std::vector<d_action> d_statements(Util::lexbuf& lb, Load::game& g) {
    return Dparser::d_file(Dlexer::initial, lb, &g);
}

// The emitter's settings as the D text of an in-memory DLG needs them, put
// back afterwards whatever happens.
class plain_emit {
public:
    plain_emit() : saved_(Dlg::emit_opts()) {
        Dlg::emit_options& o = Dlg::emit_opts();
        o.emit_from = false;
        o.comments = false;
        o.emit_text = false;
        o.only_selected_states = false;
    }
    ~plain_emit() { Dlg::emit_opts() = saved_; }
    plain_emit(const plain_emit&) = delete;
    plain_emit& operator=(const plain_emit&) = delete;

private:
    Dlg::emit_options saved_;
};

}  // namespace

void handle_d_filename(Load::game& g, const std::string& file) {
    try {
        std::vector<d_action> statements = Util::parse_file<std::vector<d_action>>(
            file, "parsing .d files", [&g](Util::lexbuf& lb) { return d_statements(lb, g); });
        std::vector<pending_action>& pending = pending_d_actions();
        for (d_action& a : statements) {
            pending.emplace_back(file, std::move(a));
        }
    } catch (...) {
        clear_state();
        throw;
    }
}

std::string handle_dlg_buffer(Load::game& g, const std::string& name, const std::string& bytes) {
    // Read while the command line's settings hold (they decide whether the
    // origins of transitions are recorded). The strict reader, because the D
    // text is usually compiled back over the dialogue: a damaged file must
    // stop the change instead of coming back empty.
    Dlg::dlg d = Dlg::load_dlg_strict(name, bytes);
    plain_emit plain;
    std::string text;
    Dlg::emit_d(d, name, g.dialog, g.dialogf ? &*g.dialogf : nullptr, text, nullptr);
    return text;
}

std::string handle_d_buffer(Load::game& g, const std::string& name, const std::string& text) {
    try {
        std::vector<d_action> statements = Util::parse_buffer<std::vector<d_action>>(
            name, text, "parsing .d files", [&g](Util::lexbuf& lb) { return d_statements(lb, g); });
        if (statements.size() != 1 || !std::holds_alternative<Create>(statements[0])) {
            throw Util::Failure("COMPILE_D_TO_DLG -- must simply define a DLG");
        }
        const std::string dlg_name = std::get<Create>(statements[0]).dlg.name;
        std::vector<pending_action> one;
        one.emplace_back(name, std::move(statements[0]));
        dc(g, std::move(one));
        auto found = available_dlgs().find(dlg_name);
        if (found == available_dlgs().end()) {
            throw Util::Not_found();
        }
        std::string bytes;
        Dlg::save_dlg(found->second, bytes);
        clear_state();
        return bytes;
    } catch (...) {
        clear_state();
        throw;
    }
}

void emit_dlg_files(Load::game& g, const std::string& folder) {
    if (pending_d_actions().empty()) {
        clear_state();
        return;
    }
    try {
        Stats::time("process .D files", [&] { dc(g, std::move(pending_d_actions())); });
        // A dialogue's name comes from D source and becomes a file name: one
        // that could leave the folder stops the save before anything is
        // written.
        for (const auto& entry : available_dlgs()) {
            Resref::check_resource_name(entry.first, "D source", 255);
        }
        Stats::time("saving files", [&] {
            // Every dialogue is put in DLG form before the first is written,
            // so one that cannot be (an unresolved COPY_TRANS) leaves the
            // folder as it was rather than half written.
            const auto reported = [](const std::string& path, const auto& step) {
                try {
                    step();
                } catch (const std::exception& e) {
                    Util::log_and_print("ERROR: problem saving [%s]: %s\n", path.c_str(),
                                        Util::printable(e).c_str());
                    throw;
                }
            };
            std::vector<std::pair<std::string, std::string>> files;
            for (auto& entry : available_dlgs()) {
                const std::string path = folder + "/" + entry.first + ".dlg";
                reported(path, [&] {
                    std::string bytes;
                    Dlg::save_dlg(entry.second, bytes);
                    files.emplace_back(path, std::move(bytes));
                });
            }
            for (const auto& file : files) {
                reported(file.first, [&] {
                    Util::out_file out = Util::open_for_writing(file.first, true);
                    out.write(file.second);
                    out.commit();
                });
            }
        });
    } catch (...) {
        clear_state();
        throw;
    }
    clear_state();
}

}  // namespace Dc
