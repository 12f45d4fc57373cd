/*
 * Packs loose files into a new archive with save_biff and checks both results: the archive on disk
 * and the returned key, which has the new resources merged in. The key passed in is the starting
 * point, so saves can be chained by handing the returned key to the next call. Each test works
 * inside a scratch folder made the current one, so relative archive paths land there. Failing
 * saves must leave nothing in that folder but the inputs.
 */
#include <gtest/gtest.h>

#include "foundation/failure.h"
#include "resources/biff.h"
#include "resources/key.h"
#include "resources/resource_test_util.h"

using namespace testing_util;

namespace {

// The loose fixture files in the order the fixture writer made loose.bif from.
std::vector<std::string> loose_files(const std::string& folder) {
    std::vector<std::string> out;
    // The order decides the numbering. Files and tilesets are counted apart, and skipped inputs
    // take no number: x.zzz and the empty empty.bcs are not packed, so c.2da becomes file 2, after
    // a.itm and b.dlg.
    for (const char* n : {"a.itm", "b.dlg", "empty.bcs", "x.zzz", "t.tis", "h.tis", "c.2da"}) {
        out.push_back(folder + "/" + n);
    }
    return out;
}

Key::key game_key() {
    return Key::load_key("chitin.key", slurp(fixture("chitin.key")));
}

}  // namespace

TEST(Biff, save_biff_writes_the_canonical_archive_and_extends_the_key) {
    scratch s;
    in_folder here(s.dir());
    std::filesystem::create_directory("data");
    std::vector<std::string> files = loose_files(fixture("loose"));
    // The missing file goes between a.itm and b.dlg, yet the archive must still equal the fixture
    // byte for byte, so it may not leave a gap in the numbering.
    files.insert(files.begin() + 1, s.path("missing.itm"));
    capture c;
    Key::key k = Biff::save_biff(here.paths, nullptr, game_key(), "data/new.bif", files);

    EXPECT_EQ(slurp("data/new.bif"), slurp(fixture("loose.bif")));
    EXPECT_EQ(mode_of("data/new.bif"), default_mode());
    EXPECT_EQ(c.screen(),
              "ERROR: unknown resource extension [ZZZ]\n"
              "[data/new.bif] will contain 5 resources totalling 26099 bytes\n");
    std::string log = c.log();
    EXPECT_NE(log.find("WARNING: Not including [" + fixture("loose/x.zzz") +
                       "]: unknown resource type\n"),
              std::string::npos);
    EXPECT_NE(log.find("[data/new.bif] incorporating [" + fixture("loose/t.tis") + "]\n"),
              std::string::npos);
    // The log gives types in hex. DUP is not among the new files, so its double is already in the
    // loaded key; C, B and A are older copies replaced by the new ones.
    for (const char* dup : {"KEY: Duplicate: DUP.3ed\n", "KEY: Duplicate: C.3f4\n",
                            "KEY: Duplicate: B.3f3\n", "KEY: Duplicate: A.3ed\n"}) {
        EXPECT_NE(log.find(dup), std::string::npos) << dup;
    }

    ASSERT_EQ(k.biffs.size(), 4u);
    // The key stores the path with a backslash, although the caller used a slash.
    EXPECT_EQ(k.biffs[3].path, "data\\new.bif");
    EXPECT_EQ(k.biffs[3].length, static_cast<long long>(slurp(fixture("loose.bif")).size()));
    EXPECT_EQ(k.biffs[3].locations, 1);
    // Newest first, one entry per (name, type), then the new tilesets.
    std::vector<std::string> order;
    for (const Key::resource_entry& r : k.resources) {
        // Reads as name.type@archive:file/tileset. T.TIS@3:0/1 is tileset 1 of archive 3; tileset
        // 0 marks an ordinary file.
        order.push_back(r.name.str() + "." + Key::ext_of_key(r.res_type) + "@" +
                        std::to_string(r.bif_index) + ":" + std::to_string(r.file_index) + "/" +
                        std::to_string(r.tileset_index));
    }
    // New files stand in front in reverse packing order, while new tilesets go to the end in
    // packing order. The old T.TIS of archive 0 is kept beside the new one, unlike replaced files.
    // A type without a known extension is shown as a hex number.
    const std::vector<std::string> expected = {
        "C.2DA@3:2/0",     "B.DLG@3:1/0", "A.ITM@3:0/0",     "CB.DLG@2:1/0", "DUP.ITM@1:3/0",
        "ODD.0x4D2@1:0/0", "T.TIS@0:0/1", "EMPTY.BCS@0:2/0", "T.TIS@3:0/1",  "H.TIS@3:0/2",
    };
    EXPECT_EQ(order, expected);
    // The newer tileset wins lookups.
    EXPECT_EQ(Key::find_resource(k, "T", "TIS").bif_index, 3);

    // The KEY written and read back finds the new resources in the new archive.
    Key::save_key(here.paths, nullptr, k, "chitin.key");
    Key::key back = Key::load_key("chitin.key", slurp("chitin.key"));
    Key::bif_location loc = Key::bif_of_resource(back, "h", "tis");
    // Loading turns the stored data\new.bif into upper case with slashes.
    EXPECT_EQ(loc.path, "DATA/NEW.BIF");
    Biff::biff b = Biff::load_biff("data/new.bif");
    // The key counts tilesets from 1 and extract_tis from 0, hence the minus one. H.TIS has two
    // tiles, 10240 bytes.
    EXPECT_EQ(Biff::extract_tis(b, loc.tileset_index - 1).size(), 2u * 5120);
    EXPECT_EQ(Biff::extract_file(b, Key::find_resource(back, "B", "DLG").file_index),
              slurp(fixture("loose/b.dlg")));
}

