/*
 * Checks how a KEY file is decoded, looked up, edited, listed and written back. Many tests start
 * from the fixture key, parsed afresh by game_key(), while others build a Key::key by hand or put
 * its bytes together field by field. Reading fills the lookup as well, but a key changed by hand
 * needs build_lookup before anything is searched in it. Extension numbers live in a table shared
 * by the whole program, so tests that add to it call Key::reset around their work.
 */
#include "resources/key.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "resources/resource_test_util.h"

using namespace testing_util;

namespace {

// Parses the fixture again on each call, so a test may change its copy freely. Loading also writes
// a log line, which is why some callers hold a capture first.
Key::key game_key() {
    return Key::load_key("chitin.key", slurp(fixture("chitin.key")));
}

// Joins the pieces the printer receives, so the expected text does not depend on how a listing
// splits its output into calls.
std::string collect(const std::function<void(const Key::printer&)>& f) {
    std::string out;
    f([&](const std::string& s) { out += s; });
    return out;
}

// Turns a Util::Error into its printable text, and success into a text no failure prints, so one
// comparison checks both that the call failed and why. Other exceptions pass through.
std::string failure_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const Util::Error& e) {
        return e.printable();
    }
    return "(no failure)";
}

}  // namespace

TEST(Key, type_table_maps_both_ways) {
    // Starts from the built-in table, whatever an earlier test added to it.
    Key::reset();
    EXPECT_EQ(Key::key_of_ext("bs"), 1017);
    EXPECT_EQ(Key::key_of_ext("BCS"), 1007);
    EXPECT_EQ(Key::key_of_ext("itm"), 1005);
    EXPECT_EQ(Key::ext_of_key(1003), "TIS");
    // A type number without an extension is shown in hex: 1234 is 4 * 256 + 13 * 16 + 2, so 0x4D2.
    EXPECT_EQ(Key::ext_of_key(1234), "0x4D2");
    Key::assoc("XYZ", 4242);
    EXPECT_EQ(Key::key_of_ext("xyz"), 4242);
    EXPECT_EQ(Key::ext_of_key(4242), "XYZ");
    // Drops the added pair, so the same lookup that gave 4242 now fails and reports the extension
    // upper-cased.
    Key::reset();
    capture c;
    EXPECT_THROW(Key::key_of_ext("xyz"), Util::Not_found);
    EXPECT_EQ(c.screen(), "ERROR: unknown resource extension [XYZ]\n");
}

TEST(Key, reads_an_independently_written_key) {
    capture c;
    Key::key k = game_key();
    EXPECT_EQ(c.log(), "[chitin.key] 3 BIFFs, 9 resources\n");
    ASSERT_EQ(k.biffs.size(), 3u);
    EXPECT_EQ(k.biffs[0].path, "DATA\\PLAIN.BIF");
    EXPECT_EQ(k.biffs[0].length, 15839);
    EXPECT_EQ(k.biffs[2].locations, 1);
    ASSERT_EQ(k.resources.size(), 9u);
    EXPECT_EQ(k.resources[2].name, "EMPTY");

    const Key::resource_entry& a = Key::find_resource(k, "a", "itm");
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.res_type, 1005);
    const Key::resource_entry& t = Key::find_resource(k, "T", "TIS");
    EXPECT_EQ(t.tileset_index, 1);
    EXPECT_EQ(t.file_index, 0);
    // Of two entries with the same name and type, the later one in the file wins.
    EXPECT_EQ(Key::find_resource(k, "DUP", "ITM").file_index, 3);
    // The hex form made for an unknown type also works as an extension in lookups, so such a
    // resource can still be named.
    EXPECT_EQ(Key::find_resource(k, "ODD", "0x4D2").bif_index, 1);
    EXPECT_THROW(Key::find_resource(k, "A", "DLG"), Util::Not_found);

    Key::bif_location loc = Key::bif_of_resource(k, "cb", "dlg");
    // The table holds this path with a backslash; the location gives it with a slash, ready for
    // opening the file.
    EXPECT_EQ(loc.path, "DATA/CBF.BIF");
    EXPECT_EQ(loc.file_index, 1);
}

