// ADD_STORE_ITEM, ADD_MAP_NOTE and PATCH_GAM on files written by the fixture
// writer, each beside the file the patch must make of it.
#include "tp2/patch/patch_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/game_with.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "support/capture.h"
#include "support/fresh_run.h"
#include "support/pyfix.h"
#include "tp2/patch/engine.h"
#include "tp2/patch/eval.h"
#include "tp2/patch/patch_fixture.h"

namespace {

using namespace Tp;
namespace fs = std::filesystem;

// Makes the literal from decimal text, as a number written in a patch would be.
tp_pe n(long long v) {
    return pe_literal(std::to_string(v));
}

const Pyfix::folder& fixtures() {
    return Pyfix::of("tp2/patch/store_fixtures.py");
}
std::string fixture(const std::string& name) {
    return fixtures().read(name);
}

// Binary mode keeps each byte as stored. A file that cannot be opened reads as an empty string, so
// a missing file shows up as a mismatch rather than an exception.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write_bytes(const fs::path& p, const std::string& bytes) {
    // Replaces any earlier contents. The temporary stream is closed at the end of the statement,
    // so the bytes are on disk before the next step reads them.
    std::ofstream(p, std::ios::binary) << bytes;
}

class Store : public Support::patch_fixture {
protected:
    Store() : patch_fixture("f") {}
    void SetUp() override {
        patch_fixture::SetUp();
        with_old_text();
    }
};

// ADD_STORE_ITEM item charges 1 2 3 ~identified~ 7, at the position given.
Pat::ADD_STORE_ITEM add_item(const std::string& item, std::optional<store_position> where,
                             bool plus = false) {
    // The first field is the reverse of plus: true adds an item only if the store lacks it, false
    // rewrites an entry that is already there. The last field, left empty, means a limited supply.
    return Pat::ADD_STORE_ITEM{!plus,        item, std::move(where), n(1), n(2), n(3),
                               "identified", n(7), std::nullopt};
}
store_position after(const std::string& text) {
    return {text, store_kind::after};
}
store_position before(const std::string& text) {
    return {text, store_kind::before};
}

TEST_F(Store, places_the_new_item_where_the_position_says) {
    struct store_case {
        const char* what;
        Pat::ADD_STORE_ITEM patch;
        const char* input;
        const char* expected;
        std::string printed;
    };
    // The item name is printed in upper case with its extension, however the patch spells it.
    const std::string patching = "Patching MISC01.ITM into store...\n";
    Pat::ADD_STORE_ITEM unlimited = add_item("misc01", std::nullopt);
    // Not evaluated: it would fail.
    unlimited.stock = pe_literal("no_such_value");
    // Mixed case on purpose, as the word is recognised in any case.
    unlimited.extra = "Unlimited";
    // The shop sells POTN08, sw1h05, SW1H01 and RING06 in that order. Going after SW1H01 or before
    // RING06 is thus the same place, which is why several cases share before_ring.sto. Names in a
    // position match as prefixes without regard to case, so SW1h stops at sw1h05, the first entry
    // that fits. Without a match the item goes to the front and a message is printed. An item
    // already on sale leaves the store unchanged, whatever the position; the plus form rewrites
    // its entry silently, and the last one if there are two.
    const std::vector<store_case> cases = {
        {"no position", add_item("misc01", std::nullopt), "shop.sto", "first.sto", patching},
        {"last", add_item("MISC01", store_position{"", store_kind::last}), "shop.sto", "last.sto",
         patching},
        {"after a prefix in another case", add_item("misc01", after("SW1h")), "shop.sto",
         "after_sw1h.sto", patching},
        {"before", add_item("misc01", before("ring06")), "shop.sto", "before_ring.sto", patching},
        {"after the second name", add_item("misc01", after("nothere sw1h01")), "shop.sto",
         "before_ring.sto", patching},
        {"after a substituted name", add_item("%it%", after("%where%")), "shop.sto",
         "before_ring.sto", patching},
        {"two blanks make an empty name that matches any entry",
         add_item("misc01", after("nothere  sw1h01")), "shop.sto", "after_potn.sto", patching},
        {"no name matches", add_item("misc01", after("nothere")), "shop.sto", "first.sto",
         patching + "Not found space for MISC01 after nothere.\n"},
        // xx and yy match nothing; the empty name between them matches the
        // first entry, so the item goes in front of it.
        {"before an empty name", add_item("misc01", before("xx  yy")), "shop.sto", "first.sto",
         patching},
        {"unlimited supply", unlimited, "shop.sto", "unlimited.sto", patching},
        {"already on sale", add_item("sw1h01", after("ring06")), "shop.sto", "shop.sto",
         "SW1H01.ITM is already in the store.  Skipping...\n"},
        {"plus rewrites in place", add_item("sw1h01", std::nullopt, true), "shop.sto", "plus.sto",
         ""},
        {"plus rewrites the last of two", add_item("sw1h01", std::nullopt, true), "dup.sto",
         "dup_plus.sto", ""},
    };
    // Used by the case with substituted names: both the item and the position text have their
    // variables replaced before the search.
    vars_.set_string("it", "misc01");
    vars_.set_string("where", "SW1H01");
    for (const store_case& c : cases) {
        EXPECT_EQ(run(fixture(c.input), c.patch), fixture(c.expected) + "|" + c.printed) << c.what;
    }
}

