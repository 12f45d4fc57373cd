#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/util.h"
#include "resources/res_io.h"
#include "resources/resource_test_util.h"

using namespace testing_util;

namespace {

// Several pages, so that a shortened file loses whole pages of the mapping.
std::string sample_bytes() {
    std::string s;
    for (int i = 0; i < 5 * 4096 + 123; ++i) {
        s += static_cast<char>('a' + i % 23);
    }
    return s;
}

void shell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A program that will not wait for the file (it opens it O_NONBLOCK, as the
// truncate command does) is refused while the bytes are copied, then let in.
void shorten_without_waiting(const std::string& path) {
    const std::string command = "truncate -s 4096 '" + path + "' 2>/dev/null";
    int tries = 0;
    while (std::system(command.c_str()) != 0 && ++tries < 200) {
        ::usleep(10000);
    }
    EXPECT_LT(tries, 200);
}

}  // namespace

// Whoever writes or shortens the file while it is mapped (this process
// through any call, or another program), the bytes stay as they were read.
TEST(MappedFile, keeps_its_bytes_whoever_changes_the_file) {
    const std::string bytes = sample_bytes();
    scratch s;
    struct change {
        const char* what;
        std::function<void(const std::string&)> make;
    } changes[] = {
        {"rewritten in place here", [](const std::string& p) { spit(p, "short"); }},
        {"shortened here", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 7), 0); }},
        {"emptied by another program", [](const std::string& p) { shell(": > '" + p + "'"); }},
        {"shortened by another program",
         [](const std::string& p) {
             shell("python3 -c 'import os, sys; os.truncate(sys.argv[1], 4096)' '" + p + "'");
         }},
        {"shortened by a program that will not wait", shorten_without_waiting},
    };
    for (const change& c : changes) {
        const std::string path = s.write("table.tlk", bytes);
        Res_io::mapped_file m(path);
        EXPECT_TRUE(m.mapped()) << c.what;
        c.make(path);
        EXPECT_LT(slurp(path).size(), bytes.size()) << c.what;
        EXPECT_TRUE(m.bytes() == bytes) << c.what;
        // Changed again once copied: nothing more to do.
        spit(path, "again");
        EXPECT_TRUE(m.bytes() == bytes) << c.what;
    }
}

// A file another descriptor holds open for writing gets no lease: it is read
// at once instead, and its later changes do not reach the bytes either.
TEST(MappedFile, reads_a_file_it_cannot_lease) {
    const std::string bytes = sample_bytes();
    scratch s;
    const std::string path = s.write("open.tlk", bytes);
    int writer = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    Res_io::mapped_file m(path);
    EXPECT_FALSE(m.mapped());
    ASSERT_EQ(::ftruncate(writer, 0), 0);
    ::close(writer);
    EXPECT_TRUE(m.bytes() == bytes);
    // Files that cannot be mapped at all are read as well.
    Res_io::mapped_file empty(s.write("empty", ""));
    EXPECT_EQ(empty.bytes(), "");
    Res_io::mapped_file pipe("/dev/null");
    EXPECT_EQ(pipe.bytes(), "");
}

// Should the system take the lease back (which it does only after its break
// time), a read of bytes the file lost ends the process at once, saying why,
// rather than reading garbage or crashing.
TEST(MappedFileDeathTest, a_read_of_bytes_the_file_lost_ends_the_run) {
    const std::string bytes = sample_bytes();
    scratch s;
    const std::string path = s.write("lost.tlk", bytes);
    EXPECT_EXIT(
        {
            Util::set_screen(stderr);
            Res_io::mapped_file m(path);
            // The lease, let go as the system would after its break time.
            for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
                std::error_code ec;
                if (std::filesystem::read_symlink(e.path(), ec) == path) {
                    ::fcntl(std::stoi(e.path().filename().string()), F_SETLEASE, F_UNLCK);
                }
            }
            if (::truncate(path.c_str(), 0) != 0) {
                std::abort();
            }
            volatile char c = m.bytes()[3 * 4096];
            (void)c;
            std::abort();
        },
        testing::ExitedWithCode(1),
        "\nFATAL ERROR: Failure\\(\"\\[.*lost.tlk\\] was changed by another program while in "
        "use\"\\)\n");
}
