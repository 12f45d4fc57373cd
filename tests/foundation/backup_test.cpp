// The backed-up writer's backups made ahead, its links to old files and the
// restore that puts a copy back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "support.h"
#include "support/fresh_run.h"

namespace {

using quenk_test::capture;
using quenk_test::exists;
using quenk_test::get;
using quenk_test::put;
using quenk_test::temp_dir;

struct stat status_of(const std::string& path) {
    struct stat sb {};
    ::lstat(path.c_str(), &sb);
    return sb;
}

// Every file under folder, by relative path, with its bytes.
std::map<std::string, std::string> files_under(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) {
            out[std::filesystem::relative(e.path(), folder).string()] = get(e.path().string());
        }
    }
    return out;
}

class Batch : public Support::fresh_run {
protected:
    // A game folder of a few override files, and one of another folder.
    void make_game(const temp_dir& g) {
        for (const char* folder : {"override", "other", "third"}) {
            ::mkdir((g / folder).c_str(), 0777);
        }
        for (const char* name : {"a.itm", "b.itm", "c.itm", "x.itm"}) {
            put(g / "override/" + name, std::string("original ") + name);
        }
        put(g / "other/X.ITM", "original other x");
    }

    // Runs steps in a fresh game folder as component 1, with the paths
    // backed up ahead when ahead is not empty; the game and backup folders
    // afterwards, and what was said.
    struct outcome {
        std::map<std::string, std::string> files;
        std::string screen;
        std::string log;
    };
    outcome run(const std::vector<std::string>& ahead, const std::function<void()>& steps,
                const std::function<void(const temp_dir&)>& prepare = {}) {
        temp_dir g;
        make_game(g);
        if (prepare) {
            prepare(g);
        }
        outcome o;
        {
            quenk_test::in_folder here(g.path());
            capture out;
            auto component = Util::backup_writer::component("backup", 1, here.paths);
            writer = component.get();
            {
                Util::backup_batch batch(writer, ahead);
                steps();
                batch.finish();
            }
            writer = nullptr;
            component.reset();
            o.screen = out.screen();
            o.log = out.log();
        }
        Util::reset_files();
        o.files = files_under(g.path());
        return o;
    }
    // Component 1's writer while run's steps run.
    Util::backup_writer* writer = nullptr;
};

// Whatever the writes of an action do with the files it named first, its
// backups, list and messages are those of backups made one at a time.
TEST_F(Batch, backups_made_ahead_end_as_backups_made_one_at_a_time) {
    const auto write = [this](const std::string& path, const std::string& bytes) {
        return [=, this] { Util::write_file(writer->paths(), writer, path, bytes); };
    };
    const std::vector<std::string> abc = {"override/a.itm", "override/b.itm", "override/c.itm"};
    struct scenario {
        const char* what;
        std::vector<std::string> ahead;
        std::vector<std::function<void()>> steps;
        std::function<void(const temp_dir&)> prepare = {};
    };
    const scenario scenarios[] = {
        {"every file written",
         abc,
         {write("override/a.itm", "1"), write("override/b.itm", "2"),
          write("override/c.itm", "3")}},
        {"some left alone", abc, {write("override/b.itm", "2")}},
        {"none written", abc, {}},
        {"written in another order",
         abc,
         {write("override/c.itm", "3"), write("override/a.itm", "1")}},
        {"one base name in two folders, the other order",
         {"override/a.itm", "override/x.itm", "other/X.ITM"},
         {write("override/a.itm", "1"), write("other/X.ITM", "o"), write("override/x.itm", "x")}},
        {"one base name, the first left alone",
         {"override/a.itm", "override/x.itm", "other/X.ITM"},
         {write("override/a.itm", "1"), write("other/X.ITM", "o")}},
        {"a new file and an unnamed one of the same base name between",
         {"override/x.itm", "override/new.itm"},
         {write("third/x.itm", "t"), write("override/new.itm", "n"), write("override/x.itm", "x")}},
        {"a file replaced before its write",
         {"override/a.itm", "override/b.itm"},
         {write("override/a.itm", "1"),
          [this] { Util::write_file_atomically(writer->paths(), "override/b.itm", "replaced"); },
          write("override/b.itm", "2")}},
        {"the same path twice, in other letter case",
         {"override/a.itm", "OVERRIDE/A.ITM"},
         {write("OVERRIDE/A.ITM", "1"), write("override/a.itm", "2")}},
        {"a stale copy under a name",
         abc,
         {write("override/a.itm", "1"), write("override/b.itm", "2")},
         [](const temp_dir& g) {
             Case_ins::resolver paths;
             Util::recursive_mkdir(paths, g / "backup/1", 0777);
             put(g / "backup/1/a.itm", "stale");
         }},
        {"a name outside the game and one with a NUL byte",
         {"../elsewhere.itm", std::string("override/a.itm\0x", 16), "override/b.itm"},
         {write("override/b.itm", "2")}},
    };
    for (const scenario& s : scenarios) {
        const auto steps = [&] {
            for (const auto& step : s.steps) {
                step();
            }
        };
        const outcome alone = run({}, steps, s.prepare);
        const outcome ahead = run(s.ahead, steps, s.prepare);
        EXPECT_EQ(ahead.files, alone.files) << s.what;
        EXPECT_EQ(ahead.screen, alone.screen) << s.what;
        EXPECT_EQ(ahead.log, alone.log) << s.what;
    }
}

