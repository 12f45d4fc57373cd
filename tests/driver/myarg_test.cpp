#include "driver/myarg.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Runs f with standard input reading from a pipe that holds text.
template <class F>
void with_stdin(const std::string& text, F f) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    ::close(fds[1]);
    int saved = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    f();
    ::dup2(saved, 0);
    ::close(saved);
}

TEST(Myarg, read_line_takes_one_line_and_leaves_the_rest) {
    with_stdin("first\nsecond\nlast", [] {
        EXPECT_EQ(Myarg::read_line(), "first");
        char buf[16] = {};
        // What follows the line is still there for a program run after us.
        EXPECT_EQ(::read(0, buf, 7), 7);
        EXPECT_EQ(std::string(buf, 7), "second\n");
        EXPECT_EQ(Myarg::read_line(), "last");
        EXPECT_EQ(Myarg::read_line(), "");  // end of input reads as an empty line
    });
}

}  // namespace
