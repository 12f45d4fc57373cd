/*
 * Turns the text of IDS files into indexed maps and keeps them per game folder. On a cache miss
 * get_ids_map loads the resource, read_ids parses it into entries, make_ids_map builds the lookup
 * tables, and the finished map is stored. The free lookup functions copy entries out of the map,
 * while ids_memo hands out references and so keeps each map it has used alive. The cache's
 * generation count tells a memo when its maps are out of date.
 */
#include "scripts/bcs_ids.h"

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "scripts/idslexer.h"
#include "scripts/idslexer2.h"
#include "scripts/idsparser.h"

namespace Bcs {

namespace {

// Starting bucket counts only; the tables grow beyond them as needed.
constexpr std::size_t map_buckets = 511;
constexpr std::size_t game_buckets = 3;

// Whether the line starts with decimal digits and a space: such a first line
// is an entry, any other is a header.
bool first_line_is_entry(std::string_view line) {
    // "12 Foo" passes. "IDS V1.0" fails because no digit comes first, and "12" alone fails because
    // no space follows the digits.
    std::size_t i = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        ++i;
    }
    return i > 0 && i < line.size() && line[i] == ' ';
}

}  // namespace

ids_cache::ids_cache() : games_(game_buckets) {}

ids_map::ids_map() : by_int_(map_buckets), by_sym_(map_buckets), by_sym_upper_(map_buckets) {}

// The pointer leads into entries_, so it is valid only while the map lives. Callers that let go of
// the map must copy the entry first.
const Ids::ids_entry* ids_map::of_int(std::int32_t number) const {
    auto it = by_int_.find(number);
    return it == by_int_.end() ? nullptr : &entries_[it->second];
}

// The exact table goes first so that symbols differing only in case stay apart. With "Foo" as
// entry 0 and "FOO" as entry 1, "Foo" gives entry 0, but "foo" misses the exact table and gives
// entry 1, the last one stored under "FOO".
const Ids::ids_entry* ids_map::of_sym(std::string_view symbol) const {
    auto it = by_sym_.find(symbol);
    if (it != by_sym_.end()) {
        return &entries_[it->second];
    }
    auto up = by_sym_upper_.find(Util::uppercase(symbol));
    return up == by_sym_upper_.end() ? nullptr : &entries_[up->second];
}

std::vector<const Ids::ids_entry*> ids_map::every_of_int(std::int32_t number) const {
    std::vector<const Ids::ids_entry*> all;
    auto it = by_int_.find(number);
    if (it != by_int_.end()) {
        // Walks the chain back from the newest entry. If entries 0, 3 and 5 share a number,
        // by_int_ holds 5 and the links run 5, 3, 0, none.
        for (std::uint32_t i = it->second; i != none; i = previous_of_int_[i]) {
            all.push_back(&entries_[i]);
        }
    }
    return all;
}

std::shared_ptr<const ids_map> make_ids_map(std::vector<Ids::ids_entry> entries) {
    // The value none marks the end of a chain, so it must not be the index of a real entry; the
    // bound also keeps the 32-bit counter below from wrapping.
    if (entries.size() >= ids_map::none) {
        throw Util::Failure("too many IDS entries");
    }
    auto map = std::make_shared<ids_map>();
    map->entries_ = std::move(entries);
    map->previous_of_int_.resize(map->entries_.size(), ids_map::none);
    for (std::uint32_t i = 0; i < map->entries_.size(); ++i) {
        const Ids::ids_entry& e = map->entries_[i];
        // try_emplace leaves an existing slot alone, so the slot still holds the previous entry
        // with this number. That index must be saved as the link before the slot is overwritten;
        // in the other order the entry would link to itself and every_of_int would never end.
        auto [slot, fresh] = map->by_int_.try_emplace(e.number, i);
        if (!fresh) {
            map->previous_of_int_[i] = slot->second;
            slot->second = i;
        }
        // Overwriting makes the last definition win, as it does for numbers.
        map->by_sym_.insert_or_assign(e.symbol, i);
        map->by_sym_upper_.insert_or_assign(Util::uppercase(e.symbol), i);
    }
    return map;
}

std::vector<Ids::ids_entry> read_ids(const std::string& name, const std::string& contents,
                                     Load::script_style style, const Util::flags& flags) {
    const std::size_t lf = contents.find('\n');
    if (lf == std::string::npos) {
        throw Util::Not_found();
    }
    const bool keep_first = first_line_is_entry(std::string_view(contents).substr(0, lf));
    if (flags.debug_vexil) {
        Util::log_and_print("%s.ids: the first line is %sOK\n", name.c_str(),
                            keep_first ? "" : "not ");
    }
    const bool iwd = style == Load::script_style::IWD1 || style == Load::script_style::IWD2;
    // The IWD styles read every file except ACTION and TRIGGER with the second lexer. The
    // comparison is case-sensitive, so the name must already be in upper case, as get_ids_map
    // passes it.
    const Idsparser::lexer lex =
        iwd && name != "ACTION" && name != "TRIGGER" ? Idslexer2::initial : Idslexer::initial;
    std::unique_ptr<Util::lexbuf> lb =
        Util::lex_init_from_string(name, keep_first ? contents : contents.substr(lf));
    std::vector<Ids::ids_entry> entries;
    {
        Util::context_guard adopted;
        entries = Stats::time("parsing .ids files", [&] { return Idsparser::ids_file(lex, *lb); });
    }
    Util::log_or_print_modder("[%s.IDS] parsed\n", name.c_str());
    return entries;
}

