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

#include <cstdint>
#include <string>
#include <string_view>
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

// The entries of a TLK file held in bytes, without messages or timers, so
// that it may run beside other work. notes receives the lines the whole-file
// reader prints for texts outside the file; strict makes such a text fail the
// load instead, as the big reader does. past_signature tells a caller whether
// a failure came after the signature was accepted.
struct decoded {
    table entries;
    std::vector<std::string> notes;
};
decoded decode_tlk(const std::string& path, std::string_view bytes, bool strict,
                   bool& past_signature);
// The messages of a load once decoded (the notes, "[%s] %d string entries"),
// and the default entry an empty table gets: t changes only when empty.
void finish_tlk(const std::string& path, const std::vector<std::string>& notes, table& t);

// The bytes of the TLK file.
std::string marshal_tlk(const table& t);
// Writes the table at path (replacing it whole); name is used in the message.
void save_tlk(const std::string& name, const table& t, const std::string& path);

// The game's search table over its dialog table: a text to the strrefs whose
// male text it was when bound. It holds a 64-bit hash of each text rather than
// a copy, so it makes no allocation per string; the searches check
// every candidate against the table, so a text changed since it was bound (or
// another text of the same hash) is passed over. About 40 bytes per string.
class text_index {
public:
    void clear();
    void reserve(std::size_t n);
    void bind(std::string_view text, int strref);
    std::size_t size() const { return bindings_.size(); }
    // Calls f with the strrefs bound to text, newest binding first, until f
    // returns true; whether it did.
    template <class F>
    bool any_newest_first(std::string_view text, F f) const {
        if (heads_.empty()) {
            return false;
        }
        std::uint64_t h = hash(text);
        for (int b = heads_[slot(h)].newest; b >= 0;
             b = bindings_[static_cast<std::size_t>(b)].older) {
            if (f(bindings_[static_cast<std::size_t>(b)].strref)) {
                return true;
            }
        }
        return false;
    }

private:
    struct binding {
        int strref;
        int older;  // the previous binding of the same hash, or -1
    };
    // Open addressing: each hash with its newest binding; -1 for a free slot.
    struct head {
        std::uint64_t hash = 0;
        int newest = -1;
    };
    static std::uint64_t hash(std::string_view text);
    // The slot of hash h, or the free slot where it would go.
    std::size_t slot(std::uint64_t h) const;
    void rehash(std::size_t slots);
    std::vector<binding> bindings_;
    std::vector<head> heads_;
};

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
