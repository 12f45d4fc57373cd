/*
 * Reads one translation file into pairs and, for callers that want it, adds them to a run's
 * strings. The extension picks the reader: TRB bytes are decoded directly, and everything else
 * goes through the D lexer and parser. Reading and adding are timed under separate labels.
 */
#include "dialogues/tra_load.h"

#include "dialogues/dlexer.h"
#include "dialogues/dparser.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "strings/trb.h"

namespace Dc {

trans_pairs get_tra_list_filename(Case_ins::resolver& paths, const std::string& file,
                                  text_target texts) {
    const auto& inlined = paths.inlined_files();
    // A missing file returns before the count is printed, so the caller just adds an empty list.
    if (Util::file_size(paths, file) < 0 && inlined.count(file) == 0) {
        return {};
    }
    trans_pairs pairs;
    if (Util::uppercase(Util::split(file).second) == "TRB") {
        pairs = Stats::time("parsing .trb files", [&paths, &file, &inlined] {
            auto in = inlined.find(file);
            // A copy held in memory wins over one on disk, so the disk is read only without it.
            std::string bytes =
                in != inlined.end() ? in->second : Util::read_whole_file(paths, file);
            return pairs_of_trb(bytes, file);
        });
    } else {
        pairs = Util::parse_file<trans_pairs>(
            paths, file, "parsing .tra files",
            [texts](Util::lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb, texts); });
    }
    Util::log_or_print("[%s] has %d translation strings\n", file.c_str(),
                       static_cast<int>(pairs.size()));
    return pairs;
}

void handle_tra_filename(Case_ins::resolver& paths, strings& run_strings, const std::string& file,
                         text_target texts) {
    trans_pairs pairs = get_tra_list_filename(paths, file, texts);
    Stats::time("adding translation strings", [&] { run_strings.add_trans_strings(pairs); });
}

}  // namespace Dc