TEST(Key, reader_follows_offsets_and_writer_gives_the_canonical_bytes) {
    std::string canonical = slurp(fixture("chitin.key"));
    Key::key a = game_key();
    // Both files hold the same entries in the same order but are laid out differently, so equal
    // results show that the reader goes by the offsets in the header and not by a fixed layout.
    Key::key b = Key::load_key("shuffled.key", slurp(fixture("shuffled.key")));
    ASSERT_EQ(a.biffs.size(), b.biffs.size());
    for (std::size_t j = 0; j < a.biffs.size(); ++j) {
        EXPECT_EQ(a.biffs[j].path, b.biffs[j].path);
        EXPECT_EQ(a.biffs[j].length, b.biffs[j].length);
    }
    ASSERT_EQ(a.resources.size(), b.resources.size());
    for (std::size_t i = 0; i < a.resources.size(); ++i) {
        EXPECT_EQ(a.resources[i].name, b.resources[i].name);
    }
    EXPECT_EQ(Key::marshal_key(a), canonical);
    EXPECT_EQ(Key::marshal_key(b), canonical);
}

TEST(Key, save_key_writes_the_file_with_default_permissions) {
    scratch s;
    capture c;
    Case_ins::resolver paths;
    Key::save_key(paths, nullptr, game_key(), s.path("chitin.key"));
    EXPECT_EQ(slurp(s.path("chitin.key")), slurp(fixture("chitin.key")));
    // Equal bytes are not enough: the saved file must also have the mode that any newly created
    // file gets here.
    EXPECT_EQ(mode_of(s.path("chitin.key")), default_mode());
    EXPECT_NE(c.log().find("KEY saved (3 biffs, 9 resources)\n"), std::string::npos);
}

TEST(Key, empty_key_reads_as_empty) {
    // The header is 8 bytes of signature, two 4-byte counts and two 4-byte offsets, 24 in all.
    // With both counts zero, both offsets point just past the header, which is the end of the
    // file.
    std::string bytes =
        "KEY V1  " + std::string(8, '\0') + Util::str_of_int(24) + Util::str_of_int(24);
    Key::key k = Key::load_key("empty.key", bytes);
    EXPECT_TRUE(k.biffs.empty());
    EXPECT_TRUE(k.resources.empty());
    EXPECT_EQ(Key::marshal_key(Key::null_key()), bytes);
}

TEST(Key, rejects_bad_and_truncated_files) {
    // One byte short of a signature: this is reported as a wrong signature too, not as an index
    // out of bounds.
    EXPECT_EQ(failure_text([] { Key::load_key("k", "KEY V1 "); }),
              "Failure(\"not a valid KEY file (wrong sig)\")");
    // Padded to the full 24 bytes, so the version is the one thing wrong with it.
    EXPECT_EQ(failure_text([] { Key::load_key("k", "KEY V2  " + std::string(16, '\0')); }),
              "Failure(\"not a valid KEY file (wrong sig)\")");
    // Counts that promise more entries than the file holds fail before any
    // table is allocated.
    std::string huge = "KEY V1  " + Util::str_of_int(0) + Util::str_of_int(-1) +
                       Util::str_of_int(24) + Util::str_of_int(24);
    EXPECT_EQ(failure_text([&] { Key::load_key("k", huge); }),
              "Invalid_argument(\"index out of bounds\")");

    std::string whole = slurp(fixture("chitin.key"));
    // Tries each length short of the whole file. The kind of error is left open, as it depends on
    // where the cut falls: inside the signature it is a Failure, in a table it may be an index out
    // of bounds.
    for (std::size_t len = 0; len < whole.size(); ++len) {
        std::string cut = whole.substr(0, len);
        EXPECT_THROW(Key::load_key("k", cut), Util::Error) << "length " << len;
    }
}

