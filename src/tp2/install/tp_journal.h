#pragma once
// The journal: what a run is in the middle of changing, kept on disk so that a
// run stopped at any point (killed, out of power, out of disk) is put right by
// the next one that installs or uninstalls. It is the file Quenk.journal beside
// Quenk.log, present only while there is something in it.
//
// Each entry names a component whose files are in flux, by its TP2 file (as the
// log names it), its backup folder and its number:
//
//   installing    the component's actions are running, or it is being rolled
//                 back. Until the entry goes, the component is not installed,
//                 whatever the log says: the next run rolls it back from its
//                 uninstall list and backup copies.
//   uninstalling  the component's files are being put back (for good, or
//                 temporarily so that an older component can go). The next run
//                 finishes the uninstall.
//
// and is in one of two phases: "files" while game files may differ from what
// the backups say, "cleanup" once every file and string is back and only the
// backups remain to be deleted (a stop then must not restore from a list whose
// copies are half gone). This version writes only "files": once everything is
// back it deletes the component's string record and empties its uninstall
// list, each on disk before the next step, and only then deletes the copies
// (tp_uninstall.h), so a list never names copies that are gone and the entry
// can go without a rewrite on the way; "cleanup" entries of stopped runs of
// earlier versions are still read and finished. Which components are
// installed, or removed for a while, is the log's to say (tp_log.h); the
// journal says only what is in flux.
//
// Concretely, the file is text, one record per line, fields separated by one
// blank, each field with '%', blanks, tabs, line breaks and NUL written as %XX:
//
//   // Quenk journal: work a stopped run left unfinished
//   version 1
//   installing <tp2> <backup folder> <n> files|cleanup logged|unlogged
//   uninstalling <tp2> <backup folder> <n> files|cleanup temporarily|permanently
//
// Every change of the journal replaces the file (temporary file, on disk, then
// renamed), so a reader sees the old journal or the new one; dropping the last
// entry deletes the file, which needs no room on a full disk.

#include <optional>
#include <string>
#include <vector>

#include "tp2/install/tp_log.h"

namespace Case_ins {
class resolver;
}

namespace Tp {

inline constexpr const char* journal_file_name = "Quenk.journal";

struct pending_work {
    enum class kind { installing, uninstalling };
    enum class phase { files, cleanup };
    kind what = kind::installing;
    std::string tp2;     // the TP2 file as the log names it, upper-cased
    std::string backup;  // the TP2 file's backup folder
    long long component = 0;
    phase at = phase::files;
    // installing: the component makes a log entry; uninstalling: for good
    // (not temporarily).
    bool logged_or_permanent = true;

    // Two entries of one piece of work, whatever their phase.
    bool same_work(const pending_work& o) const;
};

class journal {
public:
    // Reads journal_file_name; none means nothing pending. A journal that
    // cannot be read (parse_journal) fails (Failure naming the file): nothing
    // may change until it is mended. paths: the game's resolver, which every
    // step below finds the file with too.
    void load(Case_ins::resolver& paths);
    // The work in progress, oldest first.
    const std::vector<pending_work>& work() const { return work_; }

    // Adds or drops one piece of work, and saves.
    void begin(Case_ins::resolver& paths, const pending_work& w);
    void end(Case_ins::resolver& paths, const pending_work& w);
    // Drops work whose outcome the disk holds already (the log says so, or
    // its backups are gone): a journal that cannot be saved then costs only
    // a warning, as the next run drops the entry itself.
    void end_when_done(Case_ins::resolver& paths, const pending_work& w);
    // Writes the work (the file goes when there is none).
    void save(Case_ins::resolver& paths);

    // Set when something could not be put back in this run: nothing more may
    // change until a later run finishes it.
    bool blocked = false;
    // What could not be put back or done in this run and the system's reason,
    // one line each ("[override/x.itm] cannot be put back: Operation not
    // permitted"), for the messages that say what the player can do.
    std::vector<std::string> stuck;
    // Those lines, each indented by two blanks and ended ("  (see the lines
    // above)\n" when there are none).
    std::string stuck_text() const;

private:
    std::vector<pending_work> work_;
    bool on_disk_ = false;
};

// The journal's text, and the journal read back from it. Failure when it is
// not one: cut, garbled, an empty name or a number no component has, and also
// without any entry, since the file is deleted with its last one.
std::string journal_text(const std::vector<pending_work>& work);
std::vector<pending_work> parse_journal(const std::string& text);

}  // namespace Tp
