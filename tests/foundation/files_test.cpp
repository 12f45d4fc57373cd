/*
 * Exercises file reading, copying, folder creation and replacement writes on real files in a
 * temporary folder, then the backups made before a component's writes. Paths go through a resolver
 * that finds the spelling on disk and also holds in-memory files. A write builds its new contents
 * apart from the target and replaces it on commit, so a failure leaves the old file. When a backup
 * writer is passed, the old contents are copied and the path is listed before the target changes.
 */
#include "foundation/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "support.h"
#include "support/fresh_run.h"

namespace {

using quenk_test::capture;
using quenk_test::exists;
using quenk_test::get;
using quenk_test::put;
using quenk_test::temp_dir;

// Gives the tests an empty folder and a resolver of their own, so no folder listing or in-memory
// file carries over from one test to the next.
class Files : public Support::fresh_run {
protected:
    std::vector<std::string> names_in(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            out.push_back(e.path().filename().string());
        }
        // The directory iterator has no defined order. Comparing the full sorted list also reveals
        // temporary files left behind.
        std::sort(out.begin(), out.end());
        return out;
    }
    mode_t mode_of(const std::string& path) {
        struct stat sb;
        ::stat(path.c_str(), &sb);
        // Drops the file type and keeps the permission and special bits.
        return sb.st_mode & 07777;
    }
    temp_dir d;
    Case_ins::resolver paths;
};

// Reading.

TEST_F(Files, load_file_reads_whole_files_and_in_memory_ones) {
    capture out;
    // The explicit length keeps the embedded NUL, at which a plain literal would end.
    put(d / "a.txt", std::string("x\0y", 3));
    EXPECT_EQ(Util::load_file(paths, d / "a.txt"), std::string("x\0y", 3));
    EXPECT_EQ(out.log(), "[" + d / "a.txt" + "] loaded, 3 bytes\n");
    // An in-memory file shadows the disk, also when named with backslashes.
    paths.inlined_files()[d / "mem/b.tpa"] = "in memory";
    EXPECT_EQ(Util::load_file(paths, d.path() + "\\mem\\b.tpa"), "in memory");
    // Letter case is resolved.
    EXPECT_EQ(Util::load_file(paths, d / "A.TXT"), std::string("x\0y", 3));
}

TEST_F(Files, load_file_of_an_empty_file_warns_in_modder_mode) {
    put(d / "empty", "");
    capture out;
    EXPECT_EQ(Util::load_file(paths, d / "empty"), "");
    // An empty file is no failure: the warning comes first, then the usual line with 0 bytes.
    EXPECT_EQ(out.log(), "WARNING: [" + d / "empty" + "] is a 0 byte file\n[" + d / "empty" +
                             "] loaded, 0 bytes\n");
}

TEST_F(Files, load_file_failures_print_and_reach_the_caller) {
    capture out;
    EXPECT_THROW(Util::load_file(paths, d / "missing"), Util::Sys_error);
    EXPECT_EQ(out.screen(), "ERROR: error loading [" + d / "missing" + "]\n");

    std::string big = d / "big";
    put(big, "");
    // Extends the file to one byte over the limit, 16777212, without writing that much data.
    ASSERT_EQ(::truncate(big.c_str(), Util::max_load_size + 1), 0);
    try {
        Util::load_file(paths, big);
        ADD_FAILURE() << "loaded a file over the limit";
    } catch (const Util::Failure& f) {
        EXPECT_EQ(f.text(), "error loading " + big);
    }
    // The capture still holds the message about the missing file, so this searches instead of
    // comparing the whole text.
    EXPECT_NE(out.screen().find("ERROR: [" + big +
                                "] has size 16777212: TOO BIG FOR Quenk (max 16777211)\n"
                                "ERROR: error loading [" +
                                big + "]\n"),
              std::string::npos);
    // A folder is no file.
    EXPECT_THROW(Util::load_file(paths, d.path()), Util::Sys_error);
}

TEST_F(Files, my_read_and_my_write_fail_when_nothing_moves) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // With the write end closed afterwards, the reader gets these 3 bytes and then end of file, so
    // a request for 5 must fail instead of waiting.
    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    ::close(fds[1]);
    char buf[8];
    try {
        Util::my_read(5, fds[0], buf, "pipe");
        ADD_FAILURE() << "short read accepted";
    } catch (const Util::Failure& f) {
        EXPECT_EQ(f.text(), "read 3 of 5 bytes from [pipe]");
    }
    ::close(fds[0]);
    // This device accepts opening for writing but refuses the data with a "no space" error, which
    // gives a write failure without filling a disk.
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_THROW(Util::my_write(3, fd, "abc", "/dev/full"), Util::Sys_error);
    ::close(fd);
}