// Both table levels are searched before anything is loaded. The shared pointer returned keeps the
// map usable even if the cache forgets it later.
std::shared_ptr<const ids_map> get_ids_map(ids_cache& ids, Load::game& g, const std::string& name) {
    const std::string upper = Util::uppercase(name);
    auto games = ids.games_.find(g.game_dir);
    if (games != ids.games_.end()) {
        auto it = games->second.find(upper);
        if (it != games->second.end()) {
            return it->second;
        }
    }
    const Load::resource res = Load::load_resource("get_ids_map", g, true, upper, "IDS");
    std::shared_ptr<const ids_map> map =
        make_ids_map(read_ids(upper, res.contents, g.script_style, *g.flags));
    // Found again: reading the file may have cleared the cache or grown it.
    games = ids.games_.find(g.game_dir);
    if (games == ids.games_.end()) {
        games = ids.games_.emplace(g.game_dir, ids_cache::game_table(map_buckets)).first;
    }
    games->second.insert_or_assign(upper, map);
    return map;
}

void clear_ids_map(ids_cache& ids, const Load::game& g) {
    auto games = ids.games_.find(g.game_dir);
    if (games == ids.games_.end()) {
        return;
    }
    // Only the inner table is emptied. The game keeps its place in the outer one, so forgetting
    // the same game again still counts and prints.
    games->second.clear();
    // One count serves all games, so a memo working on another game also takes its maps afresh.
    ++ids.forgotten_;
    Util::log_or_print("[*.IDS] forgotten\n");
}

// Returns a copy, because the local pointer may be the map's last owner once the cache has
// forgotten it.
Ids::ids_entry ids_of_int(ids_cache& ids, Load::game& g, const std::string& file,
                          std::int32_t number) {
    const std::shared_ptr<const ids_map> map = get_ids_map(ids, g, file);
    const Ids::ids_entry* e = map->of_int(number);
    if (e == nullptr) {
        throw Util::Not_found();
    }
    return *e;
}

Ids::ids_entry ids_of_sym(ids_cache& ids, Load::game& g, const std::string& file,
                          std::string_view symbol) {
    const std::shared_ptr<const ids_map> map = get_ids_map(ids, g, file);
    const Ids::ids_entry* e = map->of_sym(symbol);
    if (e == nullptr) {
        throw Util::Not_found();
    }
    return *e;
}

std::vector<Ids::ids_entry> every_ids_of_int(ids_cache& ids, Load::game& g, const std::string& file,
                                             std::int32_t number) {
    const std::shared_ptr<const ids_map> map = get_ids_map(ids, g, file);
    std::vector<Ids::ids_entry> all;
    for (const Ids::ids_entry* e : map->every_of_int(number)) {
        all.push_back(*e);
    }
    return all;
}

std::int32_t int_of_sym(ids_cache& ids, Load::game& g, const std::string& file,
                        std::string_view symbol) {
    return ids_of_sym(ids, g, file, symbol).number;
}

// A missing entry and a caught Util::Error both end at the last line: number 300 without an entry
// gives "300".
std::string sym_of_int(ids_cache& ids, Load::game& g, const std::string& file,
                       std::int32_t number) {
    try {
        const std::shared_ptr<const ids_map> map = get_ids_map(ids, g, file);
        if (const Ids::ids_entry* e = map->of_int(number)) {
            return e->symbol;
        }
    } catch (const Util::Error&) {
    }
    return Util::sprintf("%ld", static_cast<long>(number));
}

// Moves outdated maps aside instead of dropping them, since references and entry pointers from get
// may still be in use. A new memo starts at generation 0 with no maps, so on a cache that has
// already forgotten some, the first call merely catches up.
void ids_memo::retire_if_forgotten() {
    if (generation_ == ids_.generation()) {
        return;
    }
    for (auto& m : maps_) {
        retired_.push_back(std::move(m.second));
    }
    maps_.clear();
    generation_ = ids_.generation();
}

const ids_map& ids_memo::get(std::string_view name) {
    retire_if_forgotten();
    // Callers mostly ask in the spelling they asked in before.
    for (const auto& m : maps_) {
        if (m.first == name) {
            return *m.second;
        }
    }
    // Second pass, ignoring case. A hit is not stored again under the new spelling, so one file
    // never takes two places.
    for (const auto& m : maps_) {
        if (m.first.size() == name.size() && Util::equal_ci(m.first, name)) {
            return *m.second;
        }
    }
    std::shared_ptr<const ids_map> map = get_ids_map(ids_, game_, std::string(name));
    // Loading it may have made the cache forget the others.
    retire_if_forgotten();
    // Added after the second retirement check, so the map just loaded is not set aside with the
    // outdated ones. The reference returned survives growth of the vector, which moves the
    // pointers and not the maps.
    maps_.emplace_back(std::string(name), map);
    return *map;
}

std::int32_t ids_memo::int_of_sym(std::string_view file, std::string_view symbol) {
    const Ids::ids_entry* e = get(file).of_sym(symbol);
    if (e == nullptr) {
        throw Util::Not_found();
    }
    return e->number;
}

}  // namespace Bcs
