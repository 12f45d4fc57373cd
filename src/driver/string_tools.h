#pragma once
// The command-line tools on the game's string tables: showing and searching
// strings, appending texts, writing dialog.tlk as TRA text, merging other
// tables into it, and the comparisons that write TP2 text turning one file or
// one string table into another.

#include <optional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "resources/load.h"

namespace Main {

// --string: the strings named (newest first), or every string from --min to
// --max when either is given; on standard output.
void show_strings(const Load::game& g, const cells& c);
// --strfind: every string matching one of the patterns, case-insensitively.
void find_strings(const Load::game& g, const std::vector<std::string>& patterns);
// --strapp: each text (newest first) resolved against the game, so a new one
// joins the queue of new strings.
void append_strings(Load::game& g, const std::vector<std::string>& texts);
// --traify-tlk: dialog.tlk from --min to --max as TRA text, filtered by the
// --strfind patterns, which it then empties.
void traify_tlk(const Load::game& g, cells& c);
// --tlkmerge: the entries of each table copied over dialog.tlk's entries of
// the same index; a longer table does not extend dialog.tlk.
void merge_tlk_files(Load::game& g, const std::vector<std::string>& files);

// --cmp-from/--cmp-to: WRITE_BYTE lines turning file a into file b.
void compare_bytes(const std::string& a, const std::string& b);
// --tlkcmp-from/--tlkcmp-to: STRING_SET lines and a TRA list turning table a
// into table b.
void compare_tlks(const std::string& a, const std::string& b, const cells& c);

// A TRA text between tildes, unless it holds one: then the first delimiter
// that lets it read back whole.
std::string tra_quote(const std::string& text);

}  // namespace Main