// A backup made ahead is the old file under a second name; nothing the
// program writes reaches it, and a file left alone gets a copy of its own.
TEST_F(Batch, a_backup_is_the_old_file_and_no_writer_changes_it) {
    temp_dir g;
    make_game(g);
    quenk_test::in_folder here(g.path());
    const ino_t a = status_of("override/a.itm").st_ino;
    const ino_t c = status_of("override/c.itm").st_ino;
    auto w = Util::backup_writer::component("backup", 1, here.paths);
    {
        Util::backup_batch batch(w.get(), {"override/a.itm", "override/b.itm", "override/c.itm"});
        Util::write_file(here.paths, w.get(), "override/a.itm", "written");
        EXPECT_EQ(status_of("backup/1/a.itm").st_ino, a);
        Util::backup_if_extant(w.get(), "override/b.itm");
        Util::copy_large_file(here.paths, w.get(), "override/c.itm", "override/b.itm");
        Util::backup_if_extant(w.get(), "override/c.itm");
        Util::write_file_atomically(here.paths, "override/c.itm", "a record written over it");
        batch.finish();
    }
    w.reset();
    EXPECT_EQ(get("backup/1/a.itm"), "original a.itm");
    EXPECT_EQ(get("backup/1/b.itm"), "original b.itm");
    EXPECT_EQ(get("backup/1/c.itm"), "original c.itm");
    EXPECT_EQ(get("override/b.itm"), "original c.itm");
    // The old files live on as the copies.
    EXPECT_EQ(status_of("backup/1/c.itm").st_ino, c);
    for (const char* name : {"a.itm", "b.itm", "c.itm"}) {
        EXPECT_EQ(status_of(std::string("backup/1/") + name).st_nlink, 1u) << name;
    }
    EXPECT_EQ(get("backup/1/UNINSTALL.1"), "override/a.itm\noverride/b.itm\noverride/c.itm\n");
}

TEST_F(Batch, a_file_backed_up_and_left_alone_gets_a_copy_of_its_own) {
    temp_dir g;
    make_game(g);
    quenk_test::in_folder here(g.path());
    const ino_t x = status_of("override/x.itm").st_ino;
    {
        Util::component_backup component("backup", 2, here.paths);
        {
            Util::backup_batch batch(&component.writer(), {"override/x.itm"});
            Util::backup_if_extant(&component.writer(), "override/x.itm");
            EXPECT_EQ(status_of("backup/2/x.itm").st_ino, x);
        }
        // Past the action, while the component still runs (a shell command
        // could change the file in place), the copy is already its own.
        EXPECT_NE(status_of("backup/2/x.itm").st_ino, x);
        EXPECT_EQ(status_of("override/x.itm").st_nlink, 1u);
    }
    EXPECT_EQ(status_of("override/x.itm").st_ino, x);
    EXPECT_NE(status_of("backup/2/x.itm").st_ino, x);
    EXPECT_EQ(get("backup/2/x.itm"), "original x.itm");
    EXPECT_EQ(get("backup/2/UNINSTALL.2"), "override/x.itm\n");
}

