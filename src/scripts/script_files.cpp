/*
 * Carries scripts between files, text and the script model. Reading runs the BAF or BCS parser
 * inside a Util wrapper that supplies the lexbuf; writing renders the model into a string with
 * save_bcs. compile_baf_filename joins the two and stores its result under override.
 */
#include "scripts/script_files.h"

#include <exception>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "scripts/bafparser.h"
#include "scripts/bcsparser.h"

namespace Bcs {

namespace {}  // namespace

std::string bcs_text(Load::game& g, const presence_options& presence, const script& s) {
    std::string text;
    out_target out(text);
    save_bcs(g, presence, out, s);
    return text;
}

script handle_baf_filename(Load::game& g, ids_cache& ids, Dc::text_target texts,
                           const std::string& file) {
    return Util::parse_file<script>(
        *g.paths, file, "parsing .baf files",
        [&g, &ids, texts](Util::lexbuf& lb) { return Bafparser::baf_file(g, ids, lb, texts); });
}

void compile_baf_filename(Util::backup_writer* w, Load::game& g, ids_cache& ids,
                          Dc::text_target texts, const presence_options& presence,
                          const std::string& file) {
    try {
        // Parsing comes before the output is opened, so a source that fails to parse never reaches
        // open_for_writing.
        script s = handle_baf_filename(g, ids, texts, file);
        // Only the base name is kept: "scripts/guard.baf" becomes "override/guard.bcs".
        const std::string path = "override/" + Util::split(Util::leaf_name(file)).first + ".bcs";
        Util::out_file out = Util::open_for_writing(*g.paths, w, path, true);
        out.write(bcs_text(g, presence, s));
        // commit comes last, so an exception while rendering or writing skips it.
        out.commit();
    } catch (const std::exception& e) {
        Util::log_and_print("ERROR: error compiling [%s]: %s\n", file.c_str(),
                            Util::printable(e).c_str());
        // The log line adds the file name; the rethrow still lets the caller see the original
        // exception.
        throw;
    }
}

script handle_script_buffer(Load::game& g, ids_cache& ids, Dc::text_target texts,
                            const std::string& name, const std::string& text) {
    // The extension is compared in upper case, so "x.baf" and "x.BAF" are both source. Any other
    // extension, or none, is read as compiled text.
    if (Util::uppercase(Util::split(name).second) == "BAF") {
        return Util::parse_buffer<script>(
            name, text, "parsing .baf files",
            [&g, &ids, texts](Util::lexbuf& lb) { return Bafparser::baf_file(g, ids, lb, texts); });
    }
    return Util::parse_buffer<script>(name, text, "parsing .bcs files", Bcsparser::bcs_file);
}

}  // namespace Bcs