// With no position the new entry comes first among the items, which start at 176 in this store.
// The 8 name bytes fill their field without a closing NUL, two zero bytes follow, and then the 1
// given as the first charge. The explicit length of 11 keeps the NULs in the expected text.
TEST_F(Store, a_long_name_is_its_first_8_bytes) {
    const std::string once = apply(fixture("shop.sto"), add_item("longname9", std::nullopt));
    EXPECT_EQ(once.substr(176, 11), std::string("LONGNAME\0\0\1", 11));
    // Differs from the item on sale only in its ninth character, so once cut it counts as the same
    // item; the message still shows the full name.
    EXPECT_EQ(run(once, add_item("longname0", std::nullopt)),
              once + "|LONGNAME0.ITM is already in the store.  Skipping...\n");
}

TEST_F(Store, words_map_to_numbers_with_warnings) {
    struct word_case {
        // The two mappings share one signature, which lets a single table drive both.
        int (*map)(const std::string&);
        const char* word;
        int value;
        std::string printed;
    };
    // Words are matched without regard to case. The joined flags are the sums of their parts:
    // identified 1 and stolen 4 make 5. An unknown word is no failure but gives 0 with a warning,
    // and the British spelling grey counts as unknown.
    const std::vector<word_case> cases = {
        {store_item_flags, "none", 0, ""},
        {store_item_flags, "Identified", 1, ""},
        {store_item_flags, "UNSTEALABLE", 2, ""},
        {store_item_flags, "identified&unstealable", 3, ""},
        {store_item_flags, "stolen", 4, ""},
        {store_item_flags, "identified&stolen", 5, ""},
        {store_item_flags, "magical", 0,
         "WARNING: ADD_STORE_ITEM: Unknown flag MAGICAL.  Defaulting to 0 for flags.\n"},
        {map_note_colour, "gray", 0, ""},
        {map_note_colour, "violet", 1, ""},
        {map_note_colour, "green", 2, ""},
        {map_note_colour, "Orange", 3, ""},
        {map_note_colour, "red", 4, ""},
        {map_note_colour, "blue", 5, ""},
        {map_note_colour, "darkblue", 6, ""},
        {map_note_colour, "lightgray", 7, ""},
        {map_note_colour, "grey", 0,
         "WARNING: ADD_MAP_NOTE: Unknown flag GREY.  Defaulting to GRAY for flags.\n"},
    };
    for (const word_case& c : cases) {
        // A fresh capture for each word, so that a warning is charged to the word that caused it.
        Capture::screen screen;
        EXPECT_EQ(c.map(c.word), c.value) << c.word;
        EXPECT_EQ(screen.text(), c.printed) << c.word;
    }
    Capture::screen screen;
    EXPECT_EQ(store_supply(std::nullopt), 0);
    EXPECT_EQ(store_supply("limited"), 0);
    EXPECT_EQ(store_supply("unLimited"), 1);
    // Checked before the unknown word is tried, to show that the accepted values, and a missing
    // one, print nothing.
    EXPECT_EQ(screen.text(), "");
    EXPECT_EQ(store_supply("endless"), 0);
    EXPECT_EQ(screen.text(),
              "WARNING: ADD_STORE_ITEM: Unknown value ENDLESS. Defaulting to 0 (limited) for "
              "supply.\n");
}

