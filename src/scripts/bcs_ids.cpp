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

constexpr std::size_t map_buckets = 511;

// Whether the line starts with decimal digits and a space: such a first line
// is an entry, any other is a header.
bool first_line_is_entry(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        ++i;
    }
    return i > 0 && i < line.size() && line[i] == ' ';
}

}  // namespace

ids_map::ids_map() : by_int_(map_buckets), by_sym_(map_buckets), by_sym_upper_(map_buckets) {}

const Ids::ids_entry* ids_map::of_int(std::int32_t number) const {
    auto it = by_int_.find(number);
    return it == by_int_.end() ? nullptr : &entries_[it->second];
}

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
        for (std::uint32_t i = it->second; i != none; i = previous_of_int_[i]) {
            all.push_back(&entries_[i]);
        }
    }
    return all;
}

std::shared_ptr<const ids_map> make_ids_map(std::vector<Ids::ids_entry> entries) {
    if (entries.size() >= ids_map::none) {
        throw Util::Failure("too many IDS entries");
    }
    auto map = std::make_shared<ids_map>();
    map->entries_ = std::move(entries);
    map->previous_of_int_.resize(map->entries_.size(), ids_map::none);
    for (std::uint32_t i = 0; i < map->entries_.size(); ++i) {
        const Ids::ids_entry& e = map->entries_[i];
        auto [slot, fresh] = map->by_int_.try_emplace(e.number, i);
        if (!fresh) {
            map->previous_of_int_[i] = slot->second;
            slot->second = i;
        }
        map->by_sym_.insert_or_assign(e.symbol, i);
        map->by_sym_upper_.insert_or_assign(Util::uppercase(e.symbol), i);
    }
    return map;
}

std::vector<Ids::ids_entry> read_ids(const std::string& name, const std::string& contents,
                                     Load::script_style style) {
    const std::size_t lf = contents.find('\n');
    if (lf == std::string::npos) {
        throw Util::Not_found();
    }
    const bool keep_first = first_line_is_entry(std::string_view(contents).substr(0, lf));
    if (Util::st().debug_vexil) {
        Util::log_and_print("%s.ids: the first line is %sOK\n", name.c_str(),
                            keep_first ? "" : "not ");
    }
    const bool iwd = style == Load::script_style::IWD1 || style == Load::script_style::IWD2;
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

}  // namespace Bcs
