#pragma once
// The file handlers: file arguments sorted by extension, and the parsers and
// compilers the TP2 installer reaches through the handlers passed to it.

#include <functional>
#include <string>

#include "driver/main.h"
#include "tp2/install/tp_handlers.h"
#include "tp2/language/tp.h"

namespace Main {

// The anonymous-argument handler: sorts a file argument into its list, selects
// dialogue states N or N-M, or rejects the word (status 4).
void handleArg(run& r, const std::string& word);

}  // namespace Main

namespace Main {

// Reprints BAF action text through the script printer, each string reference
// shown by the printer; text that is not valid BAF comes back unchanged.
std::string reprint_d_action(const std::string& text,
                             const std::function<std::string(long long)>& printer);

}  // namespace Main

namespace Main {

// A TP2 file parsed, its name field set to the file name exactly as passed.
Tp::tp_file handle_tp2_filename(const std::string& file);
// A file of TP2 actions (TPA, TPH), or of TP2 patches (TPP).
Tp::tp_actions handle_tph_filename(const std::string& file);
Tp::tp_patches handle_tpp_filename(const std::string& file);

// A D file parsed; its statements, each paired with the file name, join
// Dc::pending_d_actions(). A failure clears the D compiler's state first.
void handle_d_filename(const std::string& file);
// A DLG held in memory printed as D text: no comments, no "// from:" lists, no
// texts beside references, every state, action texts as they are.
std::string handle_dlg_buffer(Load::game& g, const std::string& name, const std::string& bytes);
// A D text that creates exactly one dialogue, compiled into DLG bytes; anything
// else fails with "COMPILE_D_TO_DLG -- must simply define a DLG" before the
// compiler runs. The D compiler's state is cleared either way.
std::string handle_d_buffer(Load::game& g, const std::string& name, const std::string& text);
// Compiles the queued D statements and writes every dialogue of the
// compilation as folder/NAME.dlg through the backed-up writer. The D compiler's
// state is cleared at the end, also after a failure.
void emit_dlg_files(Load::game& g, const std::string& folder);

// The handler set one TP2 file is installed with: the game bound where a
// handler needs it, and enqueue as the way to queue another TP2 file.
Tp::tp_handlers tp_handlers_for(Load::game& g, std::function<void(const std::string&)> enqueue);

}  // namespace Main
