/*
 * Checks text formatting, the printed form of failures, which exceptions a failure handler may
 * keep, Latin-1 case, splitting, and where each printer sends its text. The first groups are plain
 * calls with expected results. The printer tests change modes, a log and a queue that Util keeps
 * between calls, so they run in a fixture built on Support::fresh_run that also captures the
 * screen.
 */
#include "foundation/util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/stop.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

struct fmt_case {
    std::string got;
    std::string want;
};

TEST(Util, sprintf_matches_the_system_formats) {
    const fmt_case cases[] = {
        {Util::sprintf("%s", "abc"), "abc"},
        {Util::sprintf("%d", -42), "-42"},
        {Util::sprintf("%ld", 2147483647L), "2147483647"},
        {Util::sprintf("%x %X", 255, 255), "ff FF"},
        {Util::sprintf("%3d|", 7), "  7|"},
        {Util::sprintf("%-30s|", "label"), "label                         |"},
        {Util::sprintf("%7.3f", 1.5), "  1.500"},
        {Util::sprintf("%08X", 0xBEEFu), "0000BEEF"},
        {Util::sprintf("%c%%", 'q'), "q%"},
        {Util::sprintf("%s", std::string(2000, 'z').c_str()), std::string(2000, 'z')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(Util, failures_print_their_printable_form) {
    EXPECT_EQ(Util::Failure("text").printable(), "Failure(\"text\")");
    EXPECT_EQ(Util::Not_found().printable(), "Not_found");
    EXPECT_EQ(Util::Invalid_argument("index out of bounds").printable(),
              "Invalid_argument(\"index out of bounds\")");
    EXPECT_EQ(Parsing::Parse_error().printable(), "Parsing.Parse_error");
    // Bytes outside printable ASCII become a backslash and three decimal digits, not octal: 0xe9
    // is 233 and prints as \233. Quote, backslash, newline and tab have short forms.
    EXPECT_EQ(Util::Failure("a \"q\"\\\n\t\x01\xe9").printable(),
              "Failure(\"a \\\"q\\\"\\\\\\n\\t\\001\\233\")");
    EXPECT_EQ(Util::Error("Pair", {std::string("x"), 3LL, Util::opaque{}}).printable(),
              "Pair(\"x\", 3, _)");
    try {
        Util::failwith("resource [%s.%s] not found", "A", "B");
    } catch (const std::exception& e) {
        EXPECT_EQ(Util::printable(e), "Failure(\"resource [A.B] not found\")");
    }
}

// What reaches the rest of a failure handler: "handled", or the kind that
// went past it.
template <class E>
std::string sorted(const E& thrown, Util::controls c) {
    // The inner try stands for a failure handler, the outer one for its caller: what
    // rethrow_unless_failure throws on leaves the inner catch and lands in the outer clauses.
    try {
        try {
            throw thrown;
        } catch (...) {
            // It is given the mode but no exception, so it works on the one being handled and must
            // be called inside a catch block.
            Util::rethrow_unless_failure(c);
            return "handled";
        }
    } catch (const Util::Exit&) {
        return "exit";
    } catch (const Util::Control&) {
        return "control";
    }
}

TEST(Util, failure_handlers_let_exits_and_controls_through) {
    using Util::controls;
    EXPECT_EQ(sorted(Util::Exit{2}, controls::pass), "exit");
    EXPECT_EQ(sorted(Util::Exit{2}, controls::handled), "exit");
    EXPECT_EQ(sorted(Util::Failure("x"), controls::pass), "handled");
    EXPECT_EQ(sorted(Util::Not_found(), controls::handled), "handled");
    EXPECT_EQ(sorted(std::string("not ours"), controls::pass), "handled");
    // A stop depends on the mode: it goes past the handler with pass and is kept with handled,
    // whereas an exit goes past with both.
    EXPECT_EQ(sorted(Util::Stopped("SIGINT"), controls::pass), "control");
    EXPECT_EQ(sorted(Util::Stopped("SIGINT"), controls::handled), "handled");
}

TEST(Util, latin1_case_mapping) {
    // 0xf7 is the division sign and 0xff has no capital in Latin-1, so both stay; 0xe0 drops by
    // 0x20 to 0xc0.
    EXPECT_EQ(Util::uppercase("abz\xe0\xf7\xfe\xff"), "ABZ\xc0\xf7\xde\xff");
    EXPECT_EQ(Util::lowercase("ABZ\xc0\xd7\xde\xdf"), "abz\xe0\xd7\xfe\xdf");
    EXPECT_TRUE(Util::equal_ci("chitin.KEY", "CHITIN.key"));
    EXPECT_FALSE(Util::equal_ci("a", "ab"));
}

TEST(Util, split_at_drops_empty_runs) {
    using words = std::vector<std::string>;
    EXPECT_EQ(Util::split_at(" \tA  b\t\tc ", " \t"), (words{"A", "b", "c"}));
    EXPECT_EQ(Util::split_at("one\r\n\r\ntwo\nthree", "\r\n"), (words{"one", "two", "three"}));
    EXPECT_EQ(Util::split_at("", " "), words{});
    EXPECT_EQ(Util::split_at("   ", " "), words{});
    EXPECT_EQ(Util::split_at("x", " "), words{"x"});
}

// The capture is optional so that it can start after the base SetUp and end before the base
// TearDown, inside the fresh run rather than around it.
class Printers : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        screen_.emplace();
    }
    void TearDown() override {
        screen_.reset();
        Support::fresh_run::TearDown();
    }
    std::string screen_text() const { return screen_->text(); }
    std::optional<Capture::screen> screen_;
};

TEST_F(Printers, route_by_log_modder_and_silent_mode) {
    // This test opens no log, so log_or_print falls back to the screen even in silent mode, while
    // log_and_print shows nothing. With modder mode off c, d and e vanish, f shows once it is on,
    // and g is for the log alone, which leaves "bf".
    Util::set_silent_mode(true);
    Util::log_and_print("a");
    Util::log_or_print("b");
    Util::set_silent_mode(false);
    Util::set_modder_mode(false);
    Util::log_and_print_modder("c");
    Util::log_or_print_modder("d");
    Util::log_only_modder("e");
    Util::set_modder_mode(true);
    Util::log_and_print_modder("f");
    Util::log_only("g");
    EXPECT_EQ(screen_text(), "bf");
}

TEST_F(Printers, log_gets_header_and_every_message) {
    std::string path = ::testing::TempDir() + "quenk_util_test.log";
    Util::set_command_line({"quenk"});
    Util::init_log(path, false);
    Util::log_and_print("both\n");
    Util::log_or_print("log\n");
    Util::log_only("only\n");
    // Flushed at once: readable before the log closes.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "Quenk v 199 Log\n\n quenk\nboth\nlog\nonly\n");
    EXPECT_EQ(screen_text(), "both\n");
    Util::close_log();
    // Appending keeps the old text and puts a second header after it.
    Util::init_log(path, /*append=*/true);
    Util::close_log();
    std::ifstream again(path);
    std::stringstream s2;
    s2 << again.rdbuf();
    EXPECT_EQ(s2.str(), "Quenk v 199 Log\n\n quenk\nboth\nlog\nonly\nQuenk v 199 Log\n\n quenk\n");
}

TEST_F(Printers, text_printers_write_nul_bytes_and_route_like_the_others) {
    std::string path = ::testing::TempDir() + "quenk_util_text.log";
    Util::init_log(path, false);
    // The length is given because a plain literal would end at the first NUL: two brackets, two
    // letters, two NULs and the newline make 7.
    const std::string text("[B\0A\0]\n", 7);
    Util::log_and_print_text(text);
    Util::log_or_print_text("log\n");
    Util::log_only_text("only\n");
    Util::set_modder_mode(false);
    Util::log_and_print_modder_text("hidden\n");
    Util::log_or_print_modder_text("hidden\n");
    Util::log_only_modder_text("hidden\n");
    Util::close_log();
    EXPECT_EQ(screen_text(), text);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_TRUE(ss.str().ends_with(text + "log\nonly\n")) << ss.str();
}

TEST_F(Printers, at_exit_commands_are_queued_newest_first_once) {
    Util::add_at_exit("a");
    Util::add_at_exit("b");
    // A command already queued is neither added again nor moved: a then b gives b, a, and the
    // second a leaves that as it is.
    Util::add_at_exit("a");
    EXPECT_EQ(Util::at_exit_commands(), (std::vector<std::string>{"b", "a"}));
}

}  // namespace