TEST_F(Files, status_tests) {
    put(d / "f", "12345");
    EXPECT_EQ(Util::file_size(paths, d / "f"), 5);
    EXPECT_EQ(Util::file_size(paths, d / "F"), 5);
    EXPECT_EQ(Util::file_size(paths, d / "none"), -1);
    // A path below a plain file fails with a different system error than a missing name, yet both
    // give -1.
    EXPECT_EQ(Util::file_size(paths, d / "f/under_a_file"), -1);
    EXPECT_TRUE(Util::file_exists(paths, d / "f"));
    EXPECT_FALSE(Util::file_exists(paths, d / "none"));
    EXPECT_TRUE(Util::is_directory(paths, d.path()));
    EXPECT_FALSE(Util::is_directory(paths, d / "f"));
    EXPECT_FALSE(Util::is_directory(paths, d / "none"));
}

TEST_F(Files, listing_is_the_reverse_of_the_system_order) {
    put(d / "one", "");
    put(d / "two", "");
    // The system's order is unspecified, so it is read here and reversed for the comparison. The
    // folder must not change between the two listings.
    std::vector<std::string> system_order;
    DIR* dir = ::opendir(d.path().c_str());
    while (const dirent* e = ::readdir(dir)) {
        system_order.emplace_back(e->d_name);
    }
    ::closedir(dir);
    std::vector<std::string> listed = Util::list_of_files_in_directory(paths, d.path());
    EXPECT_EQ(listed, std::vector<std::string>(system_order.rbegin(), system_order.rend()));
    // The two files plus "." and "..", which the listing keeps.
    EXPECT_EQ(listed.size(), 4u);
    EXPECT_TRUE(Util::list_of_files_in_directory(paths, d / "none").empty());
}

// Copies and folders.

TEST_F(Files, copy_large_file_copies_through_chunks_and_replaces_whole) {
    std::string data;
    for (int i = 0; i < 25000; ++i) {
        // Cut to a byte, i * 7 runs through all 256 values, so zeros and bytes above 127 are
        // copied too.
        data += static_cast<char>(i * 7);
    }
    put(d / "src", data);
    put(d / "dst", "old");
    capture out;
    Util::copy_large_file(paths, nullptr, d / "src", d / "dst");
    EXPECT_EQ(get(d / "dst"), data);
    EXPECT_EQ(out.log(), d / "src" + " copied to " + d / "dst" + ", 25000 bytes\n");
    // No temporary file remains beside the source and the finished copy.
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"dst", "src"}));
}

TEST_F(Files, copy_onto_itself_keeps_the_file) {
    put(d / "same.itm", "precious");
    // Emptying the destination before reading the source would lose the contents here.
    Util::copy_large_file(paths, nullptr, d / "same.itm", d / "same.itm");
    Util::copy_large_file(paths, nullptr, d / "same.itm",
                          d / "SAME.ITM");  // the same file in other case
    EXPECT_EQ(get(d / "same.itm"), "precious");
    ::link((d / "same.itm").c_str(), (d / "hard").c_str());
    // A hard link is a second name for the same file, which comparing resolved paths would not
    // show.
    Util::copy_large_file(paths, nullptr, d / "same.itm", d / "hard");
    EXPECT_EQ(get(d / "same.itm"), "precious");
}

TEST_F(Files, failed_copy_leaves_the_destination) {
    put(d / "dst", "keep me");
    capture out;
    EXPECT_THROW(Util::copy_large_file(paths, nullptr, d / "missing", d / "dst"), Util::Sys_error);
    EXPECT_EQ(get(d / "dst"), "keep me");
    // The message names the source, although the destination is what had to survive.
    EXPECT_EQ(out.screen(), "ERROR: error copying [" + d / "missing" + "]\n");
    // Into a folder that does not exist.
    put(d / "src", "s");
    // A copy does not create missing folders on the way to its destination.
    EXPECT_THROW(Util::copy_large_file(paths, nullptr, d / "src", d / "nowhere/dst"),
                 Util::Sys_error);
}

