// The TP2 parsers and the handler set handed to the installer for each TP2
// file it runs.
#include <utility>

#include "driver/convert.h"
#include "driver/handlers.h"
#include "driver/string_tables.h"
#include "driver/tra_load.h"
#include "foundation/context.h"
#include "tp2/language/tparser.h"

namespace Main {

Tp::tp_file handle_tp2_filename(const std::string& file) {
    Tp::tp_file tp = Util::parse_file<Tp::tp_file>(file, "parsing .tp2 files", Tparser::tp_file);
    // The path is recorded exactly as the caller gave it, after the parse has produced the value
    // that holds it.
    tp.tp_filename = file;
    return tp;
}

// Differs from the TPP handler below in the grammar entry point and the result: a TPH file yields
// actions, a TPP file patches.
Tp::tp_actions handle_tph_filename(const std::string& file) {
    return Util::parse_file<Tp::tp_actions>(file, "parsing .tph files", Tparser::tph_file);
}

Tp::tp_patches handle_tpp_filename(const std::string& file) {
    return Util::parse_file<Tp::tp_patches>(file, "parsing .tpp files", Tparser::tpp_file);
}

// The returned set refers to g through its BAF callback, so the game must outlive the handlers.
Tp::tp_handlers tp_handlers_for(Load::game& g, std::function<void(const std::string&)> enqueue) {
    Tp::tp_handlers h;
    h.handle_tp2_filename = handle_tp2_filename;
    h.handle_tra_filename = handle_tra_filename;
    h.handle_d_filename = handle_d_filename;
    h.handle_tph_filename = handle_tph_filename;
    h.handle_tpp_filename = handle_tpp_filename;
    // The slot takes only a file name, so the lambda supplies the game the compile works on.
    h.compile_baf_filename = [&g](const std::string& file) { compile_baf_filename(g, file); };
    h.handle_script_buffer = handle_script_buffer;
    h.handle_dlg_buffer = handle_dlg_buffer;
    h.handle_d_buffer = handle_d_buffer;
    h.get_tra_list_filename = get_tra_list_filename;
    h.enqueue_tp2 = std::move(enqueue);
    h.emit_dlg_files = emit_dlg_files;
    h.strings = string_saving();
    return h;
}

}  // namespace Main