TEST_F(Store, debugging_shows_the_cut_and_the_entries_tried) {
    const Util::flags traced{.debug_vexil = true};
    // The game keeps a pointer to the flags, so traced has to stay alive while the patch runs.
    game_.flags = &traced;
    // Items for sale at 176 (behind one 20-byte drink), bought types 112 bytes later.
    EXPECT_EQ(run(fixture("shop.sto"), add_item("misc01", after("sw1h"))),
              fixture("after_sw1h.sto") +
                  "|Trying to String.sub buff 176 112\nDone String.sub\n"
                  "Patching MISC01.ITM into store...\nItem 0 is \"POTN08\"\n"
                  "Item 1 is \"sw1h05\"\n");
}

// Each damaged store must end in the index error instead of a partly patched result.
TEST_F(Store, bad_stores_fail_with_the_index_error) {
    const std::string oob = "!Invalid_argument(\"index out of bounds\")|";
    const std::string shop = fixture("shop.sto");
    // Returns a changed copy, so one case's damage does not carry over to the next. The unsigned
    // 32-bit argument type lets the values with the top bit set be written as they are.
    auto with_u32 = [&](long long at, std::uint32_t v) {
        std::string s = shop;
        Util::write_int(s, at, v);
        return s;
    };
    // The field at 56 holds the number of items for sale and the one at 52 their offset.
    // 0x80000000 is the lowest signed 32-bit number, hence the negative offset. An entry takes 28
    // bytes, so the last case ends at 176 + 84 = 260 and keeps three of the four entries the
    // header announces.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"count past the end", with_u32(56, 1000)},
        {"count of 2^32 - 1", with_u32(56, 0xFFFFFFFF)},
        {"offset past the end", with_u32(52, 5000)},
        {"negative offset", with_u32(52, 0x80000000)},
        {"header cut before the cures", shop.substr(0, 114)},
        {"entries cut", shop.substr(0, 176 + 28 * 3)},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_EQ(run(bytes, add_item("misc01", std::nullopt)), oob) << what;
    }
    // Cut at every length: a failure or a result, never a read past the end.
    for (std::size_t len = 0; len < shop.size(); ++len) {
        // Either outcome is accepted, so nothing is compared; an exception of another type is not
        // caught here and fails the test.
        try {
            Capture::screen quiet;
            apply(shop.substr(0, len), add_item("misc01", after("sw1h")));
        } catch (const Util::Error&) {
        }
    }
}

// Sets one note at 7, 8; red becomes colour 4 through map_note_colour. The tests share it so that
// the same text is added again and again.
Pat::ADD_MAP_NOTE red_note() {
    return Pat::ADD_MAP_NOTE{n(7), n(8), Dlg::Local_string{{"A new note", "", "A new note", ""}},
                             "red"};
}

TEST_F(Store, map_notes_are_appended_behind_the_area) {
    // Both area versions are tried with notes already present and with none.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"v10.are", "v10_noted.are"},
        {"v10_none.are", "v10_none_noted.are"},
        {"v91.are", "v91_noted.are"},
        {"v91_none.are", "v91_none_noted.are"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(run(fixture(input), red_note()), fixture(expected) + "|") << input;
    }
    // The text is one new string, given number 1 the first time.
    EXPECT_EQ(strings_.strings_to_add.size(), 1u);
}

TEST_F(Store, map_notes_need_a_known_version_and_a_whole_header) {
    EXPECT_EQ(run(fixture("v20.are"), red_note()),
              "!Failure(\"ADD_MAP_NOTE: Unknown area version AREAV2.0\")|");
    // Resolved before the version was looked at.
    EXPECT_EQ(strings_.strings_to_add.size(), 1u);
    // Shorter than a full signature, which is 8 characters as in AREAV2.0, so the message shows
    // just the 4 that are there.
    EXPECT_EQ(run("AREA", red_note()), "!Failure(\"ADD_MAP_NOTE: Unknown area version AREA\")|");
    // Both cuts keep the signature, so the version is accepted and the failure comes from a header
    // field beyond the end.
    EXPECT_EQ(run(fixture("v10.are").substr(0, 200), red_note()),
              "!Invalid_argument(\"index out of bounds\")|");
    EXPECT_EQ(run(fixture("v91.are").substr(0, 215), red_note()),
              "!Invalid_argument(\"index out of bounds\")|");
}