TEST_F(Files, copies_get_the_default_mode_and_keep_execute_bits) {
    // The umask decides the modes below: 0666 without 022 is 0644, and 0777 without 022 is 0755.
    // It belongs to the whole process, so the old value is put back at the end.
    mode_t old = ::umask(022);
    put(d / "tool", "#!/bin/sh\n");
    ::chmod((d / "tool").c_str(), 0755);
    put(d / "data", "d");
    ::chmod((d / "data").c_str(), 0400);
    Util::copy_large_file(paths, nullptr, d / "tool", d / "tool2");
    Util::copy_large_file(paths, nullptr, d / "data", d / "data2");
    EXPECT_EQ(mode_of(d / "tool2"), 0755u);
    // The source's 0400 is not carried over: with no execute bit, the copy gets the default mode.
    EXPECT_EQ(mode_of(d / "data2"), 0644u);
    ::umask(old);
}

TEST_F(Files, recursive_mkdir_makes_every_prefix) {
    Util::recursive_mkdir(paths, d / "a/b/c", 0777);
    EXPECT_TRUE(Util::is_directory(paths, d / "a/b/c"));
    Util::recursive_mkdir(paths, d / "a/b/c/", 0777);  // all exist already: silent
    {
        // Relative paths need the working folder to be d, and this object brings its own resolver.
        // The block ends the change before the absolute paths are checked.
        quenk_test::in_folder here(d.path());
        Util::recursive_mkdir(here.paths, "x\\y", 0777);
        Util::recursive_mkdir(here.paths, "A\\B\\new", 0777);  // into the existing spelling
    }
    EXPECT_TRUE(Util::is_directory(paths, d / "x/y"));
    EXPECT_TRUE(Util::is_directory(paths, d / "a/b/new"));
    // "A\\B" was resolved to the existing a/b, so no second folder in capitals may appear.
    EXPECT_FALSE(exists(d / "A"));

    put(d / "file", "");
    capture out;
    // A file in the way is reported on the screen and does not throw, unlike the empty path below.
    Util::recursive_mkdir(paths, d / "file/sub", 0777);
    EXPECT_EQ(out.screen(), "Problem Not a directory on " + d / "file/sub" + ": util\n");
    EXPECT_THROW(Util::recursive_mkdir(paths, "", 0777), Util::Invalid_argument);
}

// The writer.

TEST_F(Files, writer_replaces_on_commit_only) {
    put(d / "game.itm", "old");
    {
        // The inner block destroys the writer without a commit, which has to discard the
        // half-written data and its temporary file.
        Util::out_file f = Util::open_for_writing(paths, nullptr, d / "game.itm", true);
        f.write("half");
        EXPECT_EQ(get(d / "game.itm"), "old");
        // Dropped without commit, as when a failure unwinds.
    }
    EXPECT_EQ(get(d / "game.itm"), "old");
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"game.itm"});

    Util::out_file f = Util::open_for_writing(paths, nullptr, d / "game.itm", true);
    // Large enough to show that write and printf share one stream in order: the result is 100000
    // letters followed by "42".
    f.write(std::string(100000, 'z'));
    f.printf("%d", 42);
    f.commit();
    EXPECT_EQ(get(d / "game.itm"), std::string(100000, 'z') + "42");
    EXPECT_FALSE(f.is_open());
    // A commit closes the writer for good, so later data is refused instead of being lost
    // silently.
    EXPECT_THROW(f.write("more"), Util::Failure);

    EXPECT_THROW(Util::open_for_writing(paths, nullptr, d / "no/such/folder.itm", true),
                 Util::Sys_error);
    // A folder cannot be replaced by a file. The failure must leave d's contents as they were.
    EXPECT_THROW(Util::write_file(paths, nullptr, d.path(), "onto a folder"), Util::Sys_error);
    EXPECT_EQ(names_in(d.path()), std::vector<std::string>{"game.itm"});
}

TEST_F(Files, writer_makes_read_only_files_owner_writable) {
    mode_t old = ::umask(022);
    put(d / "ro.itm", "r");
    ::chmod((d / "ro.itm").c_str(), 0444);
    Util::write_file(paths, nullptr, d / "ro.itm", "w");
    EXPECT_EQ(get(d / "ro.itm"), "w");
    // The old mode is kept with owner write added: 0444 becomes 0644.
    EXPECT_EQ(mode_of(d / "ro.itm"), 0644u);
    Util::write_file(paths, nullptr, d / "new.itm", "n");
    EXPECT_EQ(mode_of(d / "new.itm"), 0644u);
    // The program's own records keep their mode exactly.
    Util::write_file_atomically(paths, d / "ro.itm", "again");
    EXPECT_EQ(mode_of(d / "ro.itm"), 0644u);
    ::chmod((d / "ro.itm").c_str(), 0440);
    Util::write_file_atomically(paths, d / "ro.itm", "again");
    // Unlike write_file, this function adds no owner write bit, so 0440 stays 0440.
    EXPECT_EQ(mode_of(d / "ro.itm"), 0440u);
    // The last argument makes the new file executable: 0777 without 022 is 0755.
    Util::write_file_atomically(paths, d / "run.sh", "x", true);
    EXPECT_EQ(mode_of(d / "run.sh"), 0755u);
    ::umask(old);
}