TEST(Key, refuses_names_and_paths_that_leave_the_game_folder) {
    struct row {
        const char* name;
        const char* path;
        const char* message;
    };
    // Each row spoils one value and keeps the other good, so the message shows which check refused
    // it. Slash, backslash and colon all count as separators, and a path that starts with one is
    // refused even without "..".
    const row rows[] = {
        {"a/b", "data\\x.bif", "unsafe resource name [A/B] in KEY [k]"},
        {"a\\b", "data\\x.bif", "unsafe resource name [A\\B] in KEY [k]"},
        {"..", "data\\x.bif", "unsafe resource name [..] in KEY [k]"},
        {"ok", "..\\x.bif", "unsafe BIFF path [..\\X.BIF] in KEY [k]"},
        {"ok", "data/../../x.bif", "unsafe BIFF path [DATA/../../X.BIF] in KEY [k]"},
        {"ok", "/etc/x.bif", "unsafe BIFF path [/ETC/X.BIF] in KEY [k]"},
        {"ok", "\\x.bif", "unsafe BIFF path [\\X.BIF] in KEY [k]"},
        {"ok", "data:..:x.bif", "unsafe BIFF path [DATA:..:X.BIF] in KEY [k]"},
    };
    for (const row& r : rows) {
        Key::key k;
        k.biffs.push_back({10, r.path, 1});
        k.resources.push_back({r.name, 1005, 0, 0, 0});
        // marshal_key writes these names without complaint, so the refusal comes from load_key.
        std::string bytes = Key::marshal_key(k);
        // The printable form escapes the text, so the expected message is escaped as well;
        // otherwise rows with a backslash would not match.
        EXPECT_EQ(failure_text([&] { Key::load_key("k", bytes); }),
                  "Failure(\"" + Util::escaped(r.message) + "\")");
    }
}

// Names as the file holds them, 8 bytes each: the bytes before the first NUL
// count (whatever follows it), upper-cased in Latin-1, and a separator or ".."
// among them refuses the file. Every name read is found by its lookup.
TEST(Key, reads_each_name_up_to_its_first_nul_upper_cased) {
    struct row {
        std::string raw;  // the 8 bytes
        std::string name;
        bool refused;
    };
    using namespace std::string_literals;
    // Upper-casing takes 0x20 off Latin-1 letters: 0xE9 becomes 0xC9 and 0xFE becomes 0xDE. The
    // bytes 0xF7, 0xFF and 0xDF stay as they are, and so do the neighbours of a to z, the
    // backquote and the brace.
    const row rows[] = {
        {"abcdefgh", "ABCDEFGH", false},
        {"a\0/..\\xy"s, "A", false},
        {std::string(8, '\0'), "", false},
        {"`az{@AZ[", "`AZ{@AZ[", false},
        {"\xe9t\xe0\xf7\xff\xfe\xdf" + "\0"s, "\xc9T\xc0\xf7\xff\xde\xdf", false},
        {".a.b.c.d", ".A.B.C.D", false},
        {"abcdefg.", "ABCDEFG.", false},
        {"a.\0.b\0\0\0"s, "A.", false},
        {"\xaf\xdcz\0\0\0\0\0"s, "\xaf\xdcZ", false},
        {"a..b\0\0\0\0"s, "A..B", true},
        {"abcdef..", "ABCDEF..", true},
        {"\xe9/\0\0\0\0\0\0"s, "\xc9/", true},
        {"x\\\0\0\0\0\0\0"s, "X\\", true},
    };
    for (const row& r : rows) {
        // A literal with NULs but no s suffix would be cut at the first one, and a raw name of
        // another length would shift the fields after it.
        ASSERT_EQ(r.raw.size(), 8u);
        // No BIFFs and two resources, so the resource table starts at 24, right behind the header.
        // An entry takes 8 + 2 + 4 = 14 bytes, which puts the row's entry at 38.
        std::string bytes = "KEY V1  " + Util::str_of_int(0) + Util::str_of_int(2) +
                            Util::str_of_int(24) + Util::str_of_int(24);
        // A good entry comes first, so a refusal shows that later entries are checked too, and a
        // success that both can be found.
        bytes += "OTHER\0\0\0"s + Util::str_of_short(1005) + Util::str_of_int(0);
        bytes += r.raw + Util::str_of_short(1005) + Util::str_of_int(7);
        if (r.refused) {
            EXPECT_EQ(failure_text([&] { Key::load_key("k", bytes); }),
                      "Failure(\"" +
                          Util::escaped("unsafe resource name [" + r.name + "] in KEY [k]") + "\")")
                << Util::escaped(r.raw);
            // A refused file gives no key, so there is nothing to look up.
            continue;
        }
        capture c;
        Key::key k = Key::load_key("k", bytes);
        ASSERT_EQ(k.resources.size(), 2u);
        EXPECT_EQ(k.resources[1].name, r.name) << Util::escaped(r.raw);
        EXPECT_EQ(Key::find_resource(k, r.name, "ITM").file_index, 7) << Util::escaped(r.raw);
        EXPECT_EQ(Key::find_resource(k, "OTHER", "ITM").file_index, 0);
    }
}

