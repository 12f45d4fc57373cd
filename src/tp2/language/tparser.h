#pragma once
// The TP2 grammar's entry points: a whole TP2 file, a file of actions (TPA and
// TPH include files) and a file of patches (TPP include files). Each reads the
// buffer whose parse context the caller has pushed, so they fit
// Util::parse_file:
//   Util::parse_file<Tp::tp_file>(name, "parsing .tp2 files",
//                                 [](Util::lexbuf& lb) { return Tparser::tp_file(lb); });
// The text must be exactly one file of its kind. A syntax error prints the
// located PARSE message "syntax error" and ends the parse with
// Parsing::Parse_error; so do "Not An Integer" and "unknown SCRIPT_STYLE".
//
// Parse-time work, done as the parse reads on: MODDER turns modder mode on once
// the flag list is read; literal translatable texts are recorded in the
// recording of the text target the parse is handed (Dc::text_target), if it
// has one; @N and !N go to that target: when it resolves texts, @N is
// resolved and !N text writes string N; otherwise @N stays a translation
// number and !N fails with "cannot set strings at this point: no game
// loaded". A failed parse keeps those effects and drops its nodes.

#include "foundation/context.h"
#include "strings/dc.h"
#include "tp2/language/tp.h"

namespace Tparser {

// tp_filename holds the BACKUP text; the caller puts the file's name there.
Tp::tp_file tp_file(Util::lexbuf& lb, Dc::text_target texts = {});
// The same, for a TP2 file read in the middle of a run: its MODDER flag
// leaves modder mode as it is.
Tp::tp_file other_tp_file(Util::lexbuf& lb, Dc::text_target texts = {});
Tp::tp_actions tph_file(Util::lexbuf& lb, Dc::text_target texts = {});
Tp::tp_patches tpp_file(Util::lexbuf& lb, Dc::text_target texts = {});

}  // namespace Tparser
