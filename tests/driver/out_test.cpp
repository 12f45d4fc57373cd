/*
 * Follows the destination of printed output from the options to the bytes on disk. Setting a path
 * records either a folder or a file, and the file is opened only once something is printed,
 * written or flushed. Output paths for tools are derived from the same folder and file, and the
 * tools' view passes its calls on to the destination it was made from. Tests that read a file back
 * flush first or let the destination end, since until then the bytes may still be buffered.
 */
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

// Binary mode keeps NUL bytes and line ends as they are. A file that can't be opened reads as an
// empty string.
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
        // This has to be a writable array, because mkdtemp puts the real name in place of the X
        // letters.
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
    // Destroyed after TearDown has removed the folder, so a file still open at that point is
    // closed when its name is already gone.
    Main::out_destination out_;
};

// With only a folder set, the base name goes under it, and a slash is added unless the folder
// already ends in a slash or backslash. With only a file set, that file is the answer; with both
// or neither, it is the name itself. A listed extension is then cut in any letter case. In the
// last row the text after the last dot is listed, yet nothing is cut because that dot belongs to
// the folder.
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
        Main::out_destination d;
        d.dir = r.dir;
        d.file = r.file;
        EXPECT_EQ(Main::handle_out_boringness(d, r.name, r.exts, Util::flags{}), r.expected)
            << r.dir << " " << r.file << " " << r.name;
    }
}

TEST_F(Out, debugging_lines) {
    const Capture::screen screen;
    out_.dir = "out/";
    // The tools' view passes the option on to the path it asks for.
    Util::flags traced;
    traced.debug_vexil = true;
    Main::tool_output(out_, nullptr, traced).path_for("foo.tra", {"tra"});
    EXPECT_EQ(screen.text(),
              "\n\nhandle_out_boringness received foo.tra as a file name.\n"
              "--out a_dir: out/\nhandle_out_boringness returns out/foo\n");
}

// A path that is an existing folder changes dir and the append flag but names no file, so printing
// still goes to standard output.
TEST_F(Out, a_folder_sets_the_folder_and_keeps_the_channel) {
    out_.set(true, dir_);
    EXPECT_EQ(out_.dir, dir_);
    EXPECT_TRUE(out_.file.empty());
    EXPECT_TRUE(out_.append);
    EXPECT_EQ(out_.channel(), stdout);
}

TEST_F(Out, a_file_then_a_folder_keeps_the_file_truncated) {
    std::ofstream(path("o.txt")) << "OLD";
    out_.set(false, path("o.txt"));
    out_.set(true, dir_);
    // The flag follows the latest call, but the file opens in the mode it was named with. That is
    // why OLD is replaced below although append is now true.
    EXPECT_TRUE(out_.append);
    EXPECT_EQ(Main::handle_out_boringness(out_, "x.d", {}, Util::flags{}), "x.d");
    out_.print("%s %d\n", "new", 1);
    out_.flush();
    EXPECT_EQ(slurp(path("o.txt")), "new 1\n");
}

TEST_F(Out, the_file_opens_only_when_printed_to) {
    out_.set(false, path("lazy.txt"));
    EXPECT_FALSE(exists(path("lazy.txt")));
    out_.set(true, path("lazy2.txt"));
    EXPECT_FALSE(exists(path("lazy.txt")));
    // A flush alone opens the current file, so it comes into being even with nothing printed. The
    // first file was replaced before any output and is never created.
    out_.flush();
    EXPECT_TRUE(exists(path("lazy2.txt")));
    EXPECT_FALSE(exists(path("lazy.txt")));
}

TEST_F(Out, append_adds_to_an_existing_file_and_creates_a_missing_one) {
    std::ofstream(path("a.txt")) << "OLD\n";
    out_.set(true, path("a.txt"));
    // The explicit length keeps the NUL byte, at which a plain literal would end. The file then
    // holds 4 old bytes and 4 new ones.
    out_.write(std::string("x\0y\n", 4));
    out_.flush();
    EXPECT_EQ(slurp(path("a.txt")), std::string("OLD\nx\0y\n", 8));

    out_.set(true, path("new.txt"));
    out_.print("made\n");
    out_.flush();
    EXPECT_EQ(slurp(path("new.txt")), "made\n");
}

TEST_F(Out, created_files_get_the_default_permissions) {
    // A fixed mask makes the result independent of the user's settings: 0666 without the bits of
    // 022 is 0644. The mask belongs to the whole process, so it is put back at the end.
    mode_t old = ::umask(022);
    for (bool append : {false, true}) {
        std::string p = path(append ? "ap.txt" : "tr.txt");
        out_.set(append, p);
        out_.flush();
        struct stat sb;
        ASSERT_EQ(::stat(p.c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, 0644u) << p;
    }
    ::umask(old);
}

// The path is converted only for opening the file; the stored name keeps its backslash.
TEST_F(Out, backslashes_become_slashes) {
    out_.set(false, dir_ + "\\b.txt");
    out_.print("b\n");
    out_.flush();
    EXPECT_EQ(slurp(path("b.txt")), "b\n");
    EXPECT_EQ(out_.file, dir_ + "\\b.txt");
}

// The tools see the destination as the options left it and print to its
// channel, NUL bytes included.
TEST_F(Out, the_tools_view_is_the_destination) {
    out_.set(false, path("t.txt"));
    out_.set(true, dir_);
    const Main::output o = Main::tool_output(out_, nullptr, Util::flags{});
    EXPECT_EQ(o.dir, dir_);
    EXPECT_EQ(o.file, path("t.txt"));
    EXPECT_TRUE(o.append);
    // Folder and file are both set, so the name comes back unchanged.
    EXPECT_EQ(o.path_for("x.d", {}), "x.d");
    o.print("%s %d\n", "n", 2);
    o.write(std::string("a\0b\n", 4));
    o.flush();
    EXPECT_EQ(slurp(path("t.txt")), std::string("n 2\na\0b\n", 8));
}

// The file is closed with the destination, so what the run printed is all on
// disk once the run has ended.
TEST_F(Out, the_file_is_complete_once_the_destination_ends) {
    {
        // The inner block ends the destination before the file is read, with no flush in between.
        Main::out_destination d;
        d.set(false, path("end.txt"));
        d.print("unflushed\n");
    }
    EXPECT_EQ(slurp(path("end.txt")), "unflushed\n");
}

// Naming the file succeeds because nothing is opened yet. The missing parent folders are not
// created, so the first print throws.
TEST_F(Out, a_file_that_cannot_be_opened_fails_when_printed_to) {
    out_.set(false, path("no/such/folder.txt"));
    EXPECT_THROW(out_.print("x"), Util::Sys_error);
}

}  // namespace
