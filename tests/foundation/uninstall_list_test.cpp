#include "foundation/uninstall_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each line form as the writer puts it down, and the reader taking it back to
// the same path and copy: a form the reader splits differently would restore
// the wrong file or delete one that had old contents.
TEST(UninstallList, each_line_form_reads_back_as_written) {
    struct line_case {
        std::string path, copy;
        bool names_copy;
        std::string line;
    };
    const line_case cases[] = {
        {"override/a.itm", "a.itm", false, "override/a.itm\n"},
        {"baldur.gam", "baldur.gam", false, "baldur.gam\n"},
        {"data/X.2DA", "X.2DA~2", true, "data/X.2DA\tX.2DA~2\n"},
        // A tab in the path: the copy after the last tab is still the copy.
        {"a/b\tc", "b_c", true, "a/b\tc\tb_c\n"},
        {"in\tfolder/x.bcs", "x.bcs", true, "in\tfolder/x.bcs\tx.bcs\n"},
    };
    std::string list;
    for (const line_case& c : cases) {
        const std::string line = Util::uninstall_list_line(c.path, c.copy, c.names_copy);
        EXPECT_EQ(line, c.line) << c.path;
        list += line;
    }
    const Util::uninstall_list back = Util::parse_uninstall_list(list);
    EXPECT_FALSE(back.truncated);
    ASSERT_EQ(back.lines.size(), std::size(cases));
    for (std::size_t i = 0; i < back.lines.size(); ++i) {
        EXPECT_EQ(back.lines[i].path, cases[i].path);
        EXPECT_EQ(back.lines[i].copy, cases[i].copy);
        EXPECT_EQ(back.lines[i].explicit_copy, cases[i].names_copy);
    }
}

TEST(UninstallList, lines_split_at_the_last_tab) {
    auto list = Util::parse_uninstall_list("a/b\tc\td~2\nx/y.itm\n\nz");
    ASSERT_EQ(list.lines.size(), 2u);
    EXPECT_EQ(list.lines[0].path, "a/b\tc");
    EXPECT_EQ(list.lines[0].copy, "d~2");
    EXPECT_TRUE(list.lines[0].explicit_copy);
    EXPECT_EQ(list.lines[1].path, "x/y.itm");
    EXPECT_EQ(list.lines[1].copy, "y.itm");
    EXPECT_FALSE(list.lines[1].explicit_copy);
    EXPECT_TRUE(list.truncated);
}

// A backup copy under one of these names would overwrite the folder's own
// record, or be taken for it.
TEST(UninstallList, record_names_of_the_component_only) {
    for (const char* name : {"UNINSTALL.3", "uninstall.3", "UnSetStr.3", "ARGS.3", "READLN.3"}) {
        EXPECT_TRUE(Util::is_record_name(name, 3)) << name;
    }
    for (const char* name :
         {"UNINSTALL.30", "UNINSTALL.2", "UNINSTALL", "README.3", "ARGS.3.bak"}) {
        EXPECT_FALSE(Util::is_record_name(name, 3)) << name;
    }
}

}  // namespace
