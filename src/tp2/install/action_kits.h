#pragma once
// The actions of ADD_KIT, ADD_MUSIC, ADD_PROJECTILE, ADD_SPELL and MAKE_BIFF.
//
// The four ADD_ actions write no file themselves: each builds ordinary APPEND,
// APPEND_COL, SET_COL and COPY actions and runs them through process_action,
// so every table they touch is backed up and restored like any mod's own
// edits. The builders are plain functions of the numbers the tables gave, so
// the lists can be checked apart from running them.

#include <cstdint>
#include <string>
#include <vector>

#include "tp2/install/action.h"

namespace Case_ins {
class resolver;
}
namespace Load {
struct game;
}

namespace Tp {

void run_action(tp_run& run, const Act::ADD_KIT& a);
void run_action(tp_run& run, const Act::ADD_MUSIC& a);
void run_action(tp_run& run, const Act::ADD_PROJECTILE& a);
void run_action(tp_run& run, const Act::ADD_SPELL& a);
void run_action(tp_run& run, const Act::MAKE_BIFF& a);

// Table readers on the game's current tables (override first).
// One above the number that starts the last numbered line of NAME.EXT; on
// failure "ERROR: cannot find line numbers in %s\n", then the failure.
long long get_next_line_number(Load::game& game, const std::string& file);
// The number of columns of a 2DA table (the pieces of its sixth line, less
// one); on failure "ERROR: cannot find col numbers in %s\n", then the failure.
long long get_next_col_number(Load::game& game, const std::string& file);
// The same on contents already loaded (no message): Not_found when there is
// no numbered line, Failure when its first word is no number or the table has
// fewer than six lines.
long long next_line_number_of(const std::string& contents);
long long col_number_of(const std::string& contents);

// The already-present test: file exists (a path on disk, override/...) and
// holds a line that starts with the word x (x is a regexp, inserted as it is).
bool already_present(Dc::strings& strings, Load::game& game, const eval_env& eval,
                     const std::string& file, const std::string& x);
// The number of the line of NAME.EXT whose second word is symbol (exactly,
// else without regard to case; the last such line), read as an IDS table
// would be: "number symbol ...". Not_found when no line has it.
std::int32_t table_symbol_number(Load::game& game, const std::string& file,
                                 const std::string& symbol);

// "SP%s%d%s%d.SPL": the spell file of type letters, level and number.
std::string spell_file_name(const std::string& letters, long long level, long long n);
// The first n from n upwards whose spell file is free in the game; fails with
// "Couldn't find space for the spell." at 100.
long long try_it(Load::game& game, const std::string& letters, long long level, long long n);

// What ADD_KIT computes before any of its actions run.
struct kit_plan {
    std::string clab_file;            // last component of the CLAB file, upper-cased
    std::vector<std::string> tables;  // the further tables, as written
    std::string kitlist_line;
    std::vector<std::string> table_lines;  // one per further table
    long long row = 0;                     // the new KITLIST row
    long long weapprof_cols = 0;           // columns of WEAPPROF.2DA
};
// The plan from the numbers the tables and string tables gave: row r,
// WEAPPROF columns c, the three string numbers and the next line number of
// each further table.
kit_plan make_kit_plan(const tp_add_kit& k, long long row, long long weapprof_cols, long long lower,
                       long long mixed, long long help, const std::vector<long long>& table_rows);
// The first pass of ADD_KIT, and the second one given the lengths of the two
// header words read by the first.
tp_actions add_kit_actions(const tp_add_kit& k, const kit_plan& plan);
// Where the first pass copies WEAPPROF.2DA (25STWEAP.2DA follows it).
constexpr std::size_t kit_weapprof_copy = 13;
// The second pass: WEAPPROF.2DA, 25STWEAP.2DA and KITLIST.2DA, each with the
// width of its own doubled header word.
tp_actions add_kit_blank_headers(std::size_t weapprof_word, std::size_t stweap_word,
                                 std::size_t kitlist_word);

tp_actions add_music_actions(const std::string& music, const std::string& file, long long row);
tp_actions add_projectile_actions(const std::string& file, const std::string& name, long long row);
// file and ids_name already substituted.
tp_actions add_spell_actions(const Act::ADD_SPELL& a, const std::string& file,
                             const std::string& ids_name, long long id,
                             const std::string& spell_file);

// MAKE_BIFF's file list: the regular files of each set whose names match from
// their start without regard to case, newest found first.
std::vector<std::string> biff_file_list(Case_ins::resolver& paths,
                                        const std::vector<file_set>& sets);

}  // namespace Tp
