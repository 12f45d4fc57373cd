#include "tools/convert.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "dialogues/dlg_emit.h"
#include "dialogues/emit_options.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/version.h"
#include "resources/eff_table.h"
#include "resources/load_effects.h"
#include "resources/tlk.h"
#include "scripts/bcs_print.h"
#include "scripts/script_files.h"
#include "tools/reprint.h"

namespace Main {

namespace {

std::string without_extension(const std::string& path) {
    return Util::split(path).first;
}

void decompile_one(Load::game& g, Bcs::ids_cache& ids, const std::string& file, bool comments,
                   const std::string& dir) {
    auto [base, ext] = Util::split(file);
    std::string bytes;
    if (Util::file_size(*g.paths, file) >= 0) {
        bytes = Util::read_whole_file(*g.paths, file);
    } else {
        bytes = Load::load_resource("decompile BCS command", g, true, base, Util::uppercase(ext))
                    .contents;
    }
    Bcs::script s = Bcs::handle_script_buffer(g, ids, {}, file, bytes);
    // Printed into a file beside the target and renamed over it only when the
    // whole script is printed, so a script the printer cannot finish leaves
    // no half-printed BAF (and keeps an older one).
    const std::string out_path = dir + "/" + Util::leaf_name(base) + ".baf";
    Util::out_file out = Util::out_file::create(*g.paths, nullptr, out_path, false);
    try {
        std::string text;
        Bcs::out_target target(text);
        Bcs::print_script_text(g, ids, target, &s, comments);
        out.write(text);
        out.commit();
    } catch (const std::exception& e) {
        out.abandon();
        Util::log_and_print("ERROR: problem printing script [%s]: %s\n", base.c_str(),
                            Util::printable(e).c_str());
    }
}

// What a DLG of the command line is printed from. The dialogue itself is read
// again when it is printed, unless it is held (see hold_dialogues).
struct dlg_job {
    std::string d_path;
    std::string tra_path;
    std::string name;  // as the DLG list holds it
    std::string ext;
    std::string source;  // where the DLG was read from
    std::optional<Dlg::dlg> d;
};

// The path with its extension (after the last dot of its last part) replaced.
std::string with_extension(const std::string& path, const std::string& ext) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + ext;
    }
    return path.substr(0, dot) + ext;
}

// Whether the dialogues must be held from their first read to their printing
// because a D text written in between could replace a DLG file read again
// later: only an output file named as a DLG (--out or --append X.DLG) can be
// one, as the D and TRA files put in a folder end in .d and .tra.
bool hold_dialogues(const output& o) {
    return !o.file.empty() && Util::uppercase(Util::split(Util::leaf_name(o.file)).second) == "DLG";
}

dlg_job make_job(Load::game& g, const std::string& name, const std::string& ext, const output& o,
                 bool hold, Dlg::origins* recorded) {
    try {
        Load::resource res = Load::load_resource("DLG decompile command", g, true, name, ext);
        dlg_job j;
        const std::string base = Util::leaf_name(name);
        try {
            if (hold) {
                j.d = Dlg::load_dlg(base, res.contents, recorded);
            } else {
                Dlg::preview_dlg(base, res.contents, recorded);
            }
        } catch (const std::exception& e) {
            Util::log_and_print("ERROR: problem loading [%s]: %s\n", name.c_str(),
                                Util::printable(e).c_str());
            throw;
        }
        if (o.file.empty()) {
            j.d_path = o.dir + "/" + base + ".d";
        } else if (o.file[0] == '/') {
            // An absolute --out file is used as it is, not put under the folder.
            j.d_path = o.file;
        } else {
            j.d_path = o.dir + "/" + o.file;
        }
        j.tra_path = with_extension(j.d_path, ".tra");
        j.name = name;
        j.ext = ext;
        j.source = std::move(res.path);
        return j;
    } catch (const std::exception& e) {
        Util::log_and_print("ERROR: problem handling [%s]: %s\n", name.c_str(),
                            Util::printable(e).c_str());
        throw;
    }
}

// What one job after another reuses, so that it is not allocated again for
// each: the dialogue read again, the D and TRA texts; and what they share: the
// TRA numbering and the run's origins, which the reads join when recorded is
// set.
struct job_buffers {
    Dlg::dlg d;
    std::string text;
    std::string tra;
    Dlg::tra_numbers numbering;
    Dlg::origins& origins;
    Dlg::origins* recorded;
};