TEST(Biff, save_biff_keeps_only_the_new_copy_of_a_duplicate) {
    scratch s;
    in_folder here(s.dir());
    s.write("in/a.itm", "first");
    capture c;
    Key::key k1 =
        Biff::save_biff(here.paths, nullptr, Key::null_key(), "one.bif", {s.path("in/a.itm")});
    s.write("in/a.itm", "second!");
    Key::key k2 = Biff::save_biff(here.paths, nullptr, k1, "two.bif", {s.path("in/a.itm")});
    ASSERT_EQ(k2.resources.size(), 1u);
    // one.bif is archive 0 in k1, so index 1 means the entry now points into two.bif.
    EXPECT_EQ(k2.resources[0].bif_index, 1);
    Biff::biff b = Biff::load_biff("two.bif");
    EXPECT_EQ(Biff::extract_file(b, 0), "second!");
}

TEST(Biff, save_biff_refuses_what_a_key_cannot_index_before_writing) {
    scratch s;
    in_folder here(s.dir());
    std::vector<std::string> many;
    // The <= makes one file too many: 0 to 16384 is 16385 files. The tilesets below go one over in
    // the same way.
    for (int i = 0; i <= Key::max_file_entries; ++i) {
        many.push_back(s.write("in/f" + std::to_string(i) + ".itm", "x"));
    }
    std::vector<std::string> tiles;
    for (int i = 0; i <= Key::max_tileset_entries; ++i) {
        tiles.push_back(s.write("in/t" + std::to_string(i) + ".tis", "x"));
    }
    Key::key full;
    full.biffs.resize(Key::max_biff_entries, {1, "DATA:X.BIF", 1});
    struct row {
        const Key::key* key;
        const std::vector<std::string>* files;
        const char* path;
        std::string message;
    };
    Key::key empty;
    // A copy of the name, so it does not depend on later changes to many. The rows hold pointers,
    // so the lists must stay unchanged until the loop is done.
    std::vector<std::string> one = {many[0]};
    const row rows[] = {
        {&empty, &many, "out.bif",
         "[out.bif] would hold 16385 files and 0 tilesets: a KEY indexes at most 16384 files and "
         "63 tilesets per BIFF"},
        {&empty, &tiles, "out.bif",
         "[out.bif] would hold 0 files and 64 tilesets: a KEY indexes at most 16384 files and 63 "
         "tilesets per BIFF"},
        {&full, &one, "out.bif",
         "cannot add [out.bif]: the KEY already holds 4096 BIFFs, the most it can index"},
        {&empty, &one, "../out.bif", "unsafe BIFF path [..\\out.bif] in new BIFF"},
        {&empty, &one, "/tmp/out.bif", "unsafe BIFF path [\\tmp\\out.bif] in new BIFF"},
    };
    capture c;
    for (const row& r : rows) {
        try {
            Biff::save_biff(here.paths, nullptr, *r.key, r.path, *r.files);
            ADD_FAILURE() << r.path;
        } catch (const Util::Failure& e) {
            EXPECT_EQ(e.text(), r.message);
        }
        // The folder of inputs is still the sole entry, so the refusal came without leaving a
        // file.
        EXPECT_EQ(s.listing(), "in ");
    }
    // Exactly at the limits the archive is written.
    many.pop_back();
    tiles.pop_back();
    std::vector<std::string> both = many;
    both.insert(both.end(), tiles.begin(), tiles.end());
    Key::key k = Biff::save_biff(here.paths, nullptr, empty, "out.bif", both);
    EXPECT_EQ(k.resources.size(), both.size());
    Key::key back = Key::load_key("k", Key::marshal_key(k));
    // The last file packed comes first, with index 16383. Tileset numbers start at 1, so the last
    // of 63 is 63. Going through marshal_key and load_key shows that both extremes survive being
    // packed into a locator.
    EXPECT_EQ(back.resources.front().file_index, Key::max_file_entries - 1);
    EXPECT_EQ(back.resources.back().tileset_index, Key::max_tileset_entries);
}

TEST(Biff, save_biff_leaves_no_archive_when_an_input_fails) {
    scratch s;
    in_folder here(s.dir());
    // Has the start of a tileset header but ends too early. The one-byte tilesets of the test
    // above, without that start, are accepted.
    s.write("in/t.tis", "TIS V1  short");
    capture c;
    EXPECT_THROW(
        Biff::save_biff(here.paths, nullptr, Key::null_key(), "out.bif", {s.path("in/t.tis")}),
        Util::Failure);
    EXPECT_EQ(s.listing(), "in ");
}
