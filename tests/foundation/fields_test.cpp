/*
 * Checks fixed-width little-endian fields in byte strings, read and written by free functions that
 * take an offset, and by a cursor that advances as it reads. Access outside the buffer throws
 * Invalid_argument and leaves the buffer or the cursor as it was. Splitting a file name from its
 * extension is covered as well.
 */
#include "foundation/fields.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"

namespace {

using namespace std::string_literals;

TEST(Fields, little_endian_reads) {
    EXPECT_EQ(Util::int_of_str("\xff\xff\xff\xff"s), -1);
    EXPECT_EQ(Util::int32_of_str_off("\x00\x00\x00\x80"s, 0), INT32_MIN);
    // Shorts read as unsigned; the signed helpers map the upper half down, so 200 becomes 200 -
    // 256 = -56.
    EXPECT_EQ(Util::short_of_str("\xff\xff"s), 65535);
    EXPECT_EQ(Util::signed_short_of(65535), -1);
    EXPECT_EQ(Util::signed_byte_of(200), -56);
    EXPECT_EQ(Util::byte_of_str_off("ab"s, 1), 'b');
    // The text ends at the first NUL, or fills the whole field when there is none.
    EXPECT_EQ(Util::get_string_of_size("abc\0\0\0\0\0"s, 0, 8), "abc");
    EXPECT_EQ(Util::get_string_of_size("abcd"s, 0, 4), "abcd");
}

TEST(Fields, reads_and_writes_outside_the_buffer_fail) {
    const std::string b = "abc";
    EXPECT_THROW(Util::int_of_str_off(b, 0), Util::Invalid_argument);
    EXPECT_THROW(Util::short_of_str_off(b, 2), Util::Invalid_argument);
    EXPECT_THROW(Util::byte_of_str_off(b, -1), Util::Invalid_argument);
    EXPECT_THROW(Util::byte_of_str_off(b, 3), Util::Invalid_argument);
    // Adding the width 4 to this offset would overflow, so a bounds check must not rely on that
    // sum.
    EXPECT_THROW(Util::int_of_str_off(b, 0x7fffffffffffffffLL), Util::Invalid_argument);
    try {
        Util::get_string_of_size(b, 2, 5);
        FAIL();
    } catch (const Util::Invalid_argument& e) {
        EXPECT_EQ(e.printable(), "Invalid_argument(\"String.sub\")");
    }
    std::string w = "abc";
    EXPECT_THROW(Util::write_int(w, 1, 0), Util::Invalid_argument);
    EXPECT_THROW(Util::write_byte(w, 0, 256), Util::Invalid_argument);
    EXPECT_EQ(w, "abc");
    Util::byte_reader r(b);
    // Moves the cursor to 2. The next u16 would need bytes 2 and 3 of a 3-byte buffer; it fails
    // without moving, so u8 still finds 'c'.
    r.u16();
    EXPECT_THROW(r.u16(), Util::Invalid_argument);
    EXPECT_EQ(r.u8(), 'c');
}

TEST(Fields, writers_and_encoders) {
    std::string b(15, 'x');
    Util::write_int(b, 0, -1);
    // -1 is accepted and stored as 0xff, whereas 256 is refused.
    Util::write_byte(b, 4, -1);
    Util::write_short(b, 5, 0x1234);
    // Fills bytes 7 to 14 and cuts the name to 8 characters. From offset 8 it would need byte 15,
    // which is past the end.
    Util::write_resref(b, 7, "ABCDEFGHIJ");
    EXPECT_EQ(b.substr(0, 7), "\xff\xff\xff\xff\xff\x34\x12"s);
    EXPECT_EQ(b.substr(7), "ABCDEFGH"s);
    EXPECT_THROW(Util::write_resref(b, 8, "A"), Util::Invalid_argument);
    std::string r(8, 'x');
    Util::write_resref(r, 0, "SEVENCH");
    // A shorter name is padded with NUL, which replaces the old 'x'.
    EXPECT_EQ(r, "SEVENCH\0"s);
    EXPECT_EQ(Util::str_of_short(-1), "\xff\xff"s);
    EXPECT_EQ(Util::str_to_exact_size("ab", 4), "ab\0\0"s);
}

// Records built field by field read back through the cursor; a sized text whose
// length runs past the end, or a 64-bit field cut short, is refused whole.
TEST(Fields, appenders_pin_little_endian_and_read_back) {
    std::string out;
    Util::put_u8(out, 0xfe);
    Util::put_u32(out, 0x01020304u);
    Util::put_i32(out, -2);
    // In two's complement the lowest byte 0x08 becomes 0xf8 and the higher ones are inverted, from
    // 0x07 to 0xf8 up to 0x01 to 0xfe.
    Util::put_i64(out, -0x0102030405060708LL);
    Util::put_sized(out, "a\0b"s);
    EXPECT_EQ(out,
              "\xfe\x04\x03\x02\x01\xfe\xff\xff\xff"
              "\xf8\xf8\xf9\xfa\xfb\xfc\xfd\xfe"
              "\x03\x00\x00\x00"
              "a\0b"s);
    Util::byte_reader r(out);
    EXPECT_EQ(r.u8(), 0xfe);
    EXPECT_EQ(r.u32(), 0x01020304u);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.i64(), -0x0102030405060708LL);
    EXPECT_EQ(r.sized(), "a\0b"s);
    EXPECT_EQ(r.left(), 0u);
    EXPECT_EQ(Util::str_of_int32(-2), "\xfe\xff\xff\xff"s);

    const std::string longer_text =
        "\x05\0\0\0"
        "abcd"s;
    // The length prefix announces 5 bytes, but 4 follow.
    Util::byte_reader longer(longer_text);
    EXPECT_THROW(longer.sized(), Util::Invalid_argument);
    const std::string seven = "1234567";
    Util::byte_reader cut(seven);
    EXPECT_THROW(cut.u64(), Util::Invalid_argument);
    EXPECT_EQ(cut.pos(), 0u);
}

TEST(Fields, split_at_the_last_dot_not_followed_by_a_slash) {
    // A dot with a slash after it belongs to a folder name, so "dir.d/file" has no extension. The
    // splitting dot itself is dropped from both parts.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"dir.d/file", "dir.d/file", ""},
        {"a.b.c", "a.b", "c"},
        {"name.", "name", ""},
        {".tp2", "", "tp2"},
        {"a\\b.c", "a\\b", "c"},
    };
    for (const auto& [in, base, ext] : cases) {
        auto [b, e] = Util::split(in);
        EXPECT_EQ(b, base) << in;
        EXPECT_EQ(e, ext) << in;
    }
}

TEST(Fields, cursor_started_past_the_end_reads_nothing) {
    std::string buf = "abcd";
    Util::byte_reader r(buf, 9);
    // Starting at 9 in 4 bytes must give 0 left, not a wrapped difference. Even zero-length reads
    // fail there, while position 4, the exact end, allows them.
    EXPECT_EQ(r.left(), 0u);
    EXPECT_THROW(r.u8(), Util::Invalid_argument);
    EXPECT_THROW(r.u32(), Util::Invalid_argument);
    EXPECT_THROW(r.text(0), Util::Invalid_argument);
    EXPECT_THROW(r.skip(0), Util::Invalid_argument);
    r.seek(4);
    EXPECT_EQ(r.bytes(0), "");
    EXPECT_THROW(r.u8(), Util::Invalid_argument);
}

}  // namespace
