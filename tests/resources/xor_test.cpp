#include "resources/xor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/files.h"

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

// Obfuscates plain through the fixture writer and returns the file's bytes.
std::string obfuscated_by_fixture(const std::string& plain, const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("quenk_xor_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path in = dir / (name + ".plain");
    fs::path out = dir / name;
    Util::write_file_atomically(in.string(), plain);
    std::string cmd = std::string(QUENK_PYTHON) + " " + QUENK_FIXTURES + "/quenkfix/obfuscate.py " +
                      out.string() + " " + in.string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string bytes = Util::read_whole_file(out.string());
    fs::remove_all(dir);
    return bytes;
}

TEST(Xor, decodes_files_written_by_the_fixture) {
    std::string table = "2DA V1.0\r\n****\r\n        A        B\r\nROW_0   1        2\r\n";
    std::string all_bytes;
    for (int i = 0; i < 256 * 2 + 5; ++i) {
        all_bytes += char(255 - i % 256);
    }
    const std::pair<std::string, std::string> cases[] = {
        {"table.2da", table},
        {"bytes.ids", all_bytes},
        {"one.ids", "x"},
        {"sixty-five.2da", std::string(64, 'a') + "b"},
    };
    for (const auto& [name, plain] : cases) {
        SCOPED_TRACE(name);
        std::string file = obfuscated_by_fixture(plain, name);
        ASSERT_EQ(file.size(), plain.size() + 2);
        EXPECT_TRUE(Xor::is_encrypted(file));
        EXPECT_EQ(Xor::decrypt(file), plain);
    }
}

TEST(Xor, uses_the_key_by_position_in_the_decoded_text) {
    // Three bytes decode to one: the third XOR key entry 0.
    EXPECT_EQ(Xor::decrypt("\xff\xff\x88"s), "\0"s);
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
    EXPECT_TRUE(Xor::is_encrypted("\xff\xff\x00"s));
    EXPECT_FALSE(
        Xor::is_encrypted("\xff"
                          "2DA V1.0"));
    EXPECT_FALSE(Xor::is_encrypted("2DA V1.0"));
    EXPECT_FALSE(Xor::is_encrypted(""));
}

}  // namespace
