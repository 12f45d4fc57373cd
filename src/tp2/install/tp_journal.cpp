/*
 * Keeps the list of unfinished work in memory and on disk in step, and converts it to and from
 * escaped text. A run first calls load, then begin before it touches a component's files and end
 * once they are settled. Both change the list, hand it to save, and restore the old list if saving
 * throws. Parsing is strict: one line it does not understand fails the whole journal, so no
 * unfinished work is dropped unnoticed.
 */
#include "tp2/install/tp_journal.h"

#include <climits>
#include <cstdlib>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"

namespace Tp {

namespace {

// Starts with "//", so parse_journal skips it like any other comment line.
constexpr const char* journal_head = "// Quenk journal: work a stopped run left unfinished\n";
constexpr const char* journal_version = "version 1";

// '%' has to be in the set as well: a name containing "%41" would otherwise be read back as "A".
bool needs_escape(unsigned char c) {
    return c == '%' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
}

// "MY MOD.TP2" becomes "MY%20MOD.TP2", which fields_of then keeps as one field.
std::string escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (needs_escape(c)) {
            out += Util::sprintf("%%%02X", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Does not return, so callers can go on as if the value they checked were good.
[[noreturn]] void bad_journal(const std::string& why) {
    Util::failwith("[%s] cannot be read: %s", journal_file_name, why.c_str());
}

// Takes lower case too, though escape writes upper case; -1 marks a character that is no hex
// digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        // Both digits must lie inside the field: in "AB%4" the '%' is at 2 and 2 + 2 is not below
        // the size 4, so the field is refused. In "A%20B" the digits 2 and 0 give 32, a blank.
        int hi = i + 2 < field.size() ? hex_digit(field[i + 1]) : -1;
        int lo = i + 2 < field.size() ? hex_digit(field[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
            bad_journal("a broken %XX in \"" + Util::escaped(field) + "\"");
        }
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return out;
}

// A component number: the installer numbers components with ints.
long long number(const std::string& field) {
    long long v = 0;
    if (!Util::int_of_string_opt(field, v)) {
        bad_journal("\"" + Util::escaped(field) + "\" is not a number");
    }
    if (v < INT_MIN || v > INT_MAX) {
        bad_journal("\"" + Util::escaped(field) + "\" is not a component number");
    }
    return v;
}

// A name no run writes empty: an empty backup folder would put the
// component's folder at the root of the file system.
std::string name(const std::string& field, const char* what) {
    std::string out = unescape(field);
    if (out.empty()) {
        bad_journal(std::string("an empty ") + what);
    }
    return out;
}

// Gives at least one field, so the first can be read without a check. Two blanks in a row give an
// empty field between them, which raises the count instead of being swallowed.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    for (;;) {
        std::size_t j = line.find(' ', i);
        out.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) {
            return out;
        }
        i = j + 1;
    }
}

const char* phase_word(pending_work::phase p) {
    return p == pending_work::phase::files ? "files" : "cleanup";
}

}  // namespace

// The phase and logged_or_permanent are left out, so end finds an entry even if these differ.
// Backup folders are compared after Util::slashes, so that the way a path is written does not hide
// a match.
bool pending_work::same_work(const pending_work& o) const {
    return what == o.what && component == o.component && log_match(tp2, o.tp2) &&
           Util::slashes(backup) == Util::slashes(o.backup);
}

// An entry comes out as, for example, "installing A%20B.TP2 backup 3 files logged". The number
// needs no escaping, as it has only digits and perhaps a minus sign.
std::string journal_text(const std::vector<pending_work>& work) {
    std::string out = journal_head;
    out += journal_version;
    out += '\n';
    for (const pending_work& w : work) {
        const bool installing = w.what == pending_work::kind::installing;
        out += installing ? "installing " : "uninstalling ";
        out += escape(w.tp2) + " " + escape(w.backup) + " " + std::to_string(w.component) + " " +
               phase_word(w.at) + " ";
        if (installing) {
            out += w.logged_or_permanent ? "logged" : "unlogged";
        } else {
            out += w.logged_or_permanent ? "permanently" : "temporarily";
        }
        out += '\n';
    }
    return out;
}

