/*
 * Turns integers and short texts into little-endian bytes and back. The offset functions check the
 * whole range before they touch the buffer, so a failed write leaves it as it was; the in-place
 * writers encode to a string first and lay that over the old bytes. The appenders grow a string at
 * its end, and byte_reader walks the same layout forward, moving its position once the bytes are
 * known to be there.
 */
#include "foundation/fields.h"

#include "foundation/failure.h"

namespace Util {

namespace {

inline std::uint8_t at(std::string_view buf, long long i) {
    return static_cast<std::uint8_t>(buf[static_cast<std::size_t>(i)]);
}

}  // namespace

void check_range(std::size_t size, long long off, long long len) {
    if (!in_range(size, off, len)) {
        throw Invalid_argument("index out of bounds");
    }
}

std::int32_t int32_of_str_off(std::string_view buf, long long off) {
    check_range(buf.size(), off, 4);
    // Bytes 78 56 34 12 give 0x12345678. Each byte is widened to unsigned before its shift, so a
    // top byte of 0x80 or more does not overflow a signed int.
    std::uint32_t v = std::uint32_t(at(buf, off)) | std::uint32_t(at(buf, off + 1)) << 8 |
                      std::uint32_t(at(buf, off + 2)) << 16 | std::uint32_t(at(buf, off + 3)) << 24;
    return static_cast<std::int32_t>(v);
}

std::int32_t int_of_str_off(std::string_view buf, long long off) {
    return int32_of_str_off(buf, off);
}

int short_of_str_off(std::string_view buf, long long off) {
    check_range(buf.size(), off, 2);
    // The result is 0 to 65535: bytes FF FF give 65535, which signed_short_of turns into -1.
    return int(at(buf, off)) | int(at(buf, off + 1)) << 8;
}

int byte_of_str_off(std::string_view buf, long long off) {
    check_range(buf.size(), off, 1);
    return at(buf, off);
}

std::string get_string_of_size(std::string_view buf, long long off, long long len) {
    // Tested here rather than through check_range because the failure carries another text.
    if (!in_range(buf.size(), off, len)) {
        throw Invalid_argument("String.sub");
    }
    std::string_view s = buf.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
    std::size_t nul = s.find('\0');
    return std::string(nul == std::string_view::npos ? s : s.substr(0, nul));
}

std::string str_of_int32(std::int32_t v) {
    std::string s;
    put_i32(s, v);
    return s;
}

std::string str_of_int(long long n) {
    // Keeps the low 32 bits, so 4294967295 and -1 both become four FF bytes.
    return str_of_int32(static_cast<std::int32_t>(static_cast<std::uint32_t>(n)));
}

std::string str_of_short(long long n) {
    std::string s;
    put_u16(s, static_cast<std::uint16_t>(n));
    return s;
}

std::string str_to_exact_size(std::string_view text, std::size_t n) {
    // Cuts or pads with NULs: "AB" at size 4 becomes A, B, 0, 0, and "ABCDE" becomes "ABCD" with
    // no NUL after it.
    std::string s(text.substr(0, n));
    s.resize(n, '\0');
    return s;
}

namespace {

void put(std::string& buf, long long off, const std::string& bytes) {
    check_range(buf.size(), off, static_cast<long long>(bytes.size()));
    // As many bytes go in as come out, so the buffer keeps its length and later offsets stay
    // valid.
    buf.replace(static_cast<std::size_t>(off), bytes.size(), bytes);
}

}  // namespace

void write_int(std::string& buf, long long off, long long n) {
    put(buf, off, str_of_int(n));
}
void write_int32(std::string& buf, long long off, std::int32_t v) {
    put(buf, off, str_of_int32(v));
}
void write_short(std::string& buf, long long off, long long n) {
    put(buf, off, str_of_short(n));
}

void write_byte(std::string& buf, long long off, long long v) {
    // Negative values wrap once: -1 is stored as 255 and -256 as 0. The value is tested before the
    // offset, so a bad value is the failure reported when both are wrong.
    if (v < -256 || v > 255) {
        throw Invalid_argument("Char.chr");
    }
    check_range(buf.size(), off, 1);
    buf[static_cast<std::size_t>(off)] = static_cast<char>(v < 0 ? v + 256 : v);
}

void write_resref(std::string& buf, long long off, std::string_view name) {
    put(buf, off, str_to_exact_size(name, 8));
}

void put_u8(std::string& out, std::uint8_t v) {
    out += static_cast<char>(v);
}

void put_u16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out += static_cast<char>((v >> (8 * k)) & 0xff);
    }
}

void put_i32(std::string& out, std::int32_t v) {
    put_u32(out, static_cast<std::uint32_t>(v));
}

void put_i64(std::string& out, long long v) {
    const auto u = static_cast<unsigned long long>(v);
    put_u32(out, static_cast<std::uint32_t>(u & 0xffffffffu));
    put_u32(out, static_cast<std::uint32_t>(u >> 32));
}

void put_sized(std::string& out, std::string_view bytes) {
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out += bytes;
}

std::pair<std::string, std::string> split(const std::string& file_name) {
    std::size_t dot = file_name.rfind('.');
    // A dot in a folder name does not count: "a.b/c" has no extension, while "x.tar.gz" splits
    // into "x.tar" and "gz".
    if (dot == std::string::npos || file_name.find('/', dot) != std::string::npos) {
        return {file_name, std::string()};
    }
    return {file_name.substr(0, dot), file_name.substr(dot + 1)};
}

// Compares n with the bytes left instead of adding it to pos_, since the sum could wrap round for
// a huge n.
void byte_reader::need(std::size_t n) const {
    // A cursor may have been started past the end.
    if (pos_ > data_.size() || n > data_.size() - pos_) {
        throw Invalid_argument("index out of bounds");
    }
}

std::uint8_t byte_reader::u8() {
    need(1);
    return static_cast<std::uint8_t>(data_[pos_++]);
}

std::uint16_t byte_reader::u16() {
    need(2);
    const auto* p = reinterpret_cast<const std::uint8_t*>(data_.data() + pos_);
    pos_ += 2;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t byte_reader::u32() {
    need(4);
    const auto* p = reinterpret_cast<const std::uint8_t*>(data_.data() + pos_);
    pos_ += 4;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint64_t byte_reader::u64() {
    need(8);
    // Two statements fix the order of the reads; as operands of one expression they could run in
    // either order and swap the halves.
    const std::uint64_t lo = u32();
    const std::uint64_t hi = u32();
    return lo | hi << 32;
}

// The view points into the reader's buffer and must not outlive it; sized() and text() return
// copies.
std::string_view byte_reader::bytes(std::size_t n) {
    need(n);
    std::string_view s = data_.substr(pos_, n);
    pos_ += n;
    return s;
}

std::string byte_reader::sized() {
    // bytes() checks the length found in the data before a string of that size is made.
    const std::uint32_t n = u32();
    return std::string(bytes(n));
}

std::string byte_reader::text(std::size_t n) {
    // The cursor moves by the full n even when a NUL ends the text sooner, so the next field
    // starts in the right place.
    std::string_view s = bytes(n);
    std::size_t nul = s.find('\0');
    return std::string(nul == std::string_view::npos ? s : s.substr(0, nul));
}

void byte_reader::skip(std::size_t n) {
    need(n);
    pos_ += n;
}

void byte_reader::seek(std::size_t pos) {
    // The end itself is a valid position, with nothing left to read.
    if (pos > data_.size()) {
        throw Invalid_argument("index out of bounds");
    }
    pos_ = pos;
}

}  // namespace Util
