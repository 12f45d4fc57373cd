#pragma once
// IDS maps: the entries of one IDS file with lookups by number and by symbol,
// and the run's cache through which every caller reads them. An IDS file is
// read on its first lookup (possibly in the middle of another parse: a BAF file
// being compiled loads ACTION.IDS on its first action) and kept until the
// game's maps are forgotten.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/util.h"
#include "resources/load.h"
#include "resources/script_style.h"
#include "scripts/ids.h"

namespace Bcs {

// One file's entries with three lookup tables. A later binding of a key
// shadows an earlier one: lookups give the entry defined last, and
// every_of_int gives all entries of a number, the one defined last first.
class ids_map {
public:
    ids_map();
    ids_map(const ids_map&) = delete;
    ids_map& operator=(const ids_map&) = delete;

    // The entry defined last with the number; null when none.
    const Ids::ids_entry* of_int(std::int32_t number) const;
    // The entry whose symbol is the text exactly, else the one whose upper-cased
    // symbol is the upper-cased text; null when none.
    const Ids::ids_entry* of_sym(std::string_view symbol) const;
    // Every entry with the number, the one defined last first.
    std::vector<const Ids::ids_entry*> every_of_int(std::int32_t number) const;

    // In file order.
    const std::vector<Ids::ids_entry>& entries() const { return entries_; }

private:
    friend std::shared_ptr<const ids_map> make_ids_map(std::vector<Ids::ids_entry> entries);
    static constexpr std::uint32_t none = UINT32_MAX;

    std::vector<Ids::ids_entry> entries_;
    // Entry index to the index of the entry before it with the same number.
    std::vector<std::uint32_t> previous_of_int_;
    std::unordered_map<std::int32_t, std::uint32_t> by_int_;
    // Symbols are looked up without making a string of the text first.
    struct sym_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using sym_table = std::unordered_map<std::string, std::uint32_t, sym_hash, std::equal_to<>>;
    sym_table by_sym_;
    sym_table by_sym_upper_;
};

// The map of an entry list, entries added in list order.
std::shared_ptr<const ids_map> make_ids_map(std::vector<Ids::ids_entry> entries);

// The entries of the contents of NAME.IDS (name upper-cased, without
// extension) for a game of the given style. A first line that does not start
// with decimal digits and a space (a version header, say) is left out, its
// line feed kept so that lines still count from the file's first. Contents
// without a line feed fail with Not_found; bad text fails with a located error.
// With the internal-debugging option it says whether the first line was kept.
std::vector<Ids::ids_entry> read_ids(const std::string& name, const std::string& contents,
                                     Load::script_style style, const Util::flags& flags);

// The cache: the maps the run has read, kept per game folder (the null game
// has a table of its own) under the upper-cased IDS name, from the first
// lookup until the game's maps are forgotten; a load that fails caches
// nothing. The run owns one (Main::run::ids) and hands it to whatever looks
// names up: the compilers and printers of scripts, the D parser's checks, the
// patch engine (Tp::engine_state::ids) and the tools. In every lookup the file
// name is an IDS name without extension, in any letter case.
class ids_cache {
public:
    ids_cache();
    ids_cache(const ids_cache&) = delete;
    ids_cache& operator=(const ids_cache&) = delete;
    // Movable, so the run's maps can outlive it (Main::process) and a test can
    // start afresh.
    ids_cache(ids_cache&&) = default;
    ids_cache& operator=(ids_cache&&) = default;

    // How many times the cache forgot maps: while it stays the same, every map
    // looked up is the one looked up before.
    std::uint64_t generation() const { return forgotten_; }

private:
    friend std::shared_ptr<const ids_map> get_ids_map(ids_cache& ids, Load::game& g,
                                                      const std::string& name);
    friend void clear_ids_map(ids_cache& ids, const Load::game& g);
    // Upper-cased IDS name to its map.
    using game_table = std::unordered_map<std::string, std::shared_ptr<const ids_map>>;
    // Game folder to its maps.
    std::unordered_map<std::string, game_table> games_;
    std::uint64_t forgotten_ = 0;
};

// The map of NAME.IDS, read through the game's resource lookup (override
// folders first; obfuscated files decoded) on first use. A missing resource
// fails as the lookup fails; bad text with a located error.
std::shared_ptr<const ids_map> get_ids_map(ids_cache& ids, Load::game& g, const std::string& name);

// Forgets every map of the game, printing "[*.IDS] forgotten" when the game has
// a table; the next lookup reads the files again.
void clear_ids_map(ids_cache& ids, const Load::game& g);

// The entry defined last with the number; Not_found when there is none.
Ids::ids_entry ids_of_int(ids_cache& ids, Load::game& g, const std::string& file,
                          std::int32_t number);
// The entry whose symbol is the text exactly, else the one that matches it
// without regard to case; Not_found when there is none.
Ids::ids_entry ids_of_sym(ids_cache& ids, Load::game& g, const std::string& file,
                          std::string_view symbol);
// Every entry with the number, the one defined last first; empty when none.
std::vector<Ids::ids_entry> every_ids_of_int(ids_cache& ids, Load::game& g, const std::string& file,
                                             std::int32_t number);
// The number of ids_of_sym's entry.
std::int32_t int_of_sym(ids_cache& ids, Load::game& g, const std::string& file,
                        std::string_view symbol);
// The symbol of ids_of_int's entry; when there is none, or the file cannot be
// loaded or read, the number in decimal. Never fails.
std::string sym_of_int(ids_cache& ids, Load::game& g, const std::string& file, std::int32_t number);

// The maps that one parse or one printing asks for again and again (TRIGGER,
// ACTION, OBJECT and the few files of the arguments), each taken from the
// cache once. A map is used from here only while the cache has forgotten
// nothing since it was taken; entries handed out stay valid as long as the
// memo lives. Loading and its failures are those of get_ids_map, each time.
class ids_memo {
public:
    ids_memo(ids_cache& ids, Load::game& g) : ids_(ids), game_(g) {}
    ids_memo(const ids_memo&) = delete;
    ids_memo& operator=(const ids_memo&) = delete;

    Load::game& game() const { return game_; }
    ids_cache& cache() const { return ids_; }
    // The map of NAME.IDS, the name in any letter case.
    const ids_map& get(std::string_view name);
    // int_of_sym on the remembered map.
    std::int32_t int_of_sym(std::string_view file, std::string_view symbol);

private:
    void retire_if_forgotten();

    ids_cache& ids_;
    Load::game& game_;
    std::uint64_t generation_ = 0;
    std::vector<std::pair<std::string, std::shared_ptr<const ids_map>>> maps_;
    // Maps taken before the cache forgot them, kept for the entries handed out.
    std::vector<std::shared_ptr<const ids_map>> retired_;
};

}  // namespace Bcs
