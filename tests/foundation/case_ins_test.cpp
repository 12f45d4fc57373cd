#include "foundation/case_ins.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "support.h"
#include "support/fresh_run.h"

namespace {

using quenk_test::exists;
using quenk_test::get;
using quenk_test::put;
using quenk_test::temp_dir;

class CaseIns : public Support::fresh_run {
protected:
    void SetUp() override {
        Support::fresh_run::SetUp();
        ::mkdir((d / "Data").c_str(), 0777);
        ::mkdir((d / "Data/Sub").c_str(), 0777);
        put(d / "Data/Sub/X.bif", "bif");
        put(d / "Data/Foo", "1");
        put(d / "Data/FOO", "2");
        put(d / "Data/fOO", "3");
    }
    temp_dir d;
    Case_ins::resolver paths;
};

TEST_F(CaseIns, resolves_each_component_to_the_spelling_on_disk) {
    struct row {
        const char* given;
        const char* expected;
    } rows[] = {
        {"Data/Sub/X.bif", "Data/Sub/X.bif"},  // exact
        {"DATA/sub/x.BIF", "Data/Sub/X.bif"},
        {"data\\SUB\\x.bif", "Data/Sub/X.bif"},  // backslashes too
        {"data/foo", "Data/FOO"},                // first in sorted order
        {"data/fOO", "Data/fOO"},                // the exact spelling wins
        {"data/NEW/x.bif", "Data/NEW/x.bif"},    // kept from the first missing one
        {"data/Foo/x", "Data/Foo/x"},            // a file is no folder
        {"data/./sub/../SUB//x.bif", "Data/./Sub/../Sub//X.bif"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(paths.resolve(d / r.given), d / r.expected) << r.given;
    }
    quenk_test::in_folder here(d.path());
    EXPECT_EQ(here.paths.resolve("DATA/SUB/X.BIF"), "Data/Sub/X.bif");
    EXPECT_EQ(here.paths.resolve("./data/sub"), "./Data/Sub");
}

TEST_F(CaseIns, lookups_use_the_index_and_our_writes_keep_it_current) {
    EXPECT_EQ(paths.resolve(d / "data/sub/x.bif"), d / "Data/Sub/X.bif");
    // Made behind the program's back: the index, listed once, does not see it.
    put(d / "Data/Sub/Hidden.txt", "h");
    EXPECT_EQ(paths.resolve(d / "data/sub/HIDDEN.TXT"), d / "Data/Sub/HIDDEN.TXT");
    // The program's own writes are seen at once.
    Util::write_file(paths, nullptr, d / "data/sub/New.Txt", "n");
    EXPECT_TRUE(exists(d / "Data/Sub/New.Txt"));
    EXPECT_EQ(paths.resolve(d / "DATA/SUB/NEW.TXT"), d / "Data/Sub/New.Txt");
    Util::recursive_mkdir(paths, d / "DATA/SUB/deeper/still", 0777);
    EXPECT_TRUE(Util::is_directory(paths, d / "Data/Sub/deeper/still"));
    EXPECT_EQ(paths.resolve(d / "data/sub/DEEPER/STILL"), d / "Data/Sub/deeper/still");
    Case_ins::unix_unlink(paths, d / "Data/Sub/New.Txt");
    EXPECT_EQ(paths.resolve(d / "data/sub/new.txt"), d / "Data/Sub/new.txt");
    int fd = Case_ins::unix_openfile(paths, d / "Data\\Sub\\made.TXT", O_CREAT | O_WRONLY, 0666);
    ::close(fd);
    EXPECT_EQ(paths.resolve(d / "data/sub/MADE.txt"), d / "Data/Sub/made.TXT");
    paths.forget();
    EXPECT_EQ(paths.resolve(d / "data/sub/HIDDEN.TXT"), d / "Data/Sub/Hidden.txt");
}

// The folder index against a model (each lower-cased form with its sorted
// spellings) through many creations and removals, enough for long probe runs
// and for forms that vanish from the middle of them.
// The in-memory files belong to the resolver's run: a new resolver has none,
// and forget() (after a shell command) drops the listings but keeps them.
TEST_F(CaseIns, in_memory_files_live_as_long_as_their_resolver) {
    paths.inlined_files()["mod/x.tpa"] = "text";
    paths.forget();
    EXPECT_EQ(paths.inlined_files(),
              (std::unordered_map<std::string, std::string>{{"mod/x.tpa", "text"}}));
    EXPECT_TRUE(Case_ins::resolver().inlined_files().empty());
}

TEST_F(CaseIns, the_index_answers_as_a_sorted_list_of_spellings_per_form) {
    const std::string dir = d / "Many";
    ::mkdir(dir.c_str(), 0777);
    std::map<std::string, std::set<std::string>> model;
    auto spelling = [](unsigned k) {
        // Forms a0 .. a399 and Latin-1 ones, each in a few letter cases.
        std::string s = (k % 3 == 0 ? "A" : "a") + std::to_string(k % 400) +
                        (k % 5 == 0 ? "\xC9" : "\xE9") + (k % 7 < 3 ? "X" : "x");
        return s;
    };
    auto lower = [](std::string s) {
        for (char& c : s) {
            c = Util::lower_char(c);
        }
        return s;
    };
    for (unsigned k = 0; k < 1200; k += 2) {
        put(dir + "/" + spelling(k), "");
        model[lower(spelling(k))].insert(spelling(k));
    }
    auto check = [&](unsigned k) {
        const std::string asked = spelling(k);
        auto it = model.find(lower(asked));
        std::string expected = asked;
        if (it != model.end() && it->second.count(asked) == 0) {
            expected = *it->second.begin();
        }
        EXPECT_EQ(paths.resolve(dir + "/" + asked), dir + "/" + expected) << asked;
    };
    check(0);  // lists the folder
    unsigned seed = 7;
    for (int step = 0; step < 6000; ++step) {
        seed = seed * 1103515245 + 12345;
        unsigned k = (seed >> 8) % 2400;
        const std::string name = spelling(k);
        if ((seed >> 4) % 2 == 0) {
            paths.note_created(dir + "/" + name);
            model[lower(name)].insert(name);
        } else {
            paths.note_removed(dir + "/" + name);
            auto it = model.find(lower(name));
            if (it != model.end()) {
                it->second.erase(name);
                if (it->second.empty()) {
                    model.erase(it);
                }
            }
        }
        check(k);
        check((seed >> 12) % 2400);
    }
    for (unsigned k = 0; k < 2400; ++k) {
        check(k);
    }
}

TEST_F(CaseIns, a_write_in_other_letter_case_goes_to_the_existing_file) {
    Util::write_file(paths, nullptr, d / "DATA/SUB/x.BIF", "new");
    EXPECT_EQ(get(d / "Data/Sub/X.bif"), "new");
    std::vector<std::string> names = Util::list_of_files_in_directory(paths, d / "Data/Sub");
    EXPECT_EQ(names.size(), 3u);  // ".", "..", X.bif
}

TEST_F(CaseIns, system_calls_take_backslashes_and_report_failures) {
    Case_ins::file_ptr f = Case_ins::perv_open_in_bin(d / "Data\\Sub\\X.bif");
    char buf[4] = {};
    EXPECT_EQ(std::fread(buf, 1, 3, f.get()), 3u);
    EXPECT_STREQ(buf, "bif");
    EXPECT_TRUE(S_ISDIR(Case_ins::unix_stat(d / "Data\\Sub").st_mode));
    try {
        Case_ins::unix_stat(d / "Data\\missing");
        ADD_FAILURE() << "stat of a missing file";
    } catch (const Util::Sys_error& e) {
        EXPECT_EQ(e.printable(),
                  "Sys_error(\"" + d / "Data/missing" + ": No such file or directory\")");
    }
    // The calls pass letter case through unchanged.
    EXPECT_THROW(Case_ins::perv_open_in(d / "data/sub/x.bif"), Util::Sys_error);
    Case_ins::file_ptr out =
        Case_ins::perv_open_out_gen(paths, O_WRONLY | O_CREAT | O_TRUNC, 0644, d / "Data\\gen.txt");
    std::fputs("g", out.get());
    out.reset();
    EXPECT_EQ(get(d / "Data/gen.txt"), "g");
    EXPECT_NE(Case_ins::unix_opendir(d / "Data\\Sub"), nullptr);
}

}  // namespace