std::vector<pending_work> parse_journal(const std::string& text) {
    std::vector<pending_work> work;
    std::size_t pos = 0;
    bool versioned = false;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // journal_text ends every line with a line break, so a last line without one was not
        // written in full.
        if (nl == std::string::npos) {
            bad_journal("its last line is cut short");
        }
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.empty() || line.rfind("//", 0) == 0) {
            continue;
        }
        // The first line that is neither empty nor a comment must be the version, so no entry is
        // read before the format is known.
        if (!versioned) {
            if (line != journal_version) {
                bad_journal("it is not a journal of this version");
            }
            versioned = true;
            continue;
        }
        const std::vector<std::string> f = fields_of(line);
        // The count is checked together with the word, which guarantees that f[1] to f[5] exist
        // below.
        if ((f[0] == "installing" || f[0] == "uninstalling") && f.size() == 6) {
            pending_work w;
            w.what = f[0] == "installing" ? pending_work::kind::installing
                                          : pending_work::kind::uninstalling;
            w.tp2 = name(f[1], "TP2 file name");
            w.backup = name(f[2], "backup folder");
            w.component = number(f[3]);
            if (f[4] != "files" && f[4] != "cleanup") {
                bad_journal("unknown phase \"" + Util::escaped(f[4]) + "\"");
            }
            w.at = f[4] == "files" ? pending_work::phase::files : pending_work::phase::cleanup;
            // The last word depends on the kind: "installing" with "permanently" is refused, not
            // taken as a yes.
            const char* yes = w.what == pending_work::kind::installing ? "logged" : "permanently";
            const char* no = w.what == pending_work::kind::installing ? "unlogged" : "temporarily";
            if (f[5] != yes && f[5] != no) {
                bad_journal("unknown word \"" + Util::escaped(f[5]) + "\"");
            }
            w.logged_or_permanent = f[5] == yes;
            work.push_back(std::move(w));
        } else {
            bad_journal("an unknown line \"" + Util::escaped(line) + "\"");
        }
    }
    if (!versioned) {
        bad_journal("it has no version line");
    }
    // The file goes when its last entry goes: one without entries was cut
    // short, and what it named is unknown.
    if (work.empty()) {
        bad_journal("it names no work (it was cut short)");
    }
    return work;
}

void journal::load(Case_ins::resolver& paths) {
    work_.clear();
    blocked = false;
    stuck.clear();
    // A negative size stands for no file. A file of 0 bytes does count as present, and
    // parse_journal then refuses it for want of a version line.
    on_disk_ = Util::file_size(paths, journal_file_name) >= 0;
    if (!on_disk_) {
        return;
    }
    std::string text;
    try {
        text = Util::read_whole_file(paths, journal_file_name);
    } catch (const Util::Error& e) {
        bad_journal(e.printable());
    }
    work_ = parse_journal(text);
}

// Has to return before the component's files are changed; otherwise a stop in between would leave
// changes that no entry names. If the save throws, the new entry is the last one and is popped
// again.
void journal::begin(Case_ins::resolver& paths, const pending_work& w) {
    work_.push_back(w);
    try {
        save(paths);
    } catch (...) {
        work_.pop_back();
        throw;
    }
}

// The journal in memory follows the file: a change that cannot be saved is
// taken back.
void journal::end(Case_ins::resolver& paths, const pending_work& w) {
    const std::vector<pending_work> before = work_;
    // Drops the first match only. When nothing matches, the list stays as it is and is still
    // saved.
    for (auto it = work_.begin(); it != work_.end(); ++it) {
        if (it->same_work(w)) {
            work_.erase(it);
            break;
        }
    }
    try {
        save(paths);
    } catch (...) {
        work_ = before;
        throw;
    }
}

// After a failed save, end has put the entry back in memory, so a later save that succeeds writes
// it out again. Only Util::Error becomes a warning; other exceptions pass through.
void journal::end_when_done(Case_ins::resolver& paths, const pending_work& w) {
    try {
        end(paths, w);
    } catch (const Util::Error& e) {
        Util::log_and_print("WARNING: cannot update [%s]: %s\n", journal_file_name,
                            e.printable().c_str());
    }
}

void journal::save(Case_ins::resolver& paths) {
    if (work_.empty()) {
        // The size is asked again so that a file already gone is not removed twice. on_disk_ is
        // cleared only after the removal, so if that throws, the next save tries again.
        if (on_disk_ && Util::file_size(paths, journal_file_name) >= 0) {
            Util::remove_file(paths, journal_file_name);
        }
        on_disk_ = false;
        return;
    }
    Util::write_file_atomically(paths, journal_file_name, journal_text(work_), false, true);
    on_disk_ = true;
}

std::string journal::stuck_text() const {
    std::string out;
    for (const std::string& line : stuck) {
        out += "  " + line + "\n";
    }
    return out.empty() ? "  (see the lines above)\n" : out;
}

}  // namespace Tp
