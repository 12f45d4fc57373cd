// ADD_MUSIC, ADD_PROJECTILE, ADD_SPELL and MAKE_BIFF, with the table readers
// and the already-present test that ADD_KIT shares.
#include "tp2/install/action_kits.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/biff.h"
#include "resources/key.h"
#include "resources/load.h"
#include "scripts/bcs_ids.h"
#include "tp2/install/kit_text.h"
#include "tp2/patch/eval.h"

namespace Tp {

namespace {

// The file must come as NAME.EXT, since the loader takes "KITLIST" and "2DA" apart. The who text
// goes along to the loader, and a failed load passes to the caller, which decides on a message of
// its own.
Load::resource load_table(Load::game& game, const char* who, const std::string& file) {
    auto [name, ext] = Util::split(file);
    return Load::load_resource(who, game, true, name, ext);
}

void debug_line(const tp_run& run, const char* text) {
    if (run.game.flags->debug_vexil) {
        Util::log_and_print("%s", text);
    }
}

}  // namespace

// Searches from the end for a digit right after a line break, so the last numbered line counts,
// not the highest number: "\n7 A\n3 B\n" gives 4. A number with a blank or sign before it is
// passed over, and so is one at the very start of the contents.
long long next_line_number_of(const std::string& contents) {
    std::size_t start = std::string::npos;
    // The test sees i before it is lowered, so the body runs from size - 1 down to 1 and
    // contents[i - 1] stays in range; contents of zero or one character skip the loop.
    for (std::size_t i = contents.size(); i-- > 1;) {
        const char c = contents[i - 1];
        if (Kit_text::is_digit(contents[i]) && (c == '\r' || c == '\n')) {
            start = i;
            break;
        }
    }
    if (start == std::string::npos) {
        throw Util::Not_found();
    }
    // The number ends at the first blank; a line holding nothing but its number
    // ends at its line break.
    const std::size_t end = contents.find_first_of(" \t\r\n", start);
    const std::string word = contents.substr(start, end == std::string::npos ? end : end - start);
    return Util::int_of_string(word) + 1;
}

// The first word of the sixth line is the row's label, not a column: "MACE 1 0 2" has four words
// and gives 3.
long long col_number_of(const std::string& contents) {
    const std::vector<std::string> lines = Util::split_at(contents, "\r\n");
    if (lines.size() < 6) {
        throw Util::Failure("nth");
    }
    return static_cast<long long>(Kit_text::words(lines[5]).size()) - 1;
}

long long get_next_line_number(Load::game& game, const std::string& file) {
    try {
        return next_line_number_of(load_table(game, "getting 2DA lines", file).contents);
    } catch (const Util::Error&) {
        Util::log_and_print("ERROR: cannot find line numbers in %s\n", file.c_str());
        // Rethrows the same exception, so callers still see its own type after the message.
        throw;
    }
}

long long get_next_col_number(Load::game& game, const std::string& file) {
    try {
        return col_number_of(load_table(game, "getting 2DA columnns", file).contents);
    } catch (const Util::Error&) {
        Util::log_and_print("ERROR: cannot find col numbers in %s\n", file.c_str());
        throw;
    }
}

bool already_present(Dc::strings& strings, Load::game& game, const eval_env& eval,
                     const std::string& file, const std::string& x) {
    // The \b keeps a longer word from counting: FOO is found in "FOO 1" but not in "FOOBAR 1".
    // Since x is a regexp, a dot in it matches other characters too.
    const tp_pe test = Pe::AND{Pe::FILE_EXISTS{literal(file)},
                               Pe::FILE_CONTAINS{literal(file), literal("^" + x + "\\b")}};
    return is_true(eval_pe(strings, game, test, eval));
}

std::int32_t table_symbol_number(Load::game& game, const std::string& file,
                                 const std::string& symbol) {
    const std::string contents = load_table(game, "get_ids_map", file).contents;
    // Kept apart so that an exact match wins even when a match in another case comes later. With
    // "3 foo", "5 FOO" and "7 foo", the symbol FOO gives 5 and Foo gives 7.
    std::optional<std::int32_t> exact, folded;
    for (const std::string& line : Util::split_at(contents, "\r\n")) {
        const std::vector<std::string> w = Kit_text::words(line);
        long long n = 0;
        // Passes over header lines and others that don't start with a number. The size test must
        // come first, since w[0] needs at least one word.
        if (w.size() < 2 || !Util::int_of_string_opt(w[0], n)) {
            continue;
        }
        if (w[1] == symbol) {
            exact = static_cast<std::int32_t>(n);
        } else if (Util::equal_ci(w[1], symbol)) {
            folded = static_cast<std::int32_t>(n);
        }
    }
    if (exact) {
        return *exact;
    }
    if (folded) {
        return *folded;
    }
    throw Util::Not_found();
}

// The number is padded to two digits: PR, level 3 and number 7 give SPPR307.SPL, number 12 gives
// SPPR312.SPL.
std::string spell_file_name(const std::string& letters, long long level, long long n) {
    return Util::sprintf("SP%s%lld%s%lld.SPL", letters.c_str(), level, n < 10 ? "0" : "", n);
}

// With SPPR301.SPL and SPPR302.SPL in the game, a search for PR, level 3 from 1 returns 3. The
// limit is tested before the name is built, so 99 is the last number tried and a third digit never
// gets into the name.
long long try_it(Load::game& game, const std::string& letters, long long level, long long n) {
    for (;; ++n) {
        if (n >= 100) {
            throw Util::Failure("Couldn't find space for the spell.");
        }
        if (!Load::file_exists_in_game(game, spell_file_name(letters, level, n))) {
            return n;
        }
    }
}

// Row 12, music MYSONG and file mymod/tune.mus give the line "12 MYSONG tune.mus" and a copy to
// music/tune.mus.
tp_actions add_music_actions(const std::string& music, const std::string& file, long long row) {
    const std::string base = Util::leaf_name(file);
    return {
        Act::APPEND{"SONGLIST.2DA",
                    Util::sprintf("%lld %s %s", row, music.c_str(), base.c_str()),
                    {},
                    true},
        Act::COPY{tp_copy{.copy_pairs = {{file, "music/" + base}}}},
    };
}

tp_actions add_projectile_actions(const std::string& file, const std::string& name, long long row) {
    return {
        Act::APPEND{"PROJECTL.IDS", Util::sprintf("%lld %s", row, name.c_str()), {}, true},
        Act::COPY{tp_copy{.copy_pairs = {{file, "override/" + Util::leaf_name(file)}}}},
    };
}

// The patches and the when conditions belong to the COPY alone; the SPELL.IDS line is built
// without them.
tp_actions add_spell_actions(const Act::ADD_SPELL& a, const std::string& file,
                             const std::string& ids_name, long long id,
                             const std::string& spell_file) {
    return {
        Act::APPEND{"SPELL.IDS", Util::sprintf("%lld %s", id, ids_name.c_str()), {}, true},
        Act::COPY{tp_copy{.copy_pairs = {{file, "override/" + spell_file}},
                          .copy_patches = a.patches,
                          .copy_when = a.when}},
    };
}

void run_action(tp_run& run, const Act::ADD_MUSIC& a) {
    Load::game& g = run.game;
    if (already_present(run.strings(), g, run.patches.evaluator(), "override/SONGLIST.2DA",
                        a.music_name)) {
        const std::string base = Util::leaf_name(a.file);
        run.vars().set_int32(base, table_symbol_number(g, "SONGLIST.2DA", base));
        Util::log_and_print("\n\nERROR: MUS [%s] already present! Skipping!\n\n", base.c_str());
        return;
    }
    Util::log_and_print("Adding %s Music ...\n", a.music_name.c_str());
    // Must be read before the actions run: once the new line is appended it would be the last one,
    // and the number would come out one too high.
    const long long row = get_next_line_number(g, "SONGLIST.2DA");
    process_actions(run, add_music_actions(a.music_name, a.file, row));
    run.vars().set_int32(a.music_name, static_cast<std::int32_t>(row));
    Util::log_and_print("Added %s Music\n", a.music_name.c_str());
}

void run_action(tp_run& run, const Act::ADD_PROJECTILE& a) {
    Load::game& g = run.game;
    if (already_present(run.strings(), g, run.patches.evaluator(), "override/PROJECTL.IDS",
                        a.file)) {
        const std::string name = Kit_text::without_extension(Util::leaf_name(a.file));
        run.vars().set_int32(name, table_symbol_number(g, "PROJECTL.IDS", name));
        Util::log_and_print("\n\nERROR: PRO [%s] already present! Skipping!\n\n", name.c_str());
        return;
    }
    Util::log_and_print("Adding projectile file %s ...\n", a.file.c_str());
    const std::string name = Kit_text::without_extension(Util::leaf_name(a.file));
    const long long row = get_next_line_number(g, "PROJECTL.IDS");
    process_actions(run, add_projectile_actions(a.file, name, row));
    // One above the number appended to PROJECTL.IDS: a line numbered 250 leaves 251 in the
    // variable.
    run.vars().set_int32(name, static_cast<std::int32_t>(row + 1));
    Util::log_and_print("Added projectile file %s\n", a.file.c_str());
}

void run_action(tp_run& run, const Act::ADD_SPELL& a) {
    Load::game& g = run.game;
    Util::log_and_print("Adding spell %s\n", a.ids_name.c_str());
    const std::string file = run.vars().get_string(a.file);
    const std::string ids_name = run.vars().get_string(a.ids_name);
    const std::int32_t type = eval_pe(run, a.spell_type);
    const std::int32_t level = eval_pe(run, a.level);
    static const char* const letters[] = {"PR", "WI", "IN", "CL"};
    // Guards the index into letters below, which is type - 1.
    if (type < 1 || type > 4) {
        throw Util::Failure("ADD_SPELL with spell type not in 1-4 range.");
    }
    if (level < 0 || level > 9) {
        throw Util::Failure("ADD_SPELL with level outside the 0-9 range.");
    }
    const std::string t = letters[type - 1];
    // The search starts at 1, so the number 00 is never given out.
    const long long n = try_it(g, t, level, 1);
    if (run.game.flags->debug_vexil) {
        Util::log_and_print("installed as SP%s%d%s%lld.SPL\n", t.c_str(), static_cast<int>(level),
                            n < 10 ? "0" : "", n);
    }
    // Type 2, level 3 and number 4 give 2304, to go with SPWI304.SPL. The range checks and the
    // limit of 99 in try_it keep the three parts from running into each other.
    const long long id = 1000LL * type + 100LL * level + n;
    process_actions(run, add_spell_actions(a, file, ids_name, id, spell_file_name(t, level, n)));
    run.vars().set_int32(ids_name, static_cast<std::int32_t>(id));
    // SPELL.IDS has just gained a line, so IDS maps read earlier must not answer for the new name.
    Bcs::clear_ids_map(run.ids(), g);
    Util::log_and_print("Added spell %s\n", ids_name.c_str());
}

std::vector<std::string> biff_file_list(Case_ins::resolver& paths,
                                        const std::vector<file_set>& sets) {
    std::vector<std::string> found;
    for (const file_set& set : sets) {
        const Regex::pattern pattern =
            Regex::compile(set.pattern, true, set.exact_match.value_or(false));
        // The folder in any letter case, as every other path of the game.
        Case_ins::dir_ptr dir = Case_ins::unix_opendir(paths.resolve(set.directory));
        while (const dirent* e = ::readdir(dir.get())) {
            const std::string entry = e->d_name;
            const std::string path = set.directory + "/" + entry;
            struct stat sb;
            // A failed stat skips the entry, and its test comes first because sb is filled only on
            // success. The S_ISREG test drops subfolders, "." and ".."; a link to a regular file
            // is kept, as stat follows links.
            if (::stat(paths.resolve(path).c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
                Regex::string_match(pattern, entry)) {
                found.push_back(Util::uppercase(path));
            }
        }
    }
    // Turns round the whole list, not each set: a1, a2 from the first set and b1 from the second
    // become b1, a2, a1. Within a folder the order is whatever readdir gives, and a file matched
    // by two sets is listed twice.
    std::reverse(found.begin(), found.end());
    return found;
}

void run_action(tp_run& run, const Act::MAKE_BIFF& a) {
    Load::game& g = run.game;
    // Set before the files are looked up, so it stays set even when the list is empty and nothing
    // is written.
    g.key_mod = true;
    const std::vector<std::string> files = biff_file_list(*g.paths, a.file_sets);
    debug_line(run, "MAKE_BIFF: got file list\n");
    if (files.empty()) {
        return;
    }
    // Builds the new key from the current one; g.key itself is replaced only further down, after
    // the new key has been saved and read back.
    Key::key k =
        Biff::save_biff(*g.paths, run.writer(), g.key, "data/" + a.biff_name + ".bif", files);
    debug_line(run, "MAKE_BIFF: Calculated new key\n");
    Load::save_game_key(run.writer(), g, std::move(k));
    debug_line(run, "MAKE_BIFF: Saved the key\n");
    // The game goes on with the KEY as written, read back like at start-up.
    const std::string bytes = Util::load_file(*g.paths, "chitin.key");
    debug_line(run, "MAKE_BIFF: Loaded the key file\n");
    g.key = Key::load_key("chitin.key", bytes);
    // These were loaded under the old key, so they are dropped once g.key is replaced.
    g.loaded_biffs.clear();
    debug_line(run, "Unmarshaled the key\n");
}

}  // namespace Tp
