/*
 * Checks how a game is loaded and how its resources are found, decoded and cached, then how new
 * strings enter the dialog tables. LoadTest loads a fixture game from inside its own folder before
 * each of its tests and closes its archives afterwards, so tests may change game_ freely. The
 * plain LoadGame and TextIndex tests need no fixture game: they build small folders or an index of
 * their own. Much of the checking is on captured output, since some lookups must report and others
 * must stay silent.
 */
#include "resources/load.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "resources/resource_test_util.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"

namespace {

using testing_util::capture;
using testing_util::in_folder;
using testing_util::scratch;

const std::string& game_dir() {
    return Pyfix::of("resources/load_fixtures.py").path();
}

// The fixture game, loaded from inside its folder.
class LoadTest : public Support::fresh_run {
protected:
    LoadTest() : here_(game_dir()) {}
    void SetUp() override {
        // The base class sets up first and, in TearDown, cleans up last, so the game lives
        // entirely within the fresh run.
        Support::fresh_run::SetUp();
        // Keeps the messages of loading away from the test's own capture, and ends with this
        // function.
        capture c;
        game_ = Load::load_game(here_.paths, {.game_paths = Load::registry_game_paths()});
    }
    void TearDown() override {
        // Archives are closed before the cached copies they may be reading from are deleted.
        Load::close_biffs(game_);
        Load::delete_cbf_cache_files(game_);
        Support::fresh_run::TearDown();
    }
    // Declared before game_, so it is built first and destroyed last: the folder and its path
    // resolver outlast the game loaded through them.
    in_folder here_;
    Load::game game_;
};

TEST_F(LoadTest, override_copies_come_first_unless_overrides_are_not_allowed) {
    capture c;
    Load::resource r = Load::load_resource("test", game_, true, "SW1H01", "ITM");
    EXPECT_EQ(r.contents, "ITM V1  loose");
    EXPECT_EQ(r.path, "./override/SW1H01.ITM");
    // With overrides not allowed, the same resource comes from the archive named in the KEY.
    r = Load::load_resource("test", game_, false, "sw1h01", "itm");
    EXPECT_EQ(r.contents.substr(0, 8), "ITM V1  ");
    EXPECT_EQ(r.contents.size(), 112u);
    EXPECT_EQ(r.path, "./DATA/ITEMS.BIF");
    // A name that is a path is read from there even when the KEY lists it.
    r = Load::load_resource("test", game_, true, "./override/sw1h01", "itm");
    EXPECT_EQ(r.path, "./override/sw1h01.itm");
}

TEST_F(LoadTest, missing_resources_the_ok_missing_list_and_quiet_loads) {
    {
        capture c;
        EXPECT_THROW(Load::load_resource("me", game_, true, "NOPE", "ITM"), Util::Failure);
        EXPECT_EQ(c.screen(),
                  "\nERROR locating resource for 'me'\nResource [NOPE.ITM] not found in KEY "
                  "file:\n\t[./chitin.key]\n");
    }
    {
        // Each block has its own capture, so the first report cannot hide output from the quiet
        // load.
        capture c;
        try {
            Load::load_resource("me", game_, true, "NOPE", "ITM", Load::if_absent::quiet);
            FAIL();
        } catch (const Util::Failure& e) {
            EXPECT_EQ(e.text(), "resource [NOPE.ITM] not found for 'me'");
        }
        EXPECT_EQ(c.screen(), "");
        // The quiet lookup leaves the next one reporting.
        EXPECT_THROW(Load::load_resource("me", game_, true, "NOPE", "ITM"), Util::Failure);
        EXPECT_NE(c.screen(), "");
    }
    capture c;
    // The list is matched without regard to case. A listed resource that is missing gives empty
    // contents and a placeholder path instead of a failure, and nothing is printed.
    game_.ok_missing_list.push_back("nope.itm");
    Load::resource r = Load::load_resource("me", game_, true, "NOPE", "ITM");
    EXPECT_EQ(r.contents, "");
    EXPECT_EQ(r.path, "(resource not found)");
    EXPECT_EQ(c.screen(), "");
    // Not in the KEY: the current folder.
    EXPECT_EQ(Load::load_resource("me", game_, true, "loose", "dlg").contents,
              "in the current folder");
}

TEST_F(LoadTest, only_ids_and_2da_contents_are_decoded) {
    capture c;
    EXPECT_EQ(Load::load_resource("t", game_, true, "enc", "ids").contents,
              "IDS V1.0\r\n7 SEVEN\r\n");
    // The leading 0xFF bytes come back untouched for a script, while the IDS file of the same name
    // is returned as plain text.
    EXPECT_EQ(Load::load_resource("t", game_, true, "enc", "bcs").contents, "\xff\xffSC\n");
    EXPECT_EQ(Load::load_resource("t", game_, true, "GENDER", "IDS").contents,
              "IDS V1.0\r\n0 NONE\r\n1 ANYONE\r\n");
}

TEST_F(LoadTest, existence_in_the_game) {
    capture c;
    EXPECT_TRUE(Load::file_exists_in_game(game_, "AR0100.ARE"));
    EXPECT_TRUE(Load::file_exists_in_game(game_, "enc.ids"));
    EXPECT_FALSE(Load::file_exists_in_game(game_, "EMPTY.ITM"));
    // A load of a listed name would succeed with empty contents, so existence must not go by this
    // list. The question also leaves the list as it was.
    game_.ok_missing_list.push_back("GONE.ITM");
    EXPECT_FALSE(Load::file_exists_in_game(game_, "gone.itm"));
    EXPECT_EQ(game_.ok_missing_list.size(), 1u);
    EXPECT_EQ(c.screen(), "");
}

TEST_F(LoadTest, archives_are_opened_once_and_cbf_caches_removed_at_the_end) {
    capture c;
    Load::load_resource("t", game_, true, "CBFITEM", "ITM");
    Load::load_resource("t", game_, true, "CBFITEM", "ITM");
    ASSERT_EQ(game_.cbf_cache_files.size(), 1u);
    // Copied out, as the path is still needed after the cache files have been deleted.
    std::string cache = game_.cbf_cache_files[0];
    EXPECT_EQ(cache, "./cache/data/EXTRA.BIF");
    EXPECT_TRUE(testing_util::exists(cache));
    EXPECT_EQ(game_.loaded_biffs.size(), 1u);
    // TearDown makes these two calls again on the same game, so both must accept being repeated.
    Load::close_biffs(game_);
    Load::delete_cbf_cache_files(game_);
    EXPECT_FALSE(testing_util::exists(cache));
}

TEST_F(LoadTest, appended_strings_take_the_next_numbers_in_both_tables) {
    game_.dialog.assign(100, Tlk::blank_entry);
    game_.dialogf = Tlk::table(100, Tlk::blank_entry);
    // The tables hold 100 entries, so the queue takes 100, 101 and 102. The third string repeats
    // the first and still gets its own number.
    std::vector<Tlk::lse> queue = {
        {"one", "", "une", "F1"}, {"two", "S2", "deux", ""}, {"one", "", "une", "F1"}};
    capture c;
    Load::append_strings(game_, queue);
    EXPECT_TRUE(queue.empty());
    // Three texts of three letters make 9; the texts for the second table are not counted.
    EXPECT_EQ(c.log(), "9 characters, 3 entries added to DIALOG.TLK\n");
    ASSERT_EQ(game_.dialog.size(), 103u);
    ASSERT_EQ(game_.dialogf->size(), 103u);
    EXPECT_EQ(game_.dialog[101].text, "two");
    EXPECT_EQ(game_.dialog[101].sound, "S2");
    EXPECT_EQ((*game_.dialogf)[100].sound, "F1");
    EXPECT_TRUE(game_.dialog_mod && game_.dialogf_mod);
    // The search table sees the new strings, newest first.
    EXPECT_EQ(Tlk::find_string_fast({"one", "", "une", "F1"}, game_.dialog, &*game_.dialogf,
                                    game_.dialog_search),
              102);
}

TEST(LoadGame, find_file_in_path_prefers_whole_names_in_sorted_order) {
    scratch s;
    Case_ins::resolver paths;
    s.write("dialogf.tlk.old", "");
    s.write("DialogF.tlk", "");
    s.write("Dialogf.tlk", "");
    // A whole name matching without regard to case beats one that merely contains it. Of the two
    // whole matches, DialogF.tlk sorts first because capital F comes before small f.
    EXPECT_EQ(Load::find_file_in_path(paths, s.dir(), "dialogf.tlk"), s.dir() + "/DialogF.tlk");
    // The name also works as a pattern, used here because no file has this whole name.
    EXPECT_EQ(Load::find_file_in_path(paths, s.dir(), "^dialogf.tlk.o"),
              s.dir() + "/dialogf.tlk.old");
    // Without a match, or without the folder, the plain joined path comes back and nothing fails.
    EXPECT_EQ(Load::find_file_in_path(paths, s.dir(), "none"), s.dir() + "/none");
    EXPECT_EQ(Load::find_file_in_path(paths, s.dir() + "/missing", "x"), s.dir() + "/missing/x");
}

TEST(LoadGame, the_first_game_folder_holding_a_key_wins) {
    scratch a;
    scratch b;
    const Load::where w{.game_paths = {a.dir(), b.dir()}};
    // The smallest KEY and TLK that load: 8 + 16 = 24 bytes and 8 + 10 = 18 bytes, with all counts
    // zero.
    b.write("CHITIN.KEY", std::string("KEY V1  ") + std::string(16, '\0'));
    b.write("Dialog.Tlk", std::string("TLK V1  ") + std::string(10, '\0'));
    Case_ins::resolver paths;
    capture c;
    Load::game g = Load::load_game(paths, w);
    EXPECT_EQ(g.game_dir, b.dir());
    EXPECT_EQ(g.dialog_path, b.dir() + "/Dialog.Tlk");
    EXPECT_EQ(g.dialogf_path, "(none)");
    EXPECT_EQ(g.cd_paths.back(), b.dir() + "/CD6");
    EXPECT_EQ(g.override_dirs, std::vector<std::string>{b.dir() + "/override"});
    a.write("chitin.key", std::string("KEY V1  ") + std::string(16, '\0'));
    // Files made behind the program's back are seen once the indexes are dropped.
    paths.forget();
    // Now that the first folder has a key it is chosen, and the missing dialog.tlk is a failure,
    // not a reason to go on to the second folder.
    EXPECT_THROW(Load::load_game(paths, w), Util::Failure);  // a's dialog.tlk is missing
}

TEST(TextIndex, grows_and_returns_the_newest_binding_first) {
    Tlk::text_index idx;
    // 5000 bindings over 1000 texts, so each text is bound five times while the index grows.
    for (int i = 0; i < 5000; ++i) {
        idx.bind("text " + std::to_string(i % 1000), i);
    }
    std::vector<int> seen;
    idx.any_newest_first("text 7", [&](int r) {
        seen.push_back(r);
        // Returning false asks for the next older binding, so the visitor sees all five.
        return false;
    });
    EXPECT_EQ(seen, (std::vector<int>{4007, 3007, 2007, 1007, 7}));
    // The visitor would accept anything, so false shows that it was never called.
    EXPECT_FALSE(idx.any_newest_first("absent", [](int) { return true; }));
}

}  // namespace