// A component's writer finds and notes its files with the resolver it was made
// with (the game's, which the restore asks too): that resolver knows the
// spelling of a file the component made after it listed the folder.
TEST_F(Batch, the_writer_keeps_the_resolver_it_was_made_with_current) {
    temp_dir g;
    make_game(g);
    quenk_test::in_folder here(g.path());
    Case_ins::resolver paths;
    ASSERT_TRUE(paths.known_missing(paths.resolve("override/NEW.ITM")));
    {
        Util::component_backup component("backup", 4, paths);
        Util::write_file(paths, &component.writer(), "override/New.itm", "made");
        Util::write_file(paths, &component.writer(), "OVERRIDE/A.ITM", "changed");
    }
    EXPECT_EQ(paths.resolve("override/NEW.ITM"), "override/New.itm");
    EXPECT_EQ(get("override/a.itm"), "changed");
    EXPECT_FALSE(exists("override/A.ITM"));
}

// A file listed as new that another program makes before the write is put in
// place is not lost: it is backed up, then replaced.
TEST_F(Batch, a_file_that_turns_up_before_its_write_is_in_place_is_backed_up) {
    temp_dir g;
    make_game(g);
    quenk_test::in_folder here(g.path());
    auto w = Util::backup_writer::component("backup", 3, here.paths);
    Util::out_file f = Util::open_for_writing(here.paths, w.get(), "override/new.itm", true);
    f.write("ours");
    put("override/new.itm", "theirs");
    f.commit();
    w.reset();
    EXPECT_EQ(get("override/new.itm"), "ours");
    EXPECT_EQ(get("backup/3/new.itm"), "theirs");
    EXPECT_EQ(get("backup/3/UNINSTALL.3"), "override/new.itm\n");
    EXPECT_EQ(files_under("override").size(), 5u);  // no temporary left
}

// Putting a copy back makes the copy the file again where it can: no bytes
// copied, the copy kept; a failure leaves the file as it was.
TEST_F(Batch, a_copy_put_back_is_the_file_again) {
    temp_dir g;
    make_game(g);
    quenk_test::in_folder here(g.path());
    Util::recursive_mkdir(here.paths, "backup/4", 0777);
    put("backup/4/a.itm", "the old a");
    put("backup/4/gone.itm", "");
    ::chmod("backup/4/a.itm", 0640);
    capture out;
    Util::put_back_copy(here.paths, nullptr, "backup/4/a.itm", "override/a.itm");
    EXPECT_EQ(get("override/a.itm"), "the old a");
    EXPECT_EQ(status_of("override/a.itm").st_ino, status_of("backup/4/a.itm").st_ino);
    EXPECT_EQ(status_of("override/a.itm").st_mode & 07777, 0640u);
    Util::put_back_copy(here.paths, nullptr, "backup/4/gone.itm",
                        "override/gone.itm");  // a file that was deleted
    EXPECT_EQ(get("override/gone.itm"), "");
    Util::put_back_copy(here.paths, nullptr, "backup/4/a.itm", "override/a.itm");  // already back
    EXPECT_EQ(out.log(),
              "backup/4/a.itm copied to override/a.itm, 9 bytes\n"
              "WARNING: [backup/4/gone.itm] is a 0 byte file\n"
              "backup/4/gone.itm copied to override/gone.itm, 0 bytes\n"
              "backup/4/a.itm copied to override/a.itm, 9 bytes\n");
    ::mkdir("override/dir.itm", 0777);
    EXPECT_THROW(Util::put_back_copy(here.paths, nullptr, "backup/4/a.itm", "override/dir.itm"),
                 Util::Sys_error);
    EXPECT_THROW(Util::put_back_copy(here.paths, nullptr, "backup/4/none.itm", "override/b.itm"),
                 Util::Sys_error);
    EXPECT_EQ(get("override/b.itm"), "original b.itm");
    EXPECT_NE(out.screen().find("ERROR: error copying [backup/4/none.itm]\n"), std::string::npos);
    EXPECT_EQ(files_under("override").size(), 5u);  // no temporary left
}

}  // namespace
