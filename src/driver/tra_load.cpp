#include "driver/tra_load.h"

#include "dialogues/dlexer.h"
#include "dialogues/dparser.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"

namespace Main {

Dc::trans_pairs get_tra_list_filename(const std::string& file) {
    if (Util::file_size(file) < 0 && Util::inlined_files().count(file) == 0) {
        return {};
    }
    // TRB files (the binary form --trbify writes) are not read yet: refuse
    // them rather than load a translation table that is silently empty.
    if (Util::uppercase(Util::split(file).second) == "TRB") {
        throw Util::Failure("cannot read TRB file [" + file + "]: TRB files are not supported");
    }
    Dc::trans_pairs pairs = Util::parse_file<Dc::trans_pairs>(
        file, "parsing .tra files",
        [](Util::lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb); });
    Util::log_or_print("[%s] has %d translation strings\n", file.c_str(),
                       static_cast<int>(pairs.size()));
    return pairs;
}

void handle_tra_filename(const std::string& file) {
    Dc::trans_pairs pairs = get_tra_list_filename(file);
    Stats::time("adding translation strings", [&] { Dc::add_trans_strings(pairs); });
}

}  // namespace Main
