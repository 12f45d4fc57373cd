#include "tp2/install/tp_records.h"

#include <string_view>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"

namespace Tp {

namespace {

constexpr std::string_view args_magic{"QUENKARG\x01", 9};
constexpr std::string_view readln_magic{"QUENKRLN\x01", 9};

void put_text(std::string& out, const std::string& text) {
    out += Util::str_of_int32(static_cast<std::int32_t>(static_cast<std::uint32_t>(text.size())));
    out += text;
}

std::string get_text(Util::byte_reader& r) {
    const std::uint32_t len = r.u32();
    if (len > r.left()) {
        throw Util::Failure("record text runs past the end of the record");
    }
    return std::string(r.bytes(len));
}

// The element count after the magic, checked against what each element needs
// at least, before anything is allocated.
std::uint32_t header(Util::byte_reader& r, std::string_view magic, std::size_t min_element) {
    if (r.size() < magic.size() || r.bytes(magic.size()) != magic) {
        throw Util::Failure("not a record of this kind or version");
    }
    const std::uint32_t count = r.u32();
    if (count > r.left() / min_element) {
        throw Util::Failure("record count larger than the record");
    }
    return count;
}

void check_end(const Util::byte_reader& r) {
    if (r.left() != 0) {
        throw Util::Failure("bytes after the end of the record");
    }
}

}  // namespace

std::string args_record_bytes(const std::vector<std::string>& values) {
    std::string out(args_magic);
    out += Util::str_of_int32(static_cast<std::int32_t>(values.size()));
    for (const std::string& v : values) {
        put_text(out, v);
    }
    return out;
}

std::vector<std::string> read_args_record(const std::string& bytes) {
    Util::byte_reader r(bytes);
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
    out += Util::str_of_int32(static_cast<std::int32_t>(replies.size()));
    for (const readln_reply& reply : replies) {
        put_text(out, reply.variable);
        put_text(out, reply.answer);
    }
    return out;
}

std::vector<readln_reply> read_readln_record(const std::string& bytes) {
    Util::byte_reader r(bytes);
    const std::uint32_t count = header(r, readln_magic, 8);
    std::vector<readln_reply> replies;
    replies.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string variable = get_text(r);
        replies.push_back({std::move(variable), get_text(r)});
    }
    check_end(r);
    return replies;
}

void write_record(const std::string& path, const std::string& bytes) {
    Util::write_file_atomically(Case_ins::resolve(path), bytes);
}

std::string read_record(const std::string& path) {
    return Util::read_whole_file(Case_ins::resolve(path));
}

}  // namespace Tp
