/*
 * Converts three kinds of uninstall and replay data to bytes and back: string changes, argument
 * lists and typed replies. Each record is a magic of its own, an element count and then the
 * elements, with no field names or separators, so a writer and its reader must handle the same
 * fields in the same order. The conversions work on strings in memory; write_record and
 * read_record move those bytes to and from disk without looking at their kind.
 */
#include "tp2/install/tp_records.h"

#include <string_view>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "resources/load.h"

namespace Tp {

namespace {

// Readers compare all nine bytes, the final 0x01 included, so changing any of them makes records
// already on disk unreadable.
constexpr std::string_view strset_magic{"QUENKSTR\x01", 9};
constexpr std::string_view args_magic{"QUENKARG\x01", 9};
constexpr std::string_view readln_magic{"QUENKRLN\x01", 9};
// Three integers and two lengths: the least a string entry takes.
constexpr std::size_t min_entry_bytes = 20;

// get_entry reads these fields in exactly this order; a field added here must be added there and
// counted in min_entry_bytes.
void put_entry(std::string& out, const Tlk::tlk_entry& e) {
    Util::put_i32(out, e.flags);
    Util::put_i32(out, e.volume);
    Util::put_i32(out, e.pitch);
    Util::put_sized(out, e.sound);
    Util::put_sized(out, e.text);
}

Tlk::tlk_entry get_entry(Util::byte_reader& r) {
    Tlk::tlk_entry e;
    e.flags = r.i32();
    e.volume = r.i32();
    e.pitch = r.i32();
    e.sound = r.sized();
    e.text = r.sized();
    return e;
}

std::string get_text(Util::byte_reader& r) {
    const std::uint32_t len = r.u32();
    // The length comes from the file, so it is compared with what is left before any text is
    // taken. A length of 0 gives an empty string.
    if (len > r.left()) {
        throw Util::Failure("record text runs past the end of the record");
    }
    return std::string(r.bytes(len));
}

// The element count after the magic, checked against what each element needs
// at least, before anything is allocated.
std::uint32_t header(Util::byte_reader& r, std::string_view magic, std::size_t min_element) {
    // The size is tested first, so a record shorter than the magic gets this same message.
    if (r.size() < magic.size() || r.bytes(magic.size()) != magic) {
        throw Util::Failure("not a record of this kind or version");
    }
    const std::uint32_t count = r.u32();
    // Dividing avoids an overflow that multiplying the count could cause. With 20 bytes left and
    // elements of at least 8, a count of 2 passes and 3 fails. min_element must not be 0.
    if (count > r.left() / min_element) {
        throw Util::Failure("record count larger than the record");
    }
    return count;
}

// Bytes left over mean that the count and the contents disagree, so the record is refused instead
// of being partly used.
void check_end(const Util::byte_reader& r) {
    if (r.left() != 0) {
        throw Util::Failure("bytes after the end of the record");
    }
}

}  // namespace

std::string strset_record_bytes(const Load::game& game) {
    std::string out(strset_magic);
    Util::put_u32(out, static_cast<std::uint32_t>(game.str_sets.size()));
    for (const auto& s : game.str_sets) {
        Util::put_i32(out, s.strref);
        put_entry(out, s.old_dialog);
        // Both entries are written for every change, so the reader needs no flag for a missing
        // one. Without a separate old_dialogf the first entry is repeated, and after reading, the
        // two cases look alike.
        put_entry(out, s.old_dialogf ? *s.old_dialogf : s.old_dialog);
    }
    return out;
}

std::vector<strset_change> read_strset_record(const std::string& bytes) {
    Util::byte_reader r(bytes);
    if (r.bytes(strset_magic.size()) != strset_magic) {
        Util::failwith("not a STRING_SET uninstall record");
    }
    std::uint32_t count = r.u32();
    // The least a change takes is 44 bytes: 4 for the strref and 20 for each of its two entries.
    // Testing this before the reserve below keeps a damaged count from asking for a huge
    // allocation.
    if (count > r.left() / (4 + 2 * min_entry_bytes)) {
        Util::failwith("STRING_SET uninstall record holds fewer than %u changes", count);
    }
    std::vector<strset_change> changes;
    changes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        strset_change c;
        c.strref = r.i32();
        c.dialog = get_entry(r);
        c.dialogf = get_entry(r);
        changes.push_back(std::move(c));
    }
    return changes;
}

std::string args_record_bytes(const std::vector<std::string>& values) {
    std::string out(args_magic);
    Util::put_u32(out, static_cast<std::uint32_t>(values.size()));
    for (const std::string& v : values) {
        Util::put_sized(out, v);
    }
    return out;
}

std::vector<std::string> read_args_record(const std::string& bytes) {
    Util::byte_reader r(bytes);
    // 4 is the size of the length in front of each value, which is all that an empty value takes.
    const std::uint32_t count = header(r, args_magic, 4);
    std::vector<std::string> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        values.push_back(get_text(r));
    }
    check_end(r);
    return values;
}

std::string readln_record_bytes(const std::vector<readln_reply>& replies) {
    std::string out(readln_magic);
    Util::put_u32(out, static_cast<std::uint32_t>(replies.size()));
    for (const readln_reply& reply : replies) {
        Util::put_sized(out, reply.variable);
        Util::put_sized(out, reply.answer);
    }
    return out;
}

std::vector<readln_reply> read_readln_record(const std::string& bytes) {
    Util::byte_reader r(bytes);
    // 8 covers the two lengths of a reply whose variable and answer are both empty.
    const std::uint32_t count = header(r, readln_magic, 8);
    std::vector<readln_reply> replies;
    replies.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The variable is read before the answer, as readln_record_bytes writes them; each
        // get_text moves the same reader forward.
        std::string variable = get_text(r);
        replies.push_back({std::move(variable), get_text(r)});
    }
    check_end(r);
    return replies;
}

void write_record(Case_ins::resolver& paths, const std::string& path, const std::string& bytes) {
    // The path is resolved first, so the bytes go to the name the resolver settles on and not
    // necessarily to the spelling passed in.
    Util::write_file_atomically(paths, paths.resolve(path), bytes);
}

std::string read_record(Case_ins::resolver& paths, const std::string& path) {
    return Util::read_whole_file(paths, path);
}

}  // namespace Tp
