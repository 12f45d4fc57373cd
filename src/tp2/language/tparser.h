#pragma once
// The TP2 grammar's entry points: a whole TP2 file, a file of actions (TPA and
// TPH include files) and a file of patches (TPP include files). Each reads the
// buffer whose parse context the caller has pushed, so they fit
// Util::parse_file:
//   Util::parse_file<Tp::tp_file>(name, "parsing .tp2 files", Tparser::tp_file);
// The text must be exactly one file of its kind. A syntax error prints the
// located PARSE message "syntax error" and ends the parse with
// Parsing::Parse_error; so do "Not An Integer" and "unknown SCRIPT_STYLE".
//
// Parse-time work, done as the parse reads on: MODDER turns modder mode on once
// the flag list is read; literal translatable texts are recorded in
// Dlg::local_strings while that list is kept; @N and !N go through the string
// hooks below. A failed parse keeps those effects and drops its nodes.

#include <functional>

#include "foundation/context.h"
#include "strings/tlk_string.h"
#include "tp2/language/tp.h"

namespace Tparser {

// tp_filename holds the BACKUP text; the caller puts the file's name there.
Tp::tp_file tp_file(Util::lexbuf& lb);
Tp::tp_actions tph_file(Util::lexbuf& lb);
Tp::tp_patches tpp_file(Util::lexbuf& lb);

// What the translatable strings @N and !N text do while a file is parsed. The
// string layer sets these while it parses with a game loaded; without a game,
// @N stays a translation number and !N fails with "cannot set strings at this
// point: no game loaded".
struct string_hooks {
    // @N: the value to keep, resolved when a game is loaded.
    std::function<Dlg::tlk_string(const Dlg::tlk_string&)> resolve_while_loading;
    // !N text: writes the text into string N.
    std::function<void(long long, const Dlg::tlk_string&)> set_string_while_loading;
};
string_hooks& hooks();

// Puts back the hooks for a run without a game.
void reset();

}  // namespace Tparser