TEST(Key, writer_refuses_entries_the_locator_cannot_hold) {
    struct row {
        int file_index, tileset_index, bif_index;
    };
    // The locator is 32 bits: 14 for the file index, 6 for the tileset index and 12 for the BIFF
    // index. 16384, 64 and 4096 are each one more than their field holds, and a negative index has
    // no form at all.
    const row rows[] = {{16384, 0, 0}, {0, 64, 0}, {0, 0, 4096}, {-1, 0, 0}};
    for (const row& r : rows) {
        Key::key k = game_key();
        k.resources.push_back({"NEW", 1005, r.file_index, r.tileset_index, r.bif_index});
        scratch s;
        Case_ins::resolver paths;
        EXPECT_THROW(Key::save_key(paths, nullptr, k, s.path("chitin.key")), Util::Failure);
        // The folder is still empty, so the entries are checked before the file is created and a
        // refused save leaves no partial KEY.
        EXPECT_EQ(s.listing(), "");
    }
    Key::key k = game_key();
    // The largest value in all three fields at once: if one ran into its neighbour, the values
    // read back would differ. The reader takes a BIFF index beyond the table, and bif_of_resource
    // is what rejects it.
    k.resources.push_back({"NEW", 1005, 16383, 63, 4095});
    Key::key back = Key::load_key("k", Key::marshal_key(k));
    EXPECT_EQ(back.resources.back().file_index, 16383);
    EXPECT_EQ(back.resources.back().tileset_index, 63);
    EXPECT_EQ(back.resources.back().bif_index, 4095);
}

TEST(Key, bif_exists_in_key_ignores_case_and_separator) {
    Key::key k;
    k.biffs.push_back({10, "DATA\\FOO.BIF", 1});
    for (const char* p : {"data/foo.bif", "DATA\\Foo.bif", "data:foo.BIF"}) {
        EXPECT_TRUE(Key::bif_exists_in_key(k, p)) << p;
    }
    EXPECT_FALSE(Key::bif_exists_in_key(k, "data/bar.bif"));
    // The whole path has to match; the file name alone is not enough.
    EXPECT_FALSE(Key::bif_exists_in_key(k, "foo.bif"));
}

TEST(Key, listings) {
    Key::key k = game_key();
    EXPECT_EQ(collect([&](const Key::printer& p) { Key::list_biff(k, p); }),
              "[DATA\\PLAIN.BIF]\t    15839 bytes,   1 locations\n"
              "[DATA\\COMP.BIF]\t    18831 bytes,   1 locations\n"
              "[DATA\\CBF.BIF]\t    15839 bytes,   1 locations\n");
    // Entries come in KEY order. A tileset is listed with its tileset index, so T.TIS shows 1
    // although its file index is 0.
    EXPECT_EQ(collect([&](const Key::printer& p) {
                  Key::list_biff_contents(k, p, {"DATA\\PLAIN.BIF", "DATA\\CBF.BIF"});
              }),
              "[DATA\\PLAIN.BIF] contains        A.ITM at index 0\n"
              "[DATA\\PLAIN.BIF] contains        B.DLG at index 1\n"
              "[DATA\\PLAIN.BIF] contains    EMPTY.BCS at index 2\n"
              "[DATA\\PLAIN.BIF] contains        C.2DA at index 3\n"
              "[DATA\\PLAIN.BIF] contains        T.TIS at index 1\n"
              "[DATA\\CBF.BIF] contains       CB.DLG at index 1\n");
    // Both DUP entries are listed, though a lookup gives just the later one.
    std::string listed = collect([&](const Key::printer& p) { Key::list_key(k, p); });
    EXPECT_EQ(listed,
              "A.ITM\nB.DLG\nEMPTY.BCS\nC.2DA\nT.TIS\nODD.0x4D2\nDUP.ITM\nDUP.ITM\nCB.DLG\n");
    std::vector<std::string> names = Key::list_of_key_resources(k);
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names[5], "ODD.0x4D2");
}

