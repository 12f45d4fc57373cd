/*
 * Turns a whole TP2, TPH or TPP file into a syntax tree by giving Util::parse_file a lambda that
 * starts the matching Tparser entry point. The two .tp2 readers differ just in that entry point,
 * which is what separates a queued read from the others.
 */
#include "tp2/language/tp_files.h"

#include "foundation/context.h"
#include "tp2/language/tparser.h"

namespace Tp {

tp_file handle_queued_tp2_filename(Case_ins::resolver& paths, const std::string& file) {
    tp_file tp = Util::parse_file<tp_file>(paths, file, "parsing .tp2 files",
                                           [](Util::lexbuf& lb) { return Tparser::tp_file(lb); });
    // Set after the parse, so the caller's spelling replaces whatever the parser left in the
    // field.
    tp.tp_filename = file;
    return tp;
}

tp_file handle_tp2_filename(Case_ins::resolver& paths, const std::string& file) {
    tp_file tp = Util::parse_file<tp_file>(paths, file, "parsing .tp2 files", [](Util::lexbuf& lb) {
        return Tparser::other_tp_file(lb);
    });
    tp.tp_filename = file;
    return tp;
}

tp_actions handle_tph_filename(Case_ins::resolver& paths, const std::string& file) {
    return Util::parse_file<tp_actions>(paths, file, "parsing .tph files",
                                        [](Util::lexbuf& lb) { return Tparser::tph_file(lb); });
}

tp_patches handle_tpp_filename(Case_ins::resolver& paths, const std::string& file) {
    return Util::parse_file<tp_patches>(paths, file, "parsing .tpp files",
                                        [](Util::lexbuf& lb) { return Tparser::tpp_file(lb); });
}

}  // namespace Tp
