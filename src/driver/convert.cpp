#include "driver/convert.h"

#include <exception>
#include <optional>

#include "dialogues/emit_options.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/eff_table.h"
#include "resources/load_effects.h"
#include "resources/tlk.h"
#include "scripts/bcs_print.h"
#include "scripts/script_files.h"

namespace Main {

namespace {

std::string base_name(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    // Either slash separates, so "mods/a.baf" and "mods\a.baf" both give "a.baf"; a path with
    // neither comes back whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string without_extension(const std::string& path) {
    return Util::split(path).first;
}

// Errors in reading or parsing the script, or in creating the output, escape to the caller's loop;
// errors from printing onwards are caught and logged here.
void decompile_one(Load::game& g, const std::string& file, const std::string& dir) {
    auto [base, ext] = Util::split(file);
    std::string bytes;
    // A file on disk takes precedence, and only when there is none is the name looked up as a game
    // resource.
    if (Util::file_size(file) >= 0) {
        bytes = Util::read_whole_file(file);
    } else {
        bytes = Load::load_resource("decompile BCS command", g, true, base, Util::uppercase(ext))
                    .contents;
    }
    Bcs::script s = Bcs::handle_script_buffer(file, bytes);
    // Printed into a file beside the target and renamed over it only when the
    // whole script is printed, so a script the printer cannot finish leaves
    // no half-printed BAF (and keeps an older one).
    const std::string out_path = dir + "/" + base_name(base) + ".baf";
    Util::out_file out = Util::out_file::create(out_path, false);
    try {
        std::string text;
        Bcs::out_target target(text);
        Bcs::print_script_text(g, target, &s, Dlg::emit_opts().comments);
        out.write(text);
        out.commit();
    } catch (const std::exception& e) {
        // Drops the unfinished output. The exception stops here, so the caller does not report it
        // a second time.
        out.abandon();
        Util::log_and_print("ERROR: problem printing script [%s]: %s\n", base.c_str(),
                            Util::printable(e).c_str());
    }
}

}  // namespace

void compile_baf_files(Load::game& g, const std::vector<std::string>& files,
                       const std::string& dir) {
    for (const std::string& file : files) {
        try {
            Bcs::script s = Bcs::handle_baf_filename(file);
            const std::string path = dir + "/" + without_extension(base_name(file)) + ".bcs";
            // Not a game file, so no backup; still written whole or not at all.
            Util::write_file_atomically(path, Bcs::bcs_text(g, s));
        } catch (const std::exception& e) {
            Util::log_and_print("ERROR: problem loading [%s]: %s\n", file.c_str(),
                                Util::printable(e).c_str());
            // Scripts compiled before the failing one keep their output; those after it are not
            // attempted.
            throw;
        }
    }
}

void decompile_bcs_files(Load::game& g, const std::vector<std::string>& files,
                         const std::string& dir) {
    for (const std::string& file : files) {
        try {
            decompile_one(g, file, dir);
        } catch (const std::exception& e) {
            Util::log_and_print("ERROR: problem handling [%s]: %s\n",
                                Util::split(file).first.c_str(), Util::printable(e).c_str());
        }
    }
}

void list_effects(Load::game& g, const std::vector<std::string>& entries, const output& out) {
    for (const std::string& entry : entries) {
        // Uppercased for the lookup and for the "EFF" test below, so "x.eff" is recognised too;
        // the heading still prints the entry as it was given.
        auto [name, ext] = Util::split(Util::uppercase(entry));
        Load::resource res = Load::load_resource("list effects command", g, true, name, ext);
        out.print("[%s] has effects:\n", entry.c_str());
        // Any extension other than EFF is read with the spell and item layout.
        std::vector<Load::effect> effects =
            ext == "EFF" ? Load::eff_of_eff(res.contents) : Load::eff_of_spl_itm(res.contents);
        for (const Load::effect& e : effects) {
            const std::string n = Eff_table::name_of_opcode(e.opcode);
            // Here the first parameter is a string number: with 5, the line shows the effect's
            // name, the text of string 5, then #5.
            if (e.opcode == 139) {
                out.print("\t%s %s #%d\n", n.c_str(),
                          Tlk::pretty_print_q(g.dialog, e.param1, true).c_str(),
                          static_cast<int>(e.param1));
            } else if (e.opcode == 101) {
                // The second parameter is itself an opcode, so its name comes from the same table.
                out.print("\t%s (%s)\n", n.c_str(), Eff_table::name_of_opcode(e.param2).c_str());
            } else {
                out.print("\t%s\n", n.c_str());
            }
        }
    }
}

}  // namespace Main