void emit_job(Load::game& g, const d_output_options& c, const Var::store& vars, const output& out,
              const dlg_job& j, const Dlg::action_rewriter& reprint, job_buffers& b) {
    std::string& text = b.text;
    std::string& tra = b.tra;
    try {
        if (!j.d) {
            Load::resource res =
                Load::load_resource("DLG decompile command", g, true, j.name, j.ext);
            Dlg::reread_dlg(Util::leaf_name(j.name), res.contents, b.d);
        }
        const Dlg::dlg& d = j.d ? *j.d : b.d;
        const bool to_theout = out.append;
        std::optional<Util::out_file> d_file;
        if (!to_theout) {
            d_file = Util::open_for_writing(*g.paths, out.backup, j.d_path, false);
        }
        std::optional<Util::out_file> tra_file;
        if (c.trans) {
            Util::log_and_print("[%s] created as translation file\n", j.tra_path.c_str());
            tra_file = Util::open_for_writing(*g.paths, out.backup, j.tra_path, false);
        }
        text.clear();
        tra.clear();
        if (c.header && c.emit.comments) {
            text += Util::sprintf("// creator  : %s (version %s)\n", c.creator.c_str(),
                                  Version::version);
            text += Util::sprintf("// argument : %s.%s\n", j.name.c_str(), j.ext.c_str());
            text += Util::sprintf("// game     : %s\n", g.game_dir.c_str());
            text += Util::sprintf("// source   : %s\n", j.source.c_str());
            text += Util::sprintf("// dialog   : %s\n", g.dialog_path.c_str());
            text += Util::sprintf("// dialogF  : %s\n\n", g.dialogf_path.c_str());
        }
        Dlg::tra_out tra_to{tra, b.numbering};
        Dlg::emit_d(c.emit, vars, d, j.d_path, g.dialog, g.dialogf ? &*g.dialogf : nullptr, text,
                    c.trans ? &tra_to : nullptr, std::nullopt, reprint, c.transitive, c.toplevel,
                    Dlg::loader_of(g, b.recorded), &b.origins);
        if (tra_file) {
            tra_file->write(tra);
            tra_file->commit();
        }
        if (to_theout) {
            out.write(text);
        } else {
            d_file->write(text);
            d_file->commit();
        }
    } catch (const std::exception& e) {
        Util::log_and_print("ERROR: problem creating [%s] from [%s]: %s\n", j.d_path.c_str(),
                            j.name.c_str(), Util::printable(e).c_str());
        throw;
    }
}

}  // namespace

void compile_baf_files(Load::game& g, Bcs::ids_cache& ids, Dc::text_target texts,
                       const std::vector<std::string>& files, const Bcs::presence_options& presence,
                       const output& out) {
    for (const std::string& file : files) {
        try {
            Bcs::script s = Bcs::handle_baf_filename(g, ids, texts, file);
            const std::string path =
                out.dir + "/" + without_extension(Util::leaf_name(file)) + ".bcs";
            // Not a game file, so no backup; still written whole or not at all.
            Util::write_file_atomically(*g.paths, path, Bcs::bcs_text(g, presence, s));
        } catch (const std::exception& e) {
            Util::log_and_print("ERROR: problem loading [%s]: %s\n", file.c_str(),
                                Util::printable(e).c_str());
            throw;
        }
    }
}

void decompile_bcs_files(Load::game& g, Bcs::ids_cache& ids, const std::vector<std::string>& files,
                         bool comments, const output& out) {
    for (const std::string& file : files) {
        try {
            decompile_one(g, ids, file, comments, out.dir);
        } catch (const std::exception& e) {
            Util::log_and_print("ERROR: problem handling [%s]: %s\n",
                                Util::split(file).first.c_str(), Util::printable(e).c_str());
        }
    }
}

void list_effects(Load::game& g, const std::vector<std::string>& entries, const output& out) {
    for (const std::string& entry : entries) {
        auto [name, ext] = Util::split(Util::uppercase(entry));
        Load::resource res = Load::load_resource("list effects command", g, true, name, ext);
        out.print("[%s] has effects:\n", entry.c_str());
        std::vector<Load::effect> effects =
            ext == "EFF" ? Load::eff_of_eff(res.contents) : Load::eff_of_spl_itm(res.contents);
        for (const Load::effect& e : effects) {
            const std::string n = Eff_table::name_of_opcode(e.opcode);
            if (e.opcode == 139) {
                out.print("\t%s %s #%d\n", n.c_str(),
                          Tlk::pretty_print_q(g.dialog, e.param1, true).c_str(),
                          static_cast<int>(e.param1));
            } else if (e.opcode == 101) {
                out.print("\t%s (%s)\n", n.c_str(), Eff_table::name_of_opcode(e.param2).c_str());
            } else {
                out.print("\t%s\n", n.c_str());
            }
        }
    }
}

void dlg_to_d(Load::game& g, Bcs::ids_cache& ids,
              const std::vector<std::pair<std::string, std::string>>& dlg_files,
              const d_output_options& o, const Var::store& vars, const output& out,
              Dlg::origins& origins) {
    // Two lines per dialogue: into a file or a pipe they go in blocks.
    const Util::screen_batch lines;
    const Dlg::action_rewriter reprint = reprint_d_action_for(g, ids);
    // Every dialogue is read before the first is printed, so that each D file
    // lists the origins in all of them; what the printing needs of the others
    // is only those origins, and the TRA numbers, so each is read again when
    // printed and one dialogue is held at a time.
    Dlg::origins* recorded = o.emit.emit_from ? &origins : nullptr;
    const bool hold = hold_dialogues(out);
    std::vector<dlg_job> jobs;
    jobs.reserve(dlg_files.size());
    for (auto it = dlg_files.rbegin(); it != dlg_files.rend(); ++it) {
        jobs.push_back(make_job(g, it->first, it->second, out, hold, recorded));
    }
    const int passes = o.transitive || o.full_from ? 2 : 1;
    job_buffers buffers{{}, {}, {}, {}, origins, recorded};
    for (int pass = 0; pass < passes; ++pass) {
        // The second pass numbers the texts as the first did, so its TRA
        // files hold the same entries instead of only those not yet numbered.
        if (pass > 0) {
            buffers.numbering = Dlg::tra_numbers{};
        }
        for (const dlg_job& j : jobs) {
            emit_job(g, o, vars, out, j, reprint, buffers);
        }
    }
}

}  // namespace Main