// A copy of the fixture game folder, made the current folder for the test.
class Gam : public Store {
protected:
    void SetUp() override {
        Store::SetUp();
        std::string templ = (fs::temp_directory_path() / "quenk-gam-XXXXXX").string();
        // mkdtemp writes the chosen name into the buffer it is given, so templ must be a writable
        // string and is copied to dir_ only afterwards.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        fs::copy(fs::path(fixtures().path()) / "gamefix", dir_, fs::copy_options::recursive);
        // Remembered before the change, since TearDown has to return there. From here on the tests
        // name save, mpsave and override relative to the copy.
        old_ = fs::current_path();
        fs::current_path(dir_);
        // Drops what the resolver remembers of the folders, which would not fit the new current
        // folder.
        paths_.forget();
        game_.override_dirs = {"override"};
        creature_ = fixture("creature.cre");
    }
    void TearDown() override {
        // Leaves the copy before deleting it, so the process is never left in a removed folder.
        fs::current_path(old_);
        paths_.forget();
        std::error_code ec;
        // The overload with an error code does not throw, so a failed clean-up cannot cut TearDown
        // short.
        fs::remove_all(dir_, ec);
        Store::TearDown();
    }
    // A change to the folder made behind the program's back.
    void changed() { paths_.forget(); }
    std::string patch_gam() {
        // The contents being patched are the creature itself. They come back unchanged; the effect
        // is in the game files on disk.
        return run(creature_, Pat::PATCH_GAM{"bob", "AR0700", n(123), n(456)});
    }
    // The lines for the saves, in the order of the folders' listings.
    std::string save_lines() {
        std::string out;
        for (const char* folder : save_folders) {
            // Takes the order from the program's own listing, because the order in which a file
            // system lists a folder is not fixed. Plain files such as save/readme.txt get no line.
            for (const std::string& e : Util::list_of_files_in_directory(paths_, folder)) {
                const std::string d = std::string(folder) + "/" + e;
                if (e != "." && e != ".." && fs::is_directory(d)) {
                    out += "Patching baldur.gam in directory " + d + "\n";
                }
            }
        }
        return out;
    }
    fs::path dir_, old_;
    std::string creature_;
};

const std::string start_line = "Patching starting baldur.gam (for new games)...\n";

TEST_F(Gam, enters_the_creature_into_every_save_and_the_starting_game) {
    // Worked out before the patch runs, from the folders as the patch will find them.
    const std::string lines = save_lines();
    EXPECT_EQ(patch_gam(), creature_ + "|" + lines + start_line);
    const std::string save = fixture("expected/save.gam");
    EXPECT_EQ(read_file("save/000000000-Quick-Save/baldur.gam"), save);
    // The file in upper case is found too and written back under its own name; the next check
    // makes sure that no second file in lower case appears beside it.
    EXPECT_EQ(read_file("save/000000001-Auto-Save/BALDUR.GAM"), save);
    EXPECT_FALSE(fs::exists("save/000000001-Auto-Save/baldur.gam"));
    EXPECT_EQ(read_file("save/readme.txt"), "not a save");
    EXPECT_EQ(read_file("mpsave/000000002-MP/baldur.gam"), fixture("expected/save2.gam"));
    EXPECT_EQ(read_file("override/baldur.gam"), fixture("expected/start.gam"));
    struct stat sb {};
    // Asserted, so that the mode is not judged from the zeroed structure when the file is missing.
    // The owner must be able to write to the file and others must not.
    ASSERT_EQ(::stat("override/baldur.gam", &sb), 0);
    EXPECT_TRUE(sb.st_mode & S_IWUSR);
    EXPECT_FALSE(sb.st_mode & S_IWOTH);
}

// Missing save folders are no failure: they add no lines, and the starting game is patched all the
// same.
TEST_F(Gam, without_save_folders_only_the_starting_game_changes) {
    fs::remove_all("save");
    fs::remove_all("mpsave");
    changed();
    EXPECT_EQ(patch_gam(), creature_ + "|" + start_line);
    EXPECT_EQ(read_file("override/baldur.gam"), fixture("expected/start.gam"));
}

