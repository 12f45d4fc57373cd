#include "dialogues/d_files.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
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

// The statements of a D text, its trigger and action texts checked against g,
// with those the compilation checked before, and its texts resolved against
// texts.
std::vector<d_action> d_statements(compilation& c, Util::lexbuf& lb, Load::game& g,
                                   Bcs::ids_cache& ids, text_target texts) {
    return Dparser::d_file(Dlexer::initial, lb, &g, &ids, texts, Bafparser::unresolved_text::fail,
                           &c);
}

// The emitter's settings as the D text of an in-memory DLG needs them, whatever
// the command line asked: no comments, no texts, every state.
Dlg::emit_options plain_emit() {
    Dlg::emit_options o;
    o.emit_from = false;
    o.comments = false;
    o.emit_text = false;
    o.only_selected_states = false;
    return o;
}

bool is_reference(const Dlg::tlk_string& text) {
    return std::holds_alternative<Dlg::Tlk_index>(text);
}

// Whether the DLG writer takes the dialogue: it fails exactly on a text that
// is no string reference and on a target that is neither Exit nor Absolute.
bool savable(const Dlg::dlg& d) {
    for (const Dlg::state& s : d.states) {
        if (!is_reference(s.say)) {
            return false;
        }
        for (const Dlg::trans_ptr& t : s.trans) {
            if ((t->reply && !is_reference(*t->reply)) ||
                (t->journal && !is_reference(t->journal->second)) ||
                !(std::holds_alternative<Dlg::Exit>(t->next) ||
                  std::holds_alternative<Dlg::Absolute>(t->next))) {
                return false;
            }
        }
    }
    return true;
}

void reported(const std::string& path, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        Util::log_and_print("ERROR: problem saving [%s]: %s\n", path.c_str(),
                            Util::printable(e).c_str());
        throw;
    }
}

// Writes every dialogue of the table as folder/NAME.dlg. One that cannot be
// put in DLG form (an unresolved COPY_TRANS) leaves the folder as it was: it
// is found before the first file is written, and the dialogues before it are
// put in DLG form only for the messages a save of all would give. Otherwise
// each is written as soon as it has its bytes and its states are let go, so
// one dialogue's bytes are held at a time; the "saved" lines all come first,
// as they did when every dialogue had its bytes before the first write.
void save_all(Case_ins::resolver& paths, compilation& c, Util::backup_writer* w,
              const std::string& folder) {
    auto& table = c.dialogues;
    const auto path_of = [&](const std::string& name) { return folder + "/" + name + ".dlg"; };
    std::string bytes;
    auto bad = std::find_if(table.begin(), table.end(),
                            [](const auto& entry) { return !savable(entry.second); });
    if (bad != table.end()) {
        for (auto it = table.begin(); it != std::next(bad); ++it) {
            reported(path_of(it->first), [&] {
                bytes.clear();
                Dlg::save_dlg(it->second, bytes);
            });
        }
    }
    for (const auto& entry : table) {
        Dlg::print_saved(entry.second);
    }
    for (auto& entry : table) {
        Dlg::dlg& d = entry.second;
        const std::string path = path_of(entry.first);
        reported(path, [&] {
            bytes.clear();
            Dlg::save_dlg_quietly(d, bytes);
            Util::out_file out = Util::open_for_writing(paths, w, path, true);
            out.write(bytes);
            out.commit();
        });
        d.states = {};
    }
}

}  // namespace

void handle_d_filename(compilation& c, Load::game& g, Bcs::ids_cache& ids, text_target texts,
                       const std::string& file) {
    try {
        std::vector<d_action> statements = Util::parse_file<std::vector<d_action>>(
            *g.paths, file, "parsing .d files",
            [&](Util::lexbuf& lb) { return d_statements(c, lb, g, ids, texts); });
        for (d_action& a : statements) {
            c.pending.emplace_back(file, std::move(a));
        }
    } catch (...) {
        c.clear();
        throw;
    }
}

std::string handle_dlg_buffer(Load::game& g, const Var::store& vars, const std::string& name,
                              const std::string& bytes) {
    // The strict reader, because the D text is usually compiled back over the
    // dialogue: a damaged file must stop the change instead of coming back
    // empty. Its origins are of no use: the D text has no "// from:" lists.
    Dlg::dlg d = Dlg::load_dlg_strict(name, bytes);
    std::string text;
    Dlg::emit_d(plain_emit(), vars, d, name, g.dialog, g.dialogf ? &*g.dialogf : nullptr, text,
                nullptr);
    return text;
}

std::string handle_d_buffer(label_counters& labels, strings& run_strings, Load::game& g,
                            Bcs::ids_cache& ids, const std::string& name, const std::string& text) {
    compilation c(labels);
    // Read with no text target: its texts are numbered by the compiler.
    std::vector<d_action> statements = Util::parse_buffer<std::vector<d_action>>(
        name, text, "parsing .d files",
        [&](Util::lexbuf& lb) { return d_statements(c, lb, g, ids, {}); });
    if (statements.size() != 1 || !std::holds_alternative<Create>(statements[0])) {
        throw Util::Failure("COMPILE_D_TO_DLG -- must simply define a DLG");
    }
    const std::string dlg_name = std::get<Create>(statements[0]).dlg.name;
    std::vector<pending_action> one;
    one.emplace_back(name, std::move(statements[0]));
    dc(c, run_strings, g, std::move(one));
    auto found = c.dialogues.find(dlg_name);
    if (found == c.dialogues.end()) {
        throw Util::Not_found();
    }
    std::string bytes;
    Dlg::save_dlg(found->second, bytes);
    return bytes;
}

void emit_dlg_files(compilation& c, Util::backup_writer* w, strings& run_strings, Load::game& g,
                    const std::string& folder) {
    if (c.pending.empty()) {
        c.clear();
        return;
    }
    try {
        Stats::time("process .D files", [&] { dc(c, run_strings, g, std::move(c.pending)); });
        // A dialogue's name comes from D source and becomes a file name: one
        // that could leave the folder stops the save before anything is
        // written.
        for (const auto& entry : c.dialogues) {
            Resref::check_resource_name(entry.first, "D source", 255);
        }
        Stats::time("saving files", [&] { save_all(*g.paths, c, w, folder); });
    } catch (...) {
        c.clear();
        throw;
    }
    c.clear();
}

}  // namespace Dc
