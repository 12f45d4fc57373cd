/*
 * Parses the installation log into a local list, converts its lines to entries, and replaces the
 * shared list only at the end, so a log that fails to parse lets the run go on.
 */
#include "driver/log_load.h"

#include <exception>
#include <string>
#include <vector>

#include "dialogues/dlexer.h"
#include "dialogues/dparser.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "tp2/install/tp_log.h"

namespace Main {

void load_log() {
    std::vector<Tp::log_entry> log;
    try {
        const std::vector<Dparser::log_line> lines =
            Util::parse_file<std::vector<Dparser::log_line>>(
                Util::slashes(Tp::log_file_name), "parsing .log files",
                [](Util::lexbuf& lb) { return Dparser::log_file(Dlexer::initial, lb); });
        log.reserve(lines.size());
        for (const Dparser::log_line& l : lines) {
            log.push_back({Util::uppercase(l.tp2), l.language, l.component, l.comment,
                           Tp::mod_status::Installed});
        }
    } catch (const std::exception& e) {
        Util::log_or_print("WARNING: parsing log [%s]: %s\n", Tp::log_file_name,
                           Util::printable(e).c_str());
        // Entries converted before the failure are dropped too: the log counts as a whole or not
        // at all.
        log.clear();
    }
    // Reached after success and failure alike, so entries of an earlier call never remain.
    Tp::installed_log() = std::move(log);
}

}  // namespace Main
