/*
 * Checks what becomes of a file name when a file is written: names with a NUL byte are refused,
 * symbolic links are followed and kept, and a running component may not write outside the game
 * folder. The tests run in a temporary folder that serves as the game folder, so relative names
 * count from it. Passing a backup_writer makes a write part of a component, with old contents
 * saved and the path listed; passing nullptr gives a plain write. Refusals are tried on one way of
 * writing after another, and the folders are then checked for traces.
 */
#include "foundation/write_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "support.h"
#include "support/fresh_run.h"

namespace {

using quenk_test::exists;
using quenk_test::get;
using quenk_test::put;
using quenk_test::temp_dir;

// The order of the members matters: game_ is built from the path of d, and since members are
// destroyed in reverse, the old working folder is back before d deletes its own.
class Write_path : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        ::mkdir((d / "override").c_str(), 0777);
        ::mkdir((d / "shared").c_str(), 0777);
    }
    bool is_link(const std::string& path) {
        // lstat looks at the link itself; stat would follow it and report the file behind.
        struct stat sb;
        return ::lstat(path.c_str(), &sb) == 0 && S_ISLNK(sb.st_mode);
    }
    // Counting every entry, whatever its name, shows a leftover temporary as well as a wrongly
    // made file.
    std::size_t entries(const std::string& folder) {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
            ++n;
        }
        return n;
    }
    temp_dir d;
    // A component's writes stay in the game folder: the tests run in d.
    quenk_test::in_folder game_{d.path()};
};

TEST_F(Write_path, a_name_with_a_nul_byte_is_refused_by_every_writer_and_deleter) {
    // The name as the system would take it, cut at the NUL: it must stay alone.
    put(d / "override/SWORD", "keep");
    put(d / "new.itm", "new");
    // The length takes in the NULs; without it the string would end at SWORD and name the real
    // file.
    const std::string bad = d / std::string("override/SWORD\0\0.itm", 21);
    const std::string shown = "Failure(\"" + Util::escaped(bad) + ": file name holds a NUL byte\")";
    auto w = Util::backup_writer::component(d / "backup", 0, game_.paths);
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"open_for_writing", [&] { Util::open_for_writing(game_.paths, w.get(), bad, true); }},
        {"write_file", [&] { Util::write_file(game_.paths, w.get(), bad, "x"); }},
        {"backup step", [&] { Util::backup_if_extant(w.get(), bad); }},
        {"plain writer", [&] { Util::out_file::create(game_.paths, w.get(), bad, false); }},
        {"copy", [&] { Util::copy_large_file(game_.paths, w.get(), d / "new.itm", bad); }},
        {"folders", [&] { Util::recursive_mkdir(game_.paths, bad, 0777); }},
        {"delete", [&] { Case_ins::unix_unlink(game_.paths, bad); }},
    };
    for (const auto& [what, write] : writers) {
        try {
            write();
            ADD_FAILURE() << what << " accepted the name";
        } catch (const Util::Failure& f) {
            EXPECT_EQ(f.printable(), shown) << what;
        }
        EXPECT_EQ(get(d / "override/SWORD"), "keep") << what;
        EXPECT_EQ(entries(d / "override"), 1u) << what;
    }
    // The list is read once the writer is gone. It is empty, so the refused names were not listed.
    w.reset();
    EXPECT_EQ(get(d / "backup/0/UNINSTALL.0"), "");
}

TEST_F(Write_path, a_symbolic_link_stays_and_its_file_is_written) {
    put(d / "shared/x.itm", "old");
    ASSERT_EQ(::symlink("../shared/x.itm", (d / "override/x.itm").c_str()), 0);
    Util::write_file(game_.paths, nullptr, d / "override/x.itm", "new");
    EXPECT_TRUE(is_link(d / "override/x.itm"));
    EXPECT_EQ(get(d / "shared/x.itm"), "new");
    // The temporary went beside the real file and is gone.
    EXPECT_EQ(entries(d / "override"), 1u);
    EXPECT_EQ(entries(d / "shared"), 1u);

    // A chain of links, absolute and relative, ends at the one file.
    ASSERT_EQ(::symlink((d / "override/x.itm").c_str(), (d / "y.itm").c_str()), 0);
    Util::write_file(game_.paths, nullptr, d / "y.itm", "through two links");
    EXPECT_TRUE(is_link(d / "y.itm"));
    EXPECT_EQ(get(d / "shared/x.itm"), "through two links");

    // A link to a file not yet there makes that file.
    ASSERT_EQ(::symlink("../shared/z.itm", (d / "override/z.itm").c_str()), 0);
    Util::write_file(game_.paths, nullptr, d / "override/z.itm", "made");
    EXPECT_TRUE(is_link(d / "override/z.itm"));
    EXPECT_EQ(get(d / "shared/z.itm"), "made");

    // Links that never end write nothing.
    ASSERT_EQ(::symlink("b", (d / "a").c_str()), 0);
    ASSERT_EQ(::symlink("a", (d / "b").c_str()), 0);
    // With a pointing to b and b back to a there is no file at the end; both must survive as links
    // and not be replaced by a file.
    EXPECT_THROW(Util::write_file(game_.paths, nullptr, d / "a", "x"), Util::Sys_error);
    EXPECT_TRUE(is_link(d / "a"));
    EXPECT_TRUE(is_link(d / "b"));
}