// A component's writes stay in the game folder: the tests run in d.
class Backup : public Files {
protected:
    // Base members are built first, so d exists by now. This member is also destroyed before d, so
    // the working folder is left before d goes away.
    quenk_test::in_folder game_{d.path()};

    void SetUp() override {
        Files::SetUp();
        ::mkdir((d / "override").c_str(), 0777);
        ::mkdir((d / "other").c_str(), 0777);
        put(d / "override/x.itm", "original x");
    }
    std::string list(int n) {
        // Reads from disk, so while a writer is still open it shows just what has been flushed.
        return get(d / "backup/" + std::to_string(n) + "/UNINSTALL." + std::to_string(n));
    }
    std::string copy(int n, const std::string& name) {
        return get(d / "backup/" + std::to_string(n) + "/" + name);
    }
};

TEST_F(Backup, first_write_in_a_component_lists_and_copies_once) {
    // The number names both the folder, backup/3, and the list inside it, UNINSTALL.3.
    auto w = Util::backup_writer::component(d / "backup", 3, paths);
    ASSERT_TRUE(w->has_list());
    Util::write_file(paths, w.get(), d / "override/x.itm", "first write");
    EXPECT_EQ(list(3), d / "override/x.itm" + "\n");  // flushed at once
    Util::write_file(paths, w.get(), d / "override/x.itm", "second write");
    Util::write_file(paths, w.get(), d / "OVERRIDE/X.ITM", "third write");  // the same path
    Util::write_file(paths, w.get(), d / "override/new.itm", "created");
    w.reset();
    // Three writes to x.itm, one in other letter case, give a single entry. The new file is listed
    // as well, but without a copy, because it had no old contents.
    EXPECT_EQ(list(3), d / "override/x.itm" + "\n" + d / "override/new.itm" + "\n");
    EXPECT_EQ(copy(3, "x.itm"), "original x");
    EXPECT_FALSE(exists(d / "backup/3/new.itm"));
    EXPECT_EQ(get(d / "override/x.itm"), "third write");

    // A new component lists and copies again.
    w = Util::backup_writer::component(d / "backup", 4, paths);
    Util::write_file(paths, w.get(), d / "override/x.itm", "fourth");
    EXPECT_EQ(list(4), d / "override/x.itm" + "\n");
    // Component 4 saves what it found, which is the last text written under component 3, not the
    // original.
    EXPECT_EQ(copy(4, "x.itm"), "third write");
}

TEST_F(Backup, same_base_name_in_two_folders_gets_a_recorded_copy_name) {
    put(d / "other/X.ITM", "original other");
    ::mkdir((d / "third").c_str(), 0777);
    Util::recursive_mkdir(paths, d / "backup/5", 0777);
    // This takes the name with suffix 2, so the second file's copy moves on to suffix 3.
    put(d / "backup/5/x.itm~2", "stale");  // a name left from before is passed by
    auto w = Util::backup_writer::component(d / "backup", 5, paths);
    Util::write_file(paths, w.get(), d / "override/x.itm", "a");
    Util::write_file(paths, w.get(), d / "other/X.ITM", "b");
    // The path text is compared without removing "..", so this counts as a new path although it
    // reaches the file just written. Its copy therefore holds "b".
    Util::write_file(paths, w.get(), d / "third/../other/x.itm",
                     "c");  // other spelling, other path text
    Util::recursive_mkdir(paths, d / "new", 0777);
    Util::write_file(paths, w.get(), d / "new/x.itm",
                     "d");  // did not exist: recorded name, no copy
    w.reset();
    // A line holds the path alone when the copy has the plain base name, and otherwise adds a tab
    // and the copy's name. X.ITM and x.itm clash in spite of their letter case, so the suffixes
    // run 3, 4, 5.
    EXPECT_EQ(list(5), d / "override/x.itm" + "\n" + d / "other/X.ITM" + "\tX.ITM~3\n" +
                           d / "third/../other/x.itm" + "\tx.itm~4\n" + d / "new/x.itm" +
                           "\tx.itm~5\n");
    EXPECT_EQ(copy(5, "x.itm"), "original x");
    EXPECT_EQ(copy(5, "X.ITM~3"), "original other");
    EXPECT_EQ(copy(5, "x.itm~4"), "b");
    EXPECT_FALSE(exists(d / "backup/5/x.itm~5"));
    EXPECT_EQ(copy(5, "x.itm~2"), "stale");
}

