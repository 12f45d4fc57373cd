#pragma once
// The command-line tools on the game's string tables: showing and searching
// strings, appending texts, writing dialog.tlk as TRA text, merging other
// tables into it, and the comparisons that write TP2 text turning one file or
// one string table into another.

#include <optional>
#include <string>
#include <vector>

#include "resources/load.h"
#include "strings/dc.h"
#include "tools/output.h"

namespace Main {

// --string: the strings named (newest first), or every string from min to
// max (--min, --max) when either is given; on standard output.
void show_strings(const Load::game& g, const std::vector<long long>& strings,
                  const std::optional<long long>& min, const std::optional<long long>& max);
// --strfind: every string matching one of the patterns, case-insensitively.
void find_strings(const Load::game& g, const std::vector<std::string>& patterns);
// --strapp: each text (newest first) resolved against the game, so a new one
// joins the queue of the run's new strings.
void append_strings(Dc::strings& strings, Load::game& g, const std::vector<std::string>& texts);
// --traify-tlk: dialog.tlk from min to max as TRA text numbered from first
// (--traify#) to out, filtered by the --strfind patterns, which it then
// empties.
void traify_tlk(const Load::game& g, std::vector<std::string>& patterns,
                const std::optional<long long>& min, const std::optional<long long>& max,
                long long first, const output& out);
// --tlkmerge: the entries of each table copied over dialog.tlk's entries of
// the same index; a longer table does not extend dialog.tlk.
void merge_tlk_files(Load::game& g, const std::vector<std::string>& files);

// --cmp-from/--cmp-to: WRITE_BYTE lines turning file a into file b, to out.
void compare_bytes(Case_ins::resolver& paths, const std::string& a, const std::string& b,
                   const output& out);
// --tlkcmp-from/--tlkcmp-to: STRING_SET lines and a TRA list turning table a
// into table b from min to max, to out; with use_strings
// (--tlkcmp-use-strings) the lines name the old texts instead of the indices.
// A table that is one of g's, unchanged on disk, is not loaded a second time.
void compare_tlks(const Load::game& g, const std::string& a, const std::string& b,
                  const std::optional<long long>& min, const std::optional<long long>& max,
                  bool use_strings, const output& out);

// A TRA text between tildes, unless it holds one: then the first delimiter
// that lets it read back whole.
std::string tra_quote(const std::string& text);

}  // namespace Main
