/*
 * Checks the decoder against encoded and plain file pairs from a Python fixture, then against
 * short literals that expose the key and the prefix test.
 */
#include "resources/xor.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pyfix.h"

using namespace std::string_literals;

namespace {

TEST(Xor, decodes_files_written_by_the_fixture) {
    const Pyfix::folder& files = Pyfix::of("resources/xor_fixtures.py");
    for (const char* name : {"table.2da", "bytes.ids", "one.ids", "sixty-five.2da"}) {
        SCOPED_TRACE(name);
        const std::string plain = files.read(std::string(name) + ".plain");
        const std::string file = files.read(name);
        // An encoded file is its plain text plus the two leading 0xff bytes.
        ASSERT_EQ(file.size(), plain.size() + 2);
        EXPECT_TRUE(Xor::is_encrypted(file));
        EXPECT_EQ(Xor::decrypt(file), plain);
    }
}

TEST(Xor, uses_the_key_by_position_in_the_decoded_text) {
    // Three bytes decode to one: the third XOR key entry 0.
    EXPECT_EQ(Xor::decrypt("\xff\xff\x88"s), "\0"s);
    // XOR with zero gives the key byte itself, so 65 zeros print the key and one byte past its
    // wrap.
    std::string zeros = "\xff\xff"s + std::string(65, '\0');
    std::string key = Xor::decrypt(zeros);
    ASSERT_EQ(key.size(), 65u);
    EXPECT_EQ(static_cast<unsigned char>(key[63]), 0xca);
    EXPECT_EQ(static_cast<unsigned char>(key[64]), 0x88);  // entry 0 again
    EXPECT_EQ(Xor::decrypt("\xff\xff"), "");
    EXPECT_EQ(Xor::decrypt("\xff"), "");
}

TEST(Xor, recognises_only_two_leading_ff_bytes_and_more) {
    EXPECT_FALSE(Xor::is_encrypted("\xff\xff"));
    // Without the s suffix the literal would end at its NUL, leaving two bytes.
    EXPECT_TRUE(Xor::is_encrypted("\xff\xff\x00"s));
    // Split in two, since \xff would take the 2DA after it as more hex digits.
    EXPECT_FALSE(
        Xor::is_encrypted("\xff"
                          "2DA V1.0"));
    EXPECT_FALSE(Xor::is_encrypted("2DA V1.0"));
    EXPECT_FALSE(Xor::is_encrypted(""));
}

}  // namespace
