/*
 * Checks the platform layer for Unix: how view commands are rewritten for the desktop's opener,
 * how file patterns are matched and reported, and which constants and variables describe the
 * system.
 */
#include "foundation/arch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/var.h"
#include "support.h"

namespace {

using quenk_test::put;
using quenk_test::temp_dir;

// A command that starts with a viewer word, in any letter case, gets xdg-open in its place and
// slashes for its backslashes. With the second argument true such a command becomes empty, while
// other commands come back untouched either way.
TEST(Arch, view_commands_become_the_platform_viewer) {
    struct row {
        const char* command;
        const char* plain;
        const char* skipped;
    } rows[] = {
        {"notepad readme.txt", "xdg-open readme.txt", ""},
        {"VIEW mymod/readme.htm", "xdg-open mymod/readme.htm", ""},
        {"VIEW mymod\\docs\\readme.htm", "xdg-open mymod/docs/readme.htm", ""},
        {"mymod\\tool.sh a\\b", "mymod\\tool.sh a\\b", "mymod\\tool.sh a\\b"},
        {"Explorer mymod", "xdg-open mymod", ""},
        {"VIEWER x", "xdg-openER x", ""},  // only the four letters go
        {"mymod/tool.sh --go", "mymod/tool.sh --go", "mymod/tool.sh --go"},
        {" view x", " view x", " view x"},  // the word must start the command
        {"", "", ""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(Arch::handle_view_command(r.command, false), r.plain) << r.command;
        EXPECT_EQ(Arch::handle_view_command(r.command, true), r.skipped) << r.command;
    }
}

TEST(Arch, glob_reports_files_in_order_and_skips_folders) {
    temp_dir d;
    put(d / "b.itm", "b");
    put(d / "a.itm", "a");
    ::mkdir((d / "c.itm").c_str(), 0777);
    ::mkdir((d / "only").c_str(), 0777);
    ::mkdir((d / "only/sub.itm").c_str(), 0777);
    // The folder c.itm also matches the pattern used next, so its absence from the result shows
    // that folders are left out.
    std::vector<std::string> seen;
    auto collect = [&seen](const std::string& m) { seen.push_back(m); };

    std::string pattern = d.path() + "\\*.itm";  // backslashes work too
    EXPECT_EQ(Arch::glob(pattern, collect), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{d / "a.itm", d / "b.itm"}));

    seen.clear();
    // The result tells whether the pattern matched, not whether a file was reported: folders alone
    // still give 0, and no match gives another value.
    EXPECT_EQ(Arch::glob(d / "only/*", collect), 0);  // a match, but only folders
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(Arch::glob(d / "*.none", collect), 0);
    EXPECT_EQ(Arch::glob(std::string(1024, 'a'), collect), 1);
    EXPECT_TRUE(seen.empty());
}

TEST(Arch, platform_constants_and_variables) {
    EXPECT_STREQ(Arch::biff_path_separator, "\\");
    EXPECT_STREQ(Arch::cd_regexp, "\\(CD[0-9]\\)");
    EXPECT_TRUE(Arch::default_game_paths().empty());
    EXPECT_EQ(Arch::backslash_to_slash("a\\b\\c"), "a/b/c");
    Var::store vars;
    Arch2::associate_these(vars);
    // The names are stored with their percent signs, so they are replaced inside a longer text,
    // here joined by a slash.
    EXPECT_EQ(vars.get_string("%QUENK_OS%/%QUENK_ARCH%"), "unix/" + Arch2::quenk_arch());
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(Arch2::quenk_arch(), "x86");
#endif
    EXPECT_FALSE(vars.is_set("QUENK_OS"));  // reached only with percent signs
}

}  // namespace
