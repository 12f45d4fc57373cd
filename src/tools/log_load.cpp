#include "tools/log_load.h"

#include <exception>
#include <memory>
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

namespace {

std::vector<Tp::log_entry> entries_of(const std::vector<Dparser::log_line>& lines);

// Stands in the name slot of an entry read from a temporarily uninstalled
// line; the writer never puts a name there, so no real entry carries it.
const std::string temporary_marker = "\x01temporarily uninstalled\x01";

std::vector<Dparser::log_line> parse_entries(const std::string& text) {
    Util::lexbuf lb;
    lb.text = text;
    const Util::context_guard context(Tp::log_file_name, lb);
    return Dparser::log_file(Dlexer::initial, lb);
}

// The log's text with each temporarily uninstalled line made an entry again,
// marked, in its place: the rest of such a line is an ordinary entry.
std::string with_temporary_entries(const std::string& text) {
    const std::string mark = Tp::temporarily_uninstalled_mark;
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        if (text.compare(pos, mark.size(), mark) == 0) {
            const std::vector<Dparser::log_line> lines =
                parse_entries(text.substr(pos + mark.size(), end - pos - mark.size()));
            if (lines.size() != 1) {
                throw Parsing::Parse_error();
            }
            Tp::log_entry e{lines[0].tp2, lines[0].language, lines[0].component, std::nullopt,
                            Tp::mod_status::Temporarily_Uninstalled};
            out += Tp::log_entry_text(e) + " ~" + temporary_marker + "~";
        } else {
            out += text.substr(pos, end - pos);
        }
        out += '\n';
        pos = end + 1;
    }
    return out;
}

std::vector<Tp::log_entry> entries_of(const std::vector<Dparser::log_line>& lines) {
    std::vector<Tp::log_entry> log;
    log.reserve(lines.size());
    for (const Dparser::log_line& l : lines) {
        if (l.comment == temporary_marker) {
            log.push_back({Util::uppercase(l.tp2), l.language, l.component, std::nullopt,
                           Tp::mod_status::Temporarily_Uninstalled});
        } else {
            log.push_back({Util::uppercase(l.tp2), l.language, l.component, l.comment,
                           Tp::mod_status::Installed});
        }
    }
    return log;
}

}  // namespace

void load_log(Case_ins::resolver& paths, Tp::installation_log& log) {
    const std::string file = Util::slashes(Tp::log_file_name);
    if (Util::file_size(paths, file) < 0) {
        try {
            Util::read_whole_file(paths, file);
        } catch (const std::exception& e) {
            Util::log_or_print("WARNING: parsing log [%s]: %s\n", Tp::log_file_name,
                               Util::printable(e).c_str());
        }
        log.entries.clear();
        return;
    }
    try {
        auto lb = std::make_unique<Util::lexbuf>();
        lb->text = with_temporary_entries(Util::read_whole_file(paths, file));
        std::vector<Tp::log_entry> read =
            entries_of(Util::parse_text<std::vector<Dparser::log_line>>(
                file, std::move(lb), "parsing .log files",
                [](Util::lexbuf& b) { return Dparser::log_file(Dlexer::initial, b); }));
        log.entries = std::move(read);
    } catch (const std::exception& e) {
        // Overwriting it would lose every component installed before this run.
        Util::log_and_print(
            "ERROR: [%s] cannot be read: %s\nIt lists the components installed in this game: "
            "nothing is installed or uninstalled while it cannot be read. Mend it (or move it "
            "away if it is not this game's log) and run again.\n",
            Tp::log_file_name, Util::printable(e).c_str());
        throw Util::Failure(std::string(Tp::log_file_name) + " cannot be read");
    }
}

}  // namespace Main