TEST_F(Backup, the_folder_records_are_never_overwritten_by_a_copy) {
    put(d / "override/UNINSTALL.6", "a game file of that name");
    auto w = Util::backup_writer::component(d / "backup", 6, paths);
    Util::write_file(paths, w.get(), d / "override/UNINSTALL.6", "w");
    w.reset();
    // The plain name is taken by the list itself, so the game file's copy gets suffix 2 and the
    // entry records it.
    EXPECT_EQ(list(6), d / "override/UNINSTALL.6" + "\tUNINSTALL.6~2\n");
    EXPECT_EQ(copy(6, "UNINSTALL.6~2"), "a game file of that name");
}

TEST_F(Backup, a_failed_copy_lists_nothing_and_writes_nothing) {
    // Opening the writer creates backup/7, which the obstacle made next needs as its parent.
    auto w = Util::backup_writer::component(d / "backup", 7, paths);
    ::mkdir((d / "backup/7/x.itm").c_str(), 0777);  // the copy cannot be put in place
    capture out;
    EXPECT_THROW(Util::write_file(paths, w.get(), d / "override/x.itm", "new"), Util::Sys_error);
    // The order is copy, then list, then write. A failure in the first step therefore leaves the
    // list empty and the target unchanged.
    EXPECT_EQ(list(7), "");
    EXPECT_EQ(get(d / "override/x.itm"), "original x");
    EXPECT_NE(out.screen().find("ERROR: error copying [" + d / "override/x.itm" + "]\n"),
              std::string::npos);
    // Tried again once the obstacle is gone, the path is handled in full.
    ::rmdir((d / "backup/7/x.itm").c_str());
    // The folder was removed without telling the resolver, so its stored listings have to be
    // dropped before the retry.
    paths.forget();
    // The failed attempt did not mark the path as handled; otherwise this write would go ahead
    // without a copy.
    Util::write_file(paths, w.get(), d / "override/x.itm", "new");
    EXPECT_EQ(list(7), d / "override/x.itm" + "\n");
    EXPECT_EQ(copy(7, "x.itm"), "original x");
}

TEST_F(Backup, without_a_list_copies_are_still_made) {
    // A folder with the list's name makes opening it fail, while backup/8 itself can still take
    // copies.
    Util::recursive_mkdir(paths, d / "backup/8/UNINSTALL.8", 0777);  // the list cannot be opened
    capture out;
    auto w = Util::backup_writer::component(d / "backup", 8, paths);
    EXPECT_FALSE(w->has_list());
    EXPECT_EQ(out.screen().substr(0, 19), "WARNING: unable to ");
    EXPECT_NE(out.screen().find("]: Is a directory\nWill be unable to UNINSTALL later.\n"),
              std::string::npos);
    Util::write_file(paths, w.get(), d / "override/x.itm", "w");
    EXPECT_EQ(copy(8, "x.itm"), "original x");

    // "--backup": a folder, no list, each path once per run.
    w.reset();
    auto tools = Util::backup_writer::copies_only(d / "tools", paths);
    // The folder is made after the writer, so creating the writer does not depend on it; the first
    // copy does.
    Util::recursive_mkdir(paths, d / "tools", 0777);
    put(d / "other/y.itm", "0");
    Util::write_file(paths, tools.get(), d / "other/y.itm", "1");
    Util::write_file(paths, tools.get(), d / "other/y.itm", "2");
    EXPECT_EQ(names_in(d / "tools"), std::vector<std::string>{"y.itm"});
    // The second write makes no new copy, so the text from before the first write survives.
    EXPECT_EQ(get(d / "tools/y.itm"), "0");
}

TEST_F(Backup, writes_without_backup_are_not_listed) {
    auto w = Util::backup_writer::component(d / "backup", 9, paths);
    Util::out_file f =
        Util::open_for_writing_internal(paths, w.get(), false, d / "override/x.itm", false);
    f.write("no backup");
    f.commit();
    Util::backup_if_extant(w.get(), d / "override/new.itm");  // listed, nothing to copy
    w.reset();
    EXPECT_EQ(list(9), d / "override/new.itm" + "\n");
    EXPECT_FALSE(exists(d / "backup/9/x.itm"));
}

}  // namespace

