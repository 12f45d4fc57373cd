// ADD_STORE_ITEM and ADD_MAP_NOTE: a record built from the patch, then placed
// among the store's items for sale or behind the area's map notes.
#include "tp2/patch/patch_store.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/regex.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_cases.h"

namespace Tp {

namespace {

constexpr long long sale_size = 28;
constexpr long long bought_offset_at = 44;
constexpr long long sale_offset_at = 52;
constexpr long long sale_count_at = 56;
constexpr long long drinks_offset_at = 76;
constexpr long long cures_offset_at = 112;

constexpr long long note_size = 52;

// The names of the position text: split at every single blank or tab, so two
// in a row give an empty name (which, padded, matches any entry).
std::vector<std::string> position_names(const std::string& text) {
    std::vector<std::string> names(1);
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            names.emplace_back();
        } else {
            names.back() += c;
        }
    }
    return names;
}

// A name as a pattern over an 8-byte name field: cut to 8 characters, or
// padded with "." so that a shorter name matches every name beginning with it.
Regex::pattern name_pattern(std::string name) {
    if (name.size() > 8) {
        name.resize(8);
    } else {
        name.append(8 - name.size(), '.');
    }
    return Regex::compile(name, true);
}

// Where among the count entries of fields (8-byte name fields) the new record
// goes: 0 in front of the first, count behind the last.
long long placement(const std::string& item, const std::optional<store_position>& position,
                    const std::string& position_text, const std::vector<std::string_view>& fields,
                    bool vexil) {
    const long long count = static_cast<long long>(fields.size());
    if (!position) {
        return 0;
    }
    if (position->kind == store_kind::last) {
        return count;
    }
    const bool after = position->kind == store_kind::after;
    for (const std::string& name : position_names(position_text)) {
        const Regex::pattern pat = name_pattern(name);
        for (long long i = 0; i < count; ++i) {
            const std::string_view field = fields[static_cast<std::size_t>(i)];
            if (vexil) {
                const std::string shown(field);
                Util::log_and_print("Item %d is \"%s\"\n", static_cast<int>(i), shown.c_str());
            }
            if (Regex::string_match(pat, field)) {
                return after ? i + 1 : i;
            }
        }
    }
    Util::log_and_print("Not found space for %s %s %s.\n", item.c_str(), after ? "after" : "before",
                        position_text.c_str());
    return 0;
}

// Moves a section offset behind the items for sale by one record.
void shift_if_behind(std::string& contents, long long field_at, std::int32_t start) {
    const std::int32_t offset = Util::int_of_str_off(contents, field_at);
    if (offset >= start) {
        Util::write_int(contents, field_at, static_cast<long long>(offset) + sale_size);
    }
}

}  // namespace

int store_item_flags(const std::string& text) {
    const std::string up = Util::uppercase(text);
    static const std::pair<const char*, int> table[] = {
        {"NONE", 0},
        {"IDENTIFIED", 1},
        {"UNSTEALABLE", 2},
        {"STOLEN", 4},
        {"IDENTIFIED&UNSTEALABLE", 3},
        {"IDENTIFIED&STOLEN", 5},
    };
    for (const auto& [word, value] : table) {
        if (up == word) {
            return value;
        }
    }
    Util::log_and_print("WARNING: ADD_STORE_ITEM: Unknown flag %s.  Defaulting to 0 for flags.\n",
                        up.c_str());
    return 0;
}

int store_supply(const std::optional<std::string>& text) {
    if (!text) {
        return 0;
    }
    const std::string up = Util::uppercase(*text);
    if (up == "LIMITED") {
        return 0;
    }
    if (up == "UNLIMITED") {
        return 1;
    }
    Util::log_and_print(
        "WARNING: ADD_STORE_ITEM: Unknown value %s. Defaulting to 0 (limited) for supply.\n",
        up.c_str());
    return 0;
}

int map_note_colour(const std::string& text) {
    const std::string up = Util::uppercase(text);
    static const char* const colours[] = {"GRAY", "VIOLET", "GREEN",    "ORANGE",
                                          "RED",  "BLUE",   "DARKBLUE", "LIGHTGRAY"};
    for (int i = 0; i < 8; ++i) {
        if (up == colours[i]) {
            return i;
        }
    }
    Util::log_and_print("WARNING: ADD_MAP_NOTE: Unknown flag %s.  Defaulting to GRAY for flags.\n",
                        up.c_str());
    return 0;
}

