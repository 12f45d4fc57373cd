#pragma once
// Little-endian fields of the game's files, read and written in place in a byte
// buffer, every access checked against the buffer's bounds; the appenders and
// the cursor that write and read the program's own records field by field; and
// the small text helpers many modules share.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Util {

// Readers: Invalid_argument("index out of bounds") outside the buffer.
std::int32_t int32_of_str_off(std::string_view buf, long long off);
std::int32_t int_of_str_off(std::string_view buf, long long off);
inline std::int32_t int_of_str(std::string_view buf) {
    return int_of_str_off(buf, 0);
}
int short_of_str_off(std::string_view buf, long long off);
inline int short_of_str(std::string_view buf) {
    return short_of_str_off(buf, 0);
}
int byte_of_str_off(std::string_view buf, long long off);
// The bytes from off, cut before the first NUL; Invalid_argument("String.sub")
// when the range leaves the buffer.
std::string get_string_of_size(std::string_view buf, long long off, long long len);

inline int signed_byte_of(int x) {
    return x > 127 ? x - 256 : x;
}
inline int signed_short_of(int x) {
    return x > 32767 ? x - 65536 : x;
}

// Encoders.
std::string str_of_int32(std::int32_t v);
std::string str_of_int(long long n);
std::string str_of_short(long long n);
std::string str_to_exact_size(std::string_view text, std::size_t n);

// Writers, in place: Invalid_argument("index out of bounds") outside the buffer.
void write_int(std::string& buf, long long off, long long n);
void write_int32(std::string& buf, long long off, std::int32_t v);
void write_short(std::string& buf, long long off, long long n);
// Invalid_argument("Char.chr") for a value outside -256..255.
void write_byte(std::string& buf, long long off, long long v);
void write_resref(std::string& buf, long long off, std::string_view name);

// Appenders, little-endian, for records built field by field from the front;
// byte_reader below reads them back.
void put_u8(std::string& out, std::uint8_t v);
void put_u16(std::string& out, std::uint16_t v);
void put_u32(std::string& out, std::uint32_t v);
void put_i32(std::string& out, std::int32_t v);
void put_i64(std::string& out, long long v);
// A u32 length and the bytes (a caller that may hold 4 GiB or more checks
// first: the length is cut to 32 bits).
void put_sized(std::string& out, std::string_view bytes);

// (base, extension): the extension follows the last dot that no slash follows.
std::pair<std::string, std::string> split(const std::string& file_name);

// Throws Invalid_argument("index out of bounds") unless [off, off+len) lies in a
// buffer of the given size; never overflows.
void check_range(std::size_t size, long long off, long long len);
inline bool in_range(std::size_t size, long long off, long long len) {
    return off >= 0 && len >= 0 && static_cast<unsigned long long>(off) <= size &&
           static_cast<unsigned long long>(len) <= size - static_cast<std::size_t>(off);
}

// A cursor over a buffer for sequential reads; every read checks the bytes left.
class byte_reader {
public:
    explicit byte_reader(std::string_view data, std::size_t pos = 0) : data_(data), pos_(pos) {}
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    long long i64() { return static_cast<long long>(u64()); }
    std::string_view bytes(std::size_t n);
    // A u32 length and that many bytes, as put_sized writes them.
    std::string sized();
    // n bytes cut before the first NUL (a resref when n is 8).
    std::string text(std::size_t n);
    void skip(std::size_t n);
    void seek(std::size_t pos);
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    std::size_t size() const { return data_.size(); }

private:
    void need(std::size_t n) const;
    std::string_view data_;
    std::size_t pos_;
};

}  // namespace Util
