#pragma once
// The driver's parsers and compilers as the installer receives them: the
// installer reaches the D, BAF, BCS, TRA and TP2 grammars only through these,
// so it never depends on the driver. The driver fills one set per run; tests
// fill what they need (an empty handler fails when it is used).

#include <functional>
#include <string>

#include "scripts/bcs.h"
#include "strings/dc.h"
#include "tp2/install/tp_uninstall.h"
#include "tp2/language/tp.h"

namespace Load {
struct game;
}

namespace Tp {

struct tp_handlers {
    // File name -> parsed TP2 file, its name field set to the name as passed.
    std::function<tp_file(const std::string&)> handle_tp2_filename;
    // Loads a TRA or TRB file into the current translation table.
    std::function<void(const std::string&)> handle_tra_filename;
    // Parses a D file and queues its statements for the D compiler.
    std::function<void(const std::string&)> handle_d_filename;
    // A file of TP2 actions, or of TP2 patches.
    std::function<tp_actions(const std::string&)> handle_tph_filename;
    std::function<tp_patches(const std::string&)> handle_tpp_filename;
    // Compiles a BAF file into override/<base>.bcs (the game already bound).
    std::function<void(const std::string&)> compile_baf_filename;
    // (name, text) -> script: BAF when the name ends in .BAF, else BCS text.
    std::function<Bcs::script(const std::string&, const std::string&)> handle_script_buffer;
    // (game, name, DLG bytes) -> D text, and (game, name, D text) -> DLG bytes.
    std::function<std::string(Load::game&, const std::string&, const std::string&)>
        handle_dlg_buffer;
    std::function<std::string(Load::game&, const std::string&, const std::string&)>
        handle_d_buffer;
    // A TRA or TRB file's pairs, without adding them anywhere.
    std::function<Dc::trans_pairs(const std::string&)> get_tra_list_filename;
    // Queues another TP2 file to run after the current one.
    std::function<void(const std::string&)> enqueue_tp2;
    // Compiles the queued D statements and saves every dialogue in the folder.
    std::function<void(Load::game&, const std::string&)> emit_dlg_files;
    // The string tables the run writes, saved after every component.
    string_saving strings;
};

}  // namespace Tp
