#pragma once
// String tables (dialog.tlk, dialogf.tlk): the game's texts addressed by their
// index, the string reference; the searches for an existing text, the quoting
// rule for texts written into source files, and the printers of one entry.
//
// Concretely, a TLK file is, little-endian:
//    0  8    signature "TLK V1  "
//    8  2    language id (we write 0)
//   10  4    number of entries n
//   14  4    offset S of the text area
//   18  26n  entries: u16 flags, 8-byte NUL-padded sound name, u32 volume,
//            u32 pitch, u32 text offset (from S), u32 text length
// then the texts, as bytes without terminators. We write S = 18 + 26n and the
// texts in entry order.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "resources/lse.h"

namespace Tlk {

struct tlk_entry {
    int flags = 0;
    std::string sound;  // at most 8 characters
    int volume = 0;
    int pitch = 0;
    std::string text;
    bool operator==(const tlk_entry&) const = default;
};

using table = std::vector<tlk_entry>;

inline table null_tlk() {
    return table{};
}
extern const tlk_entry blank_entry;

// The largest file read whole; larger tables are read by load_big_slow_tlk.
constexpr long long max_whole_file = 16777211;

table load_tlk(const std::string& path);
table load_small_fast_tlk(const std::string& path);
table load_big_slow_tlk(const std::string& path);

// The bytes of the TLK file.
std::string marshal_tlk(const table& t);
// Writes the table at path (replacing it whole); name is used in the message.
void save_tlk(const std::string& name, const table& t, const std::string& path);

// A text to the strrefs whose male text it is, in binding order (oldest first):
// the game's search table over its dialog table.
using text_index = std::unordered_map<std::string, std::vector<int>>;

// The newest (highest) strref bound to the male text whose entries match lse;
// Not_found when none does. female may be null.
int find_string_fast(const lse& l, const table& t, const table* female, const text_index& index);
// The lowest strref whose entries match lse, by scanning; Not_found when none.
int find_string(const lse& l, const table& t, const table* female);

// The text between the first delimiter it allows: ~, ", %, then ~~~~~.
std::string quenk_quotify(const std::string& text);

std::string pretty_print_q(const table& t, long long strref, bool quote);
inline std::string pretty_print(const table& t, long long strref) {
    return pretty_print_q(t, strref, true);
}
std::string one_line_pretty_print(const table& t, long long strref);
// The empty text without a table.
std::string pretty_print_opt(const table* t, long long strref);
std::string short_print(const tlk_entry& e, long long n);

// (male entry, female entry) of a new text.
std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& l);

}  // namespace Tlk
