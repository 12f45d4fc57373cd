#pragma once
// The loaded game: the game folder found at start-up, its KEY, its string
// tables, the folders where archives may lie (CD folders) and the folders whose
// loose files come before the archives (override folders); the resource lookup
// every subsystem calls, the table of opened archives with the cache of
// converted CBF archives, the game-wide existence test, the appending of the
// run's new strings, and the search of archived resources for a pattern.
//
// Game folders copied from Windows spell their file names in any letter case,
// while the KEY holds upper case: chitin.key, dialog.tlk, dialogf.tlk, archive
// paths, CD and cache folders and override files are all taken in the spelling
// the folder holds (the game's resolver, Case_ins::resolver: the exact spelling
// first, else the first name in sorted order that equals it without regard to
// case). The resolver is the run's, which the game refers to (game::paths):
// the same one finds the files the installer writes and the ones the
// uninstaller puts back, and every file call made for the game is handed it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/util.h"
#include "resources/biff.h"
#include "resources/key.h"
#include "resources/lse.h"
#include "resources/script_style.h"
#include "resources/tlk.h"

namespace Load {

// A string-table entry overwritten in this run, as it was before.
struct str_set {
    int strref = 0;
    Tlk::tlk_entry old_dialog;
    std::optional<Tlk::tlk_entry> old_dialogf;
};

struct game {
    Key::key key;
    std::string game_dir;  // as found, for example "."
    std::vector<std::string> cd_paths;
    std::vector<std::string> override_dirs;
    // BIFF path from the KEY (separators '/') to the opened archive.
    std::unordered_map<std::string, Biff::biff> loaded_biffs;
    Tlk::table dialog;
    Tlk::text_index dialog_search;
    std::optional<Tlk::table> dialogf;
    std::vector<str_set> str_sets;
    std::string dialog_path;
    std::string dialogf_path;  // "(none)" when the game has no dialogf.tlk
    bool dialog_mod = false;
    bool dialogf_mod = false;
    bool key_mod = false;
    Load::script_style script_style = Load::script_style::BG;
    // The path resolver of the game folder, owned by the run and set by the
    // load: every file call made for this game resolves through it and keeps
    // its indexes current, so two indexes of one folder never disagree.
    Case_ins::resolver* paths = nullptr;
    // The run's foundation flags: the one value in the run's options, to
    // which the driver points this when it loads the game (none is on
    // before). Whatever holds the game reads them here: the installer, the
    // patches and the evaluator, the script and dialogue compilers.
    static constexpr Util::flags no_flags{};
    const Util::flags* flags = &no_flags;
    // Resources that may be missing (NAME.EXT, compared without regard to
    // case): a lookup of one that is nowhere gives empty contents. The
    // installer puts names in front for a file, an action or a test.
    std::vector<std::string> ok_missing_list;
    // The cache files this run made from CBF archives, in creation order,
    // deleted at its end.
    std::vector<std::string> cbf_cache_files;

    game() = default;
    game(game&&) = default;
    game& operator=(game&&) = default;
    game(const game&) = delete;
    game& operator=(const game&) = delete;
};

// Where a load looks for the game, as the command line says.
struct where {
    std::vector<std::string> game_paths = {};      // searched in order
    std::vector<std::string> override_paths = {};  // before GAME/override
    std::optional<std::string> dialog_tlk_path = {};
    std::optional<std::string> dialogf_tlk_path = {};
};

// "." followed by the folder part of each default game folder of the platform.
std::vector<std::string> registry_game_paths();

// The game of the first of w.game_paths that holds a chitin.key, found with
// paths, which the game then refers to (paths outlives the game).
game load_game(Case_ins::resolver& paths, const where& w);
// No KEY: the override folders of w and, when w names one, its dialog.tlk.
game load_null_game(Case_ins::resolver& paths, const where& w);

// folder/entry for the first entry of folder (in sorted order) that pattern, a
// case-insensitive regexp, matches from its start, entries the pattern matches
// whole coming first; folder/pattern when none does. A pattern holding a slash
// (an archive path) is resolved in the folder without regard to case, by paths.
std::string find_file_in_path(Case_ins::resolver& paths, const std::string& folder,
                              const std::string& pattern);

struct resource {
    std::string contents;
    std::string path;
};
// What a lookup of a resource that is nowhere prints before it fails: the
// error and where it looked, or nothing (for a test of presence).
enum class if_absent { report, quiet };
// who names the requester in messages.
resource load_resource(const std::string& who, game& g, bool allow_override,
                       const std::string& name, const std::string& ext,
                       if_absent absent = if_absent::report);

struct key_location {
    std::string bif_path;  // separators '/'
    int file_index;
    int tileset_index;
    Biff::biff* biff;  // owned by the game's loaded_biffs
};
// Not_found when the KEY lacks the resource.
key_location find_in_key(game& g, const std::string& name, const std::string& ext);
Biff::biff& load_bif_in_game(game& g, const std::string& bif_path);

// Streams an archived resource to sink (override folders are not consulted);
// returns game_dir + "/" + the BIFF path.
std::string copy_resource(game& g, const std::string& name, const std::string& ext,
                          const Biff::chunk_sink& sink);

bool file_exists_in_game(game& g, const std::string& file_name);
// Whether name (NAME.EXT) is in the game's ok_missing_list.
bool ok_missing(const game& g, const std::string& name);

// Fills dialog_search from dialog.
void create_dialog_search(game& g);
// Appends the queued strings to the tables (female texts into dialogf.tlk at
// the same numbers) and empties the queue. announce: prints "%lld characters,
// %d entries added to DIALOG.TLK\n". Returns the characters added.
long long append_strings(game& g, std::vector<Tlk::lse>& queue, bool announce = true);

using printer = std::function<void(const std::string&)>;
// Prints each archived resource of the extensions that matches; with
// name_offset, a match shows the string its contents hold there.
void search_biff_contents(game& g, const printer& print, const std::vector<std::string>& extensions,
                          const std::vector<std::string>& patterns,
                          std::optional<long long> name_offset = std::nullopt);
void search_biff_contents_fun(game& g, const printer& print,
                              const std::vector<std::string>& extensions,
                              const std::function<bool(const std::string&)>& test,
                              std::optional<long long> name_offset = std::nullopt);

// Writes k over the chitin.key of the current folder (the game folder) through
// the backed-up writer w, marks the KEY changed and makes k the game's KEY. The
// archive tools and the installer's archive action share it.
void save_game_key(Util::backup_writer* w, game& g, Key::key k);

// The end of the run: closes the opened archives and deletes the CBF cache
// files created in it.
void close_biffs(game& g);
void delete_cbf_cache_files(game& g);

}  // namespace Load