TEST(Key, remove_biff_renumbers_the_rest) {
    Key::key k = game_key();
    capture c;
    // The removed BIFF was number 0 and held 5 of the 9 resources. The 4 left over have their BIFF
    // index lowered by one, ODD from 1 to 0 and CB from 2 to 1, while file indexes stay as they
    // were.
    Key::key r = Key::remove_biff(k, "data\\plain.bif");
    EXPECT_EQ(c.screen(), "Removing references to 5 resources in [DATA\\PLAIN.BIF]\n");
    ASSERT_EQ(r.biffs.size(), 2u);
    EXPECT_EQ(r.biffs[0].path, "DATA\\COMP.BIF");
    ASSERT_EQ(r.resources.size(), 4u);
    EXPECT_EQ(r.resources[0].name, "ODD");
    EXPECT_EQ(r.resources[0].bif_index, 0);
    EXPECT_EQ(r.resources[3].name, "CB");
    EXPECT_EQ(r.resources[3].bif_index, 1);
    EXPECT_EQ(r.resources[3].file_index, 1);

    // The first removal returned a new key, so k still has its three BIFFs. Taking out the last
    // one leaves the lower numbers alone.
    Key::key last = Key::remove_biff(k, "DATA\\CBF.BIF");
    EXPECT_EQ(last.resources.size(), 8u);
    EXPECT_EQ(last.resources[0].bif_index, 0);

    EXPECT_EQ(failure_text([&] { Key::remove_biff(k, "data\\none.bif"); }),
              "Failure(\"BIFF not found in KEY (try --list-biffs)\")");
}

TEST(Key, bif_of_resource_rejects_an_index_outside_the_table) {
    Key::key k;
    k.resources.push_back({"A", 1005, 0, 0, 3});
    // push_back does not touch the lookup, so it is built here; without it the search could fail
    // before the BIFF index 3 is ever checked against the empty table.
    Key::build_lookup(k);
    EXPECT_THROW(Key::bif_of_resource(k, "A", "ITM"), Util::Invalid_argument);
}

// A name is held in place up to 8 bytes and on the heap beyond (or with a NUL,
// which would end it in place); either way it reads back whole, copies and
// moves keep it, and only equal texts compare equal: an 8-byte name is not
// the 9-byte name it begins.
TEST(Key, names_read_back_as_made_however_held) {
    // Lengths 7, 8 and 9 lie around the limit for names held in place. The name with a NUL is
    // given its length, as the literal alone would end at "A".
    const std::string names[] = {
        "",         "A", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "LONGERNAME2", std::string("A\0B", 3),
        "\xC9T\xC9"};
    for (const std::string& text : names) {
        SCOPED_TRACE(Util::escaped(text));
        const Key::res_name n(text);
        EXPECT_EQ(n.view(), text);
        EXPECT_EQ(n.size(), text.size());
        Key::res_name copy = n;
        Key::res_name moved = std::move(copy);
        EXPECT_EQ(moved.str(), text);
        // The target has just been moved from, so assignment has to work on a name that gave up
        // its heap text.
        copy = moved;  // assigned after a move
        EXPECT_EQ(copy.view(), text);
        // Compares each pair in both directions, including "A" with the longer name that has a NUL
        // after its A.
        for (const std::string& other : names) {
            EXPECT_EQ(n == Key::res_name(other), text == other) << Util::escaped(other);
        }
    }
}