TEST_F(Gam, a_bad_save_stops_the_patch_and_stays_as_it_was) {
    fs::remove_all("save");
    fs::remove_all("mpsave");
    fs::create_directories("save/broken");
    const std::string start = read_file("override/baldur.gam");
    // The unpatched save serves as the base for the damaged ones, so each case differs from a good
    // file in one respect.
    const std::string save = fixture("gamefix/save/000000000-Quick-Save/baldur.gam");
    auto with_u32 = [&](long long at, std::uint32_t v) {
        std::string s = save;
        Util::write_int(s, at, v);
        return s;
    };
    // Printed before the file is examined, so it comes with every failure. No line for the
    // starting game may follow it.
    const std::string patching = "Patching baldur.gam in directory save/broken\n";
    const std::string oob = "!Invalid_argument(\"index out of bounds\")|" + patching;
    // The first two fail on the signature, even the one too short to hold a whole signature. The
    // others keep it and fail later, where a count or an offset leads out of the file or back into
    // the records.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {fixture("v20.gam"), "!Failure(\"not a valid GAME V1.1 file (wrong sig)\")|" + patching},
        {"GAMEV1", "!Failure(\"not a valid GAME V1.1 file (wrong sig)\")|" + patching},
        {save.substr(0, 60), oob},
        {with_u32(52, 1000), oob},
        {with_u32(52, 0xFFFFFFFF), oob},
        {with_u32(56, 100), oob},  // globals in front of the end of the records
        {with_u32(56, 100000), oob},
    };
    for (const auto& [bytes, expected] : cases) {
        write_bytes("save/broken/baldur.gam", bytes);
        // The file was rewritten directly on disk, so the resolver must forget what it knew before
        // the patch runs again.
        changed();
        EXPECT_EQ(patch_gam(), expected);
        EXPECT_EQ(read_file("save/broken/baldur.gam"), bytes);
    }
    // Compared before the loop below, where a cut that still passes lets the patch go on to the
    // starting game and change it.
    EXPECT_EQ(read_file("override/baldur.gam"), start);
    // Cut at every length: a failure leaves the save as it was.
    for (std::size_t len = 0; len < save.size(); ++len) {
        const std::string cut = save.substr(0, len);
        write_bytes("save/broken/baldur.gam", cut);
        changed();
        const std::string r = patch_gam();
        // Only failures are checked: a cut that leaves enough of the file may be patched, and then
        // the save rightly differs.
        if (r[0] == '!') {
            EXPECT_EQ(read_file("save/broken/baldur.gam"), cut) << len;
        }
    }
}

// The two good saves stay in place beside the empty folder, and the listing order decides which of
// them are patched first. The checks therefore look for parts of the output instead of comparing
// all of it.
TEST_F(Gam, a_save_folder_without_a_game_fails_the_load) {
    fs::remove_all("mpsave");
    fs::create_directories("save/empty");
    changed();
    const std::string r = patch_gam();
    // Finding the text at position 0 makes this a test of the beginning; the rest of the message
    // is left open.
    EXPECT_EQ(r.rfind("!Sys_error", 0), 0u) << r;
    EXPECT_NE(r.find("ERROR: error loading [save/empty/baldur.gam]\n"), std::string::npos) << r;
    EXPECT_EQ(r.find(start_line), std::string::npos) << r;
}

TEST_F(Gam, the_starting_game_must_be_a_v11_game) {
    fs::remove_all("save");
    fs::remove_all("mpsave");
    write_bytes("override/baldur.gam", fixture("v20.gam"));
    changed();
    // The line is printed before the signature is checked, so it appears although the file is then
    // refused and left as it was.
    EXPECT_EQ(patch_gam(), "!Failure(\"not a valid GAME V1.1 file (wrong sig)\")|" + start_line);
    EXPECT_EQ(read_file("override/baldur.gam"), fixture("v20.gam"));
    std::string cut = fixture("gamefix/override/baldur.gam");
    // The signature stays valid; the number put at 32 lies far beyond the end of the file, so this
    // failure is the index error and not the one for a wrong signature.
    Util::write_int(cut, 32, 100000);
    write_bytes("override/baldur.gam", cut);
    changed();
    EXPECT_EQ(patch_gam(), "!Invalid_argument(\"index out of bounds\")|" + start_line);
}

}  // namespace