namespace {

// Temporary files of a process that is gone are removed from a folder the
// first time the run writes into it (its resolver remembers the sweep, also
// past forget()); those of a running one, and other names, stay.
TEST_F(Files, stale_temporary_files_go_when_their_folder_is_written) {
    // The number in the name is a process id. This one is above the largest that Linux gives out,
    // process 1 runs as long as the system does, and "x" is no number.
    const std::string dead = d / ".quenk-tmp-999999999-AbCdEf";
    const std::string live = d / ".quenk-tmp-1-AbCdEf";
    const std::string other = d / ".quenk-tmp-x-AbCdEf";
    for (const std::string& p : {dead, live, other}) {
        put(p, "half");
    }
    Util::write_file_atomically(paths, d / "f.txt", "new");
    EXPECT_FALSE(exists(dead));
    EXPECT_TRUE(exists(live));
    EXPECT_TRUE(exists(other));
    // Put back after the sweep: the same resolver does not sweep this folder again, even after
    // forget(), so the file has to stay.
    put(dead, "half");
    paths.forget();
    Util::write_file_atomically(paths, d / "f.txt", "again");
    EXPECT_TRUE(exists(dead));
    Case_ins::resolver next_run;
    Util::write_file_atomically(next_run, d / "f.txt", "next");
    EXPECT_FALSE(exists(dead));
    // rfind limited to position 0 tests for a prefix: the pattern keeps the folder and carries
    // this process's id, by which a later sweep can judge the file.
    EXPECT_EQ(Util::temp_pattern("a/").rfind("a/.quenk-tmp-" + std::to_string(::getpid()) + "-", 0),
              0u);
}

// A copy left in the folder by a stopped uninstall must not read as the old
// contents of a path that had none: such a path names a free copy.
TEST_F(Backup, a_stale_copy_is_never_taken_for_a_new_files_old_contents) {
    Util::recursive_mkdir(paths, d / "backup/10", 0777);
    put(d / "backup/10/new.itm", "stale copy");
    auto w = Util::backup_writer::component(d / "backup", 10, paths);
    Util::write_file(paths, w.get(), d / "override/new.itm", "created");
    Util::write_file(paths, w.get(), d / "override/x.itm", "changed");
    w.reset();
    // new.itm had no old contents, so its entry names a copy that does not exist, instead of
    // pointing at the stale one. x.itm meets no such clash and keeps the plain form.
    EXPECT_EQ(list(10), d / "override/new.itm" + "\tnew.itm~2\n" + d / "override/x.itm" + "\n");
    EXPECT_FALSE(exists(d / "backup/10/new.itm~2"));
}

// A write handed the "--backup" writer is backed up there, not in the folder of
// a component whose writer is open meanwhile.
TEST_F(Backup, a_write_goes_to_the_writer_it_is_handed) {
    auto tools = Util::backup_writer::copies_only(d / "tools", paths);
    Util::recursive_mkdir(paths, d / "tools", 0777);
    {
        // Keeps a component open while the write below is handed the other writer. Its folder must
        // be the same before and after that write.
        Util::component_backup component(d / "backup", 11, paths);
        EXPECT_EQ(component.writer().dir(), d / "backup/11");
        Util::write_file(paths, tools.get(), d / "override/x.itm", "saved for the run");
        EXPECT_EQ(component.writer().dir(), d / "backup/11");
    }
    EXPECT_EQ(tools->dir(), d / "tools");
    // The component's list exists but is empty, as nothing was written through its writer.
    EXPECT_EQ(list(11), "");
    EXPECT_EQ(get(d / "tools/x.itm"), "original x");
}

// A write handed no writer is backed up nowhere, "--backup" or not.
TEST_F(Backup, a_write_without_a_writer_is_not_backed_up) {
    auto tools = Util::backup_writer::copies_only(d / "tools", paths);
    Util::recursive_mkdir(paths, d / "tools", 0777);
    EXPECT_EQ(tools->dir(), d / "tools");
    // Passing null means no backup, even while another writer is alive; the copies folder stays
    // empty.
    Util::write_file(paths, nullptr, d / "override/x.itm", "not backed up");
    EXPECT_EQ(tools->dir(), d / "tools");
    EXPECT_FALSE(exists(d / "tools/x.itm"));
}

}  // namespace