std::string carry_out(const patch_context& ctx, std::string contents,
                      const Pat::ADD_STORE_ITEM& p) {
    const bool vexil = ctx.game.flags->debug_vexil;
    const std::string item = Util::uppercase(ctx.vars().get_string(p.item));
    const std::string position_text =
        p.position ? ctx.vars().get_string(p.position->item) : std::string();

    // The name field has 8 bytes: a longer name is found and written as its
    // first 8, so adding it again finds it on sale.
    const std::string stored = item.substr(0, 8);
    std::string record(sale_size, '\0');
    Util::write_resref(record, 0, stored);
    Util::write_short(record, 10, eval_pe(ctx, p.charges1));
    Util::write_short(record, 12, eval_pe(ctx, p.charges2));
    Util::write_short(record, 14, eval_pe(ctx, p.charges3));
    Util::write_int(record, 16, store_item_flags(p.flags));
    const int supply = store_supply(p.extra);
    Util::write_int(record, 24, supply);
    // An unlimited supply has a stock of 1 whatever the patch says.
    Util::write_int(record, 20, supply == 1 ? 1 : eval_pe(ctx, p.stock));

    const std::int32_t start = Util::int_of_str_off(contents, sale_offset_at);
    const std::int32_t count = Util::int_of_str_off(contents, sale_count_at);
    const std::int32_t bought = Util::int_of_str_off(contents, bought_offset_at);
    Util::int_of_str_off(contents, drinks_offset_at);
    Util::int_of_str_off(contents, cures_offset_at);
    if (vexil) {
        Util::log_and_print("Trying to String.sub buff %d %d\n", static_cast<int>(start),
                            static_cast<int>(static_cast<std::uint32_t>(bought) -
                                             static_cast<std::uint32_t>(start)));
    }
    // Checked before anything is taken, so a count past the end allocates nothing.
    Util::check_range(contents.size(), start, sale_size * count);
    const std::string entries = contents.substr(static_cast<std::size_t>(start),
                                                static_cast<std::size_t>(sale_size * count));
    if (vexil) {
        Util::log_and_print("Done String.sub\n");
    }
    std::vector<std::string_view> fields;
    fields.reserve(static_cast<std::size_t>(count));
    long long last_match = -1;
    for (long long i = 0; i < count; ++i) {
        fields.push_back(
            std::string_view(entries).substr(static_cast<std::size_t>(sale_size * i), 8));
        if (Util::get_string_of_size(entries, sale_size * i, 8) == stored) {
            last_match = i;
        }
    }

    if (last_match >= 0) {
        if (p.no_plus) {
            Util::log_and_print("%s.ITM is already in the store.  Skipping...\n", item.c_str());
            return contents;
        }
        contents.replace(static_cast<std::size_t>(start + sale_size * last_match),
                         static_cast<std::size_t>(sale_size), record);
        return contents;
    }

    Util::log_and_print("Patching %s.ITM into store...\n", item.c_str());
    shift_if_behind(contents, bought_offset_at, start);
    shift_if_behind(contents, cures_offset_at, start);
    shift_if_behind(contents, drinks_offset_at, start);
    Util::write_int(contents, sale_count_at, static_cast<long long>(count) + 1);

    const long long at = placement(item, p.position, position_text, fields, vexil);
    std::string out;
    out.reserve(contents.size() + static_cast<std::size_t>(sale_size));
    out.append(contents, 0, static_cast<std::size_t>(start));
    out.append(entries, 0, static_cast<std::size_t>(sale_size * at));
    out += record;
    out.append(entries, static_cast<std::size_t>(sale_size * at));
    out.append(contents, static_cast<std::size_t>(start + sale_size * count));
    return out;
}

std::string carry_out(const patch_context& ctx, std::string contents, const Pat::ADD_MAP_NOTE& p) {
    // Everything the note needs comes first: the text may join the run's new
    // strings even when the area turns out to be of another version.
    const int colour = map_note_colour(p.colour);
    const std::int32_t x = eval_pe(ctx, p.x);
    const std::int32_t y = eval_pe(ctx, p.y);
    const long long strref = ctx.strings().resolve_tlk_string(ctx.game, p.text).index;
    std::string note(note_size, '\0');
    Util::write_short(note, 0, x);
    Util::write_short(note, 2, y);
    Util::write_int(note, 4, strref);
    note[8] = 1;
    note[10] = static_cast<char>(colour);

    const std::string version = contents.substr(0, 8);
    long long offset_at = 0;
    if (version == "AREAV1.0") {
        offset_at = 196;
    } else if (version == "AREAV9.1") {
        offset_at = 212;
    } else {
        throw Util::Failure("ADD_MAP_NOTE: Unknown area version " + version);
    }
    const std::int32_t offset = Util::int_of_str_off(contents, offset_at);
    const std::int32_t count = Util::int_of_str_off(contents, offset_at + 4);
    if (offset == 0) {
        Util::write_int(contents, offset_at, static_cast<long long>(contents.size()));
    }
    Util::write_int(contents, offset_at + 4, static_cast<long long>(count) + 1);
    contents += note;
    return contents;
}

}  // namespace Tp
