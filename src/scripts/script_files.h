#pragma once
// Script files and texts as the installer and the tools read and compile them:
// a BAF file parsed, a BAF file compiled into the override folder, and a
// script text held in memory read by its name's extension.

#include <string>

#include "scripts/bcs.h"
#include "scripts/bcs_ids.h"
#include "strings/dc.h"

namespace Util {
class backup_writer;
}

namespace Load {
struct game;
}

namespace Bcs {

// A BAF file parsed into a script, against game's IDS files read through ids,
// its texts resolved against texts.
script handle_baf_filename(Load::game& g, ids_cache& ids, Dc::text_target texts,
                           const std::string& file);
// A BAF file compiled into override/<base name>.bcs through the backed-up
// writer w, with the presence checks of presence; a failure prints "ERROR:
// error compiling [file]: ...", writes nothing and is thrown on.
void compile_baf_filename(Util::backup_writer* w, Load::game& g, ids_cache& ids,
                          Dc::text_target texts, const presence_options& presence,
                          const std::string& file);
// A BAF text when the name's extension is BAF (any case), else BCS text.
script handle_script_buffer(Load::game& g, ids_cache& ids, Dc::text_target texts,
                            const std::string& name, const std::string& text);

// The script as BCS text, whole: a script the writer gives up on halfway (a
// game without a scripting style) leaves nothing behind. The presence checks
// of presence run as it is written.
std::string bcs_text(Load::game& g, const presence_options& presence, const script& s);
}  // namespace Bcs