TEST_F(Write_path, backup_and_restore_through_a_link_keep_the_link) {
    put(d / "shared/x.itm", "original");
    ASSERT_EQ(::symlink("../shared/x.itm", (d / "override/x.itm").c_str()), 0);
    auto w = Util::backup_writer::component(d / "backup", 0, game_.paths);
    Util::write_file(game_.paths, w.get(), d / "override/x.itm", "installed");
    w.reset();
    // Had the backup kept the link instead of the bytes behind it, the old contents would be gone
    // with the write above.
    EXPECT_EQ(get(d / "backup/0/x.itm"), "original");
    // The uninstaller copies the backup over the listed path.
    Util::copy_large_file(game_.paths, nullptr, d / "backup/0/x.itm", d / "override/x.itm");
    EXPECT_TRUE(is_link(d / "override/x.itm"));
    EXPECT_EQ(get(d / "shared/x.itm"), "original");
}

}  // namespace

namespace {

TEST_F(Write_path, inside_the_game_folder_is_told_from_the_text) {
    // For a folder /tmp/quenk-test-ab12, up is /tmp and game is quenk-test-ab12, so "../" plus
    // game leaves the folder and comes back into it.
    const std::string up = d.path().substr(0, d.path().rfind('/'));
    const std::string game = d.path().substr(d.path().rfind('/') + 1);
    const std::pair<std::string, bool> cases[] = {
        {"override/x.itm", true},
        {"override\\x.itm", true},
        {"./override/../x.itm", true},
        {"override//x.itm", true},
        {"", true},  // the folder itself: no file, its write fails on its own
        {"../x.itm", false},
        {"override/../../x.itm", false},
        {"../" + game + "/override/x.itm", true},  // out and back in
        {d / "override/x.itm", true},
        {d.path() + "x/override/x.itm", false},  // a folder of a longer name
        {up + "/x.itm", false},
        {"/x.itm", false},
    };
    Case_ins::resolver paths;
    // None of these files is made, so the answer has to come from the path text. A bare prefix
    // test would let the folder name with an added x through; the match must end at a separator.
    for (const auto& [path, inside] : cases) {
        EXPECT_EQ(paths.inside_game(path), inside) << path;
    }
}

TEST_F(Write_path, while_a_component_runs_every_writer_refuses_a_file_outside_the_game) {
    temp_dir outside;
    put(outside / "old.itm", "keep");
    put(d / "new.itm", "new");
    // One link leads to a file that is not there, the other to one that exists: a write could
    // create the first or overwrite the second, though both links lie inside the game folder.
    ASSERT_EQ(::symlink((outside / "gone.itm").c_str(), (d / "override/out.itm").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "old.itm").c_str(), (d / "override/old.itm").c_str()), 0);
    quenk_test::capture out;
    auto w = Util::backup_writer::component(d / "backup", 0, game_.paths);
    for (const std::string& bad :
         {outside / "old.itm", std::string("../x.itm"), std::string("override/out.itm"),
          std::string("override/old.itm")}) {
        // The message names the path as the caller gave it, not the target of a link.
        const std::string shown = "Failure(\"" + bad + ": destination outside the game folder\")";
        const std::pair<const char*, std::function<void()>> writers[] = {
            {"open_for_writing", [&] { Util::open_for_writing(game_.paths, w.get(), bad, true); }},
            {"no backup",
             [&] { Util::open_for_writing_internal(game_.paths, w.get(), false, bad, true); }},
            {"write_file", [&] { Util::write_file(game_.paths, w.get(), bad, "x"); }},
            {"backup step", [&] { Util::backup_if_extant(w.get(), bad); }},
            {"plain writer", [&] { Util::out_file::create(game_.paths, w.get(), bad, false); }},
            {"copy", [&] { Util::copy_large_file(game_.paths, w.get(), d / "new.itm", bad); }},
        };
        for (const auto& [what, write] : writers) {
            try {
                write();
                ADD_FAILURE() << what << " wrote " << bad;
            } catch (const Util::Failure& f) {
                EXPECT_EQ(f.printable(), shown) << what;
            }
        }
    }
    EXPECT_EQ(get(outside / "old.itm"), "keep");
    // Still only old.itm: neither gone.itm nor a temporary was made there.
    EXPECT_EQ(entries(outside.path()), 1u);
    EXPECT_FALSE(exists(d.path() + "/../x.itm"));
    // The program's own records go where it puts them.
    Util::write_file_atomically(game_.paths, outside / "record", "r");
    EXPECT_EQ(get(outside / "record"), "r");
    w.reset();
    EXPECT_EQ(get(d / "backup/0/UNINSTALL.0"), "");
    // Outside a component (the tools) a write goes where it is asked.
    Util::write_file(game_.paths, nullptr, outside / "tool.out", "t");
    EXPECT_EQ(get(outside / "tool.out"), "t");
    // A backup folder outside the game gets the component's copies, made one
    // at a time or ahead, and its list: they are the program's records.
    put(d / "override/a.itm", "old a");
    put(d / "override/b.itm", "old b");
    {
        auto away = Util::backup_writer::component(outside / "bak", 1, game_.paths);
        Util::write_file(game_.paths, away.get(), "override/a.itm", "new a");
        // The batch works through away, so it is declared after it and finished while that writer
        // still lives.
        Util::backup_batch batch(away.get(), {"override/b.itm"});
        Util::write_file(game_.paths, away.get(), "override/b.itm", "new b");
        batch.finish();
    }
    EXPECT_EQ(get(outside / "bak/1/a.itm"), "old a");
    EXPECT_EQ(get(outside / "bak/1/b.itm"), "old b");
    // One line for each file, although b.itm was met twice, by the batch and by the write. No copy
    // name follows the path, since each copy bears the file's own name.
    EXPECT_EQ(get(outside / "bak/1/UNINSTALL.1"), "override/a.itm\noverride/b.itm\n");
}

}  // namespace
