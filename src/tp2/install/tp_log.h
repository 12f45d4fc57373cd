#pragma once
// The installation log: which components of which TP2 files are installed in
// the game, oldest first. The driver reads it once at the start of the run; the
// installer changes the list in memory and writes the whole list back at the
// end of every TP2 file's run. Uninstalling goes newest first, so the order is
// what lets a component be removed after everything installed above it.
//
// The file, Quenk.log in the game folder, is text of lines ending in a line
// feed:
//
//   // Log of Currently Installed Quenk Mods
//   // The top of the file is the 'oldest' mod
//   // ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name
//   ~SETUP-MYMOD.TP2~ #0 #2 // Armour -> Stronger doors
//   // Recently Uninstalled: ~SETUP-MYMOD.TP2~ #0 #3 // Weaker doors
//
// one line per entry, the TP2 path upper-cased, the language index and the
// component number in decimal. Everything after "//" is a comment to the
// reader, so the names are only for people and the uninstalled lines vanish
// on the next read. A component removed only for a while (to uninstall an
// older one; a stopped run may leave it so) is written as a comment too,
// "// Temporarily Uninstalled: " and its line: readers that do not know it
// take it for not installed, which is what the game holds; this program reads
// it back as temporarily uninstalled and installs it again. With --quick-log
// the third header line and the entry lines stop before their " // " part. A path holding '~' is
// written between
// '"' instead (or '%', or "~~~~~"), the reader's other string forms, so that
// it reads back as the same path.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace Load {
struct game;
}

namespace Dc {
class strings;
}

namespace Util {
class backup_writer;
}

namespace Tp {

enum class mod_status {
    Installed,
    // Removed in this run only so that something older could be uninstalled;
    // reinstalled before the TP2 file's run ends.
    Temporarily_Uninstalled,
    // Removed for good in this run.
    Permanently_Uninstalled,
};
// "Installed", "Temporarily_Uninstalled" or "Permanently_Uninstalled".
const char* mod_status_name(mod_status s);

struct log_entry {
    std::string tp2;  // the TP2 file's path, upper-cased
    long long language = 0;
    long long component = 0;
    // The component's text when an installation of this run made the entry.
    std::optional<std::string> name;
    mod_status status = mod_status::Installed;
    bool operator==(const log_entry&) const = default;
};

inline constexpr const char* log_file_name = "Quenk.log";

// True when the two paths name the same TP2 file: their base names (after the
// last slash or backslash) are equal upper-cased.
bool log_match(std::string_view a, std::string_view b);

// The log in memory, a value of the run's installer session
// (install_session.h).
class installation_log {
public:
    // Oldest first; new entries go at the end.
    std::vector<log_entry> entries;

    // Some entry of tp2 with number n that is not permanently uninstalled.
    bool already_installed(std::string_view tp2, long long n) const;
    // Some entry of tp2 with number n that is temporarily uninstalled.
    bool temporarily_uninstalled(std::string_view tp2, long long n) const;
    // The language of the oldest entry of tp2 not permanently uninstalled.
    std::optional<long long> installed_lang_index(std::string_view tp2) const;

    // Every entry through log_or_print, "%s %2d %2d %s %s\n": path, language,
    // component, the name between tildes (or nothing) and the status name.
    void print() const;

    // Writes the entries over log_file_name, prints "Saving This Log:\n" and
    // the list first. Each entry's name comes from its TP2 file, in its
    // language's translation (the TP2 file parsed and each TRA file read once
    // per save), with "??? -> " and "???" when the file cannot be found or
    // parsed, or the component cannot be found; quick (--quick-log) writes no
    // names. A failure to write leaves the old file and reaches the caller.
    void save(Dc::strings& strings, Load::game& game, bool quick);

    // The same file without the messages, saved after every component
    // installed or uninstalled, so that a stopped run leaves a log that says
    // what the game holds. Component names are worked out once per log.
    // in_force: the writer of the component running, whose writes stay in the
    // game folder (null: none).
    void checkpoint(Dc::strings& strings, Load::game& game, const Util::backup_writer* in_force,
                    bool quick);

private:
    // The log's text. cached: names already worked out are reused; quick: no
    // component names (--quick-log).
    std::string text(Dc::strings& strings, Load::game& game, bool cached, bool quick);

    // Group prefix and name of each component, by TP2 file, language and
    // number, as worked out by the saves so far.
    std::map<std::tuple<std::string, long long, long long>, std::pair<std::string, std::string>>
        names_;
};

// The prefix of a temporarily uninstalled component's line.
inline constexpr const char* temporarily_uninstalled_mark = "// Temporarily Uninstalled: ";
// The line of entry e in its normal form without the " // " part, the form a
// temporarily uninstalled line is read back from.
std::string log_entry_text(const log_entry& e);

}  // namespace Tp