// A name longer than 8 (as --make-biff takes them) is found by its whole
// name and written cut to 8 bytes, lower case.
TEST(Key, long_names_are_found_whole_and_written_cut) {
    Key::key k;
    k.biffs.push_back({10, "DATA\\X.BIF", 1});
    k.resources.push_back({"LONGNAME1", 1005, 0, 0, 0});
    k.resources.push_back({"LONGNAME", 1005, 1, 0, 0});
    Key::build_lookup(k);
    EXPECT_EQ(Key::find_resource(k, "longname1", "itm").file_index, 0);
    EXPECT_EQ(Key::find_resource(k, "LONGNAME", "ITM").file_index, 1);
    EXPECT_EQ(Key::list_of_key_resources(k),
              (std::vector<std::string>{"LONGNAME1.ITM", "LONGNAME.ITM"}));
    std::string bytes = Key::marshal_key(k);
    // The type follows the 8 name bytes directly, low byte first: 1005 is 0x03ED, so ED 03. No NUL
    // stands between them.
    EXPECT_NE(bytes.find(std::string("longname\xED\x03", 10)), std::string::npos);
    Key::key back = Key::decode_key("k", bytes);
    ASSERT_EQ(back.resources.size(), 2u);
    EXPECT_EQ(back.resources[0].name, "LONGNAME");
    // Both names were cut to the same 8 bytes, so the file now holds a repeated pair and the later
    // entry, with file index 1, wins.
    EXPECT_EQ(Key::find_resource(back, "LONGNAME", "ITM").file_index, 1);
}

// The lookup table against a scan of the resources: names of every length up
// to 8 (and longer ones made in code), the same name under several types,
// types that share an extension, unknown types, repeated pairs (the later
// wins), and enough entries for long probe runs.
TEST(Key, lookup_finds_what_a_scan_finds) {
    Key::reset();
    Key::assoc("ITM", 4242);  // a second number for ITM
    const int types[] = {1005, 1007, 4242, 1234, 1003};
    Key::key k;
    for (int i = 0; i < 20000; ++i) {
        std::string name = "R" + std::to_string(i % 7001);
        // Cuts or pads the name to 1 to 8 bytes: i = 8 turns "R8" into "R", and i = 2 turns "R2"
        // into "R2X". Cutting makes many names equal, which gives the repeated pairs.
        name.resize(1 + static_cast<std::size_t>(i % 8), 'X');
        if (i % 997 == 0) {
            name += "LONGNAME";
        }
        k.resources.push_back({name, types[i % 5], i % 100, 0, 0});
    }
    Key::build_lookup(k);
    // Runs to the end without stopping, so the last match is kept, and -1 means none. It compares
    // extensions rather than type numbers, so 1005 and 4242 both count as ITM.
    auto scan = [&](const std::string& name, const std::string& ext) {
        long long found = -1;
        for (std::size_t i = 0; i < k.resources.size(); ++i) {
            if (k.resources[i].name == name && Key::ext_of_key(k.resources[i].res_type) == ext) {
                found = static_cast<long long>(i);
            }
        }
        return found;
    };
    std::vector<std::pair<std::string, std::string>> queries{
        {"", "ITM"}, {"R1", "0x4D2"}, {"NONE", "BCS"}, {"R1X", "TIS"}, {"R0", "ITM"}};
    // 37 shares no factor with 5 or 8, so the samples go through each of the types and name
    // lengths.
    for (int i = 0; i < 20000; i += 37) {
        const Key::resource_entry& r = k.resources[static_cast<std::size_t>(i)];
        queries.push_back({r.name.str(), Key::ext_of_key(r.res_type)});
        // No entry has the extension SPL and no name contains a Y, so these two queries must miss,
        // the second often with a 9-byte name that begins like a stored one.
        queries.push_back({r.name.str(), "SPL"});
        queries.push_back({r.name.str() + "Y", Key::ext_of_key(r.res_type)});
    }
    for (const auto& [name, ext] : queries) {
        long long expected = scan(name, ext);
        EXPECT_EQ(Key::has_resource(k, name, ext), expected >= 0) << name << "." << ext;
        if (expected >= 0) {
            // Compares addresses, because repeated entries can hold equal values and only the
            // position tells which one was found.
            EXPECT_EQ(&Key::find_resource(k, name, ext),
                      &k.resources[static_cast<std::size_t>(expected)])
                << name << "." << ext;
        }
    }
    // Lower-case names are looked up upper-cased, as the KEY holds them.
    EXPECT_TRUE(Key::has_resource(k, "r1", "itm"));
    // Takes the second ITM number out again, so later tests see the built-in table.
    Key::reset();
}
