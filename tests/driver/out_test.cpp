#include "driver/out.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "support/capture.h"
#include "support/fresh_run.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string& path) {
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0;
}

class Out : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        char tmpl[] = "/tmp/quenk-out-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        Support::fresh_run::TearDown();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(Out, derived_names) {
    struct row {
        const char* dir;
        const char* file;
        const char* name;
        std::vector<std::string> exts;
        const char* expected;
    };
    const row rows[] = {
        {".", "", "foo.tra", {"tra"}, "foo"},  // nothing given: the name itself, less the ext
        {".", "", "foo.tra", {"trb"}, "foo.tra"},
        {"out/", "", "foo.tra", {"trb"}, "out/foo.tra"},
        {"out/", "", "foo.tra", {"tra"}, "out/foo"},
        {"out", "", "foo.TRA", {"tra"}, "out/foo"},
        {"out\\", "", "foo.tra", {}, "out\\foo.tra"},
        {"out", "", "sub/dir.x/foo.d", {}, "out/foo.d"},
        {"out", "", "foo", {}, "out/foo."},  // a name without a dot ends in one
        {".", "one.txt", "foo.tra", {"tra"}, "one.txt"},
        {".", "one.txt", "foo.tra", {"TXT"}, "one"},
        {"out", "one.txt", "foo.tra", {}, "foo.tra"},  // both given: the name itself
        {".", "", "dir.d/file", {"d/file"}, "dir.d/file"},
    };
    for (const row& r : rows) {
        Main::reset_theout();
        Main::theout().dir = r.dir;
        Main::theout().file = r.file;
        EXPECT_EQ(Main::handle_out_boringness(r.name, r.exts, Util::flags{}), r.expected)
            << r.dir << " " << r.file << " " << r.name;
    }
}

TEST_F(Out, debugging_lines) {
    const Capture::screen screen;
    Main::theout().dir = "out/";
    // The tools' view passes the option on to the path it asks for.
    Util::flags traced;
    traced.debug_vexil = true;
    Main::tool_output(nullptr, traced).path_for("foo.tra", {"tra"});
    EXPECT_EQ(screen.text(),
              "\n\nhandle_out_boringness received foo.tra as a file name.\n"
              "--out a_dir: out/\nhandle_out_boringness returns out/foo\n");
}

TEST_F(Out, a_folder_sets_the_folder_and_keeps_the_channel) {
    Main::set_theout(true, dir_);
    EXPECT_EQ(Main::theout().dir, dir_);
    EXPECT_TRUE(Main::theout().file.empty());
    EXPECT_TRUE(Main::theout().append);
    EXPECT_EQ(Main::theout_channel(), stdout);
}

TEST_F(Out, a_file_then_a_folder_keeps_the_file_truncated) {
    std::ofstream(path("o.txt")) << "OLD";
    Main::set_theout(false, path("o.txt"));
    Main::set_theout(true, dir_);
    EXPECT_TRUE(Main::theout().append);
    EXPECT_EQ(Main::handle_out_boringness("x.d", {}, Util::flags{}), "x.d");
    Main::print_theout("%s %d\n", "new", 1);
    Main::flush_theout();
    EXPECT_EQ(slurp(path("o.txt")), "new 1\n");
}

TEST_F(Out, the_file_opens_only_when_printed_to) {
    Main::set_theout(false, path("lazy.txt"));
    EXPECT_FALSE(exists(path("lazy.txt")));
    Main::set_theout(true, path("lazy2.txt"));
    EXPECT_FALSE(exists(path("lazy.txt")));
    Main::flush_theout();
    EXPECT_TRUE(exists(path("lazy2.txt")));
    EXPECT_FALSE(exists(path("lazy.txt")));
}

TEST_F(Out, append_adds_to_an_existing_file_and_creates_a_missing_one) {
    std::ofstream(path("a.txt")) << "OLD\n";
    Main::set_theout(true, path("a.txt"));
    Main::output_theout(std::string("x\0y\n", 4));
    Main::flush_theout();
    EXPECT_EQ(slurp(path("a.txt")), std::string("OLD\nx\0y\n", 8));

    Main::set_theout(true, path("new.txt"));
    Main::print_theout("made\n");
    Main::flush_theout();
    EXPECT_EQ(slurp(path("new.txt")), "made\n");
}

TEST_F(Out, created_files_get_the_default_permissions) {
    mode_t old = ::umask(022);
    for (bool append : {false, true}) {
        std::string p = path(append ? "ap.txt" : "tr.txt");
        Main::set_theout(append, p);
        Main::flush_theout();
        struct stat sb;
        ASSERT_EQ(::stat(p.c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, 0644u) << p;
    }
    ::umask(old);
}

TEST_F(Out, backslashes_become_slashes) {
    Main::set_theout(false, dir_ + "\\b.txt");
    Main::print_theout("b\n");
    Main::flush_theout();
    EXPECT_EQ(slurp(path("b.txt")), "b\n");
    EXPECT_EQ(Main::theout().file, dir_ + "\\b.txt");
}

// The tools see the destination as the options left it and print to its
// channel, NUL bytes included.
TEST_F(Out, the_tools_view_is_the_destination) {
    Main::set_theout(false, path("t.txt"));
    Main::set_theout(true, dir_);
    const Main::output o = Main::tool_output(nullptr, Util::flags{});
    EXPECT_EQ(o.dir, dir_);
    EXPECT_EQ(o.file, path("t.txt"));
    EXPECT_TRUE(o.append);
    EXPECT_EQ(o.path_for("x.d", {}), "x.d");
    o.print("%s %d\n", "n", 2);
    o.write(std::string("a\0b\n", 4));
    o.flush();
    EXPECT_EQ(slurp(path("t.txt")), std::string("n 2\na\0b\n", 8));
}

TEST_F(Out, a_file_that_cannot_be_opened_fails_when_printed_to) {
    Main::set_theout(false, path("no/such/folder.txt"));
    EXPECT_THROW(Main::print_theout("x"), Util::Sys_error);
}

}  // namespace
