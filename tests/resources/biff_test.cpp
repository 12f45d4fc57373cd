/*
 * Reads one small archive in plain, block-compressed and whole-file-compressed form and expects
 * the same bytes from each. The plain fixture is the reference: helpers slice entries out of it by
 * hand, without the Biff reader, and what extract_file, extract_tis and copy_file return is
 * compared with those slices. Other tests damage copies of the fixtures in a scratch folder and
 * expect a Util::Error, often with its exact text. Messages are checked through a capture object,
 * which must exist before the call under test runs.
 */
#include "resources/biff.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "resources/cbif.h"
#include "resources/resource_test_util.h"

using namespace testing_util;

namespace {

// The plain archive of the fixtures: files A.ITM, B.DLG, EMPTY.BCS, C.2DA and
// one tileset of three tiles.
std::string plain_bytes() {
    return slurp(fixture("data/plain.bif"));
}

// Finds entry i straight from the raw tables: the int at 16 is where the file table starts, and
// each 16-byte entry has its data offset at +4 and its size at +8. With the table at 20, entry 1
// has its offset at 40 and its size at 44. Going through uint32 keeps values with the top bit set
// from turning negative. The index is not checked, so i must be a real entry.
std::string entry_data(const std::string& archive, int i) {
    long long f = Util::int_of_str_off(archive, 16);
    long long off = static_cast<std::uint32_t>(Util::int_of_str_off(archive, f + 16 * i + 4));
    long long size = static_cast<std::uint32_t>(Util::int_of_str_off(archive, f + 16 * i + 8));
    return archive.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(size));
}

// Turns the expected failure into text, so a test can compare kind and message at once. Exceptions
// outside Util::Error pass through and fail the test.
std::string failure_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const Util::Error& e) {
        return e.printable();
    }
    return "(no failure)";
}

// Joins the pieces copy_file hands to its sink, so streamed output can be compared with the
// one-string result of extract_file or extract_tis. With tis true, i counts tilesets instead of
// files.
std::string sink_all(const Biff::biff& b, long long i, bool tis) {
    std::string out;
    Biff::copy_file(
        b, i, [&](std::string_view p) { out.append(p); }, tis);
    return out;
}

// Makes one zlib stream. The buffer starts at the worst-case size; compress then sets len to the
// bytes really used, and the resize drops the unused tail, which would otherwise count as
// compressed input.
std::string block(const std::string& data) {
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    std::string z(len, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    z.resize(len);
    return z;
}

}  // namespace

TEST(Biff, plain_and_compressed_archives_give_the_same_entries) {
    std::string plain = plain_bytes();
    // The tileset table follows the 20-byte header and four 16-byte file entries, so it starts at
    // 84 and the data offset of its first entry is at 88. Three tiles of 5120 bytes make 15360
    // bytes.
    std::string tiles = plain.substr(
        static_cast<std::size_t>(Util::int_of_str_off(plain, 20 + 16 * 4 + 4)), 3 * 5120);
    for (const char* name : {"data/plain.bif", "data/comp.bif", "data/offset.bif"}) {
        capture c;
        Biff::biff b = Biff::load_biff(fixture(name));
        bool comp = std::string(name) == "data/comp.bif";
        EXPECT_EQ(b.compressed, comp);
        // The size is taken from the loaded archive, so this checks the wording and the entry
        // counts, not the size itself.
        std::string expected =
            "[" + fixture(name) + "] " + std::to_string(b.file_size) +
            (comp ? " bytes (compressed), 4 files, 1 tilesets\n" : " bytes, 4 files, 1 tilesets\n");
        EXPECT_EQ(c.log(), expected);
        ASSERT_EQ(b.files.size(), 4u);
        ASSERT_EQ(b.tilesets.size(), 1u);
        EXPECT_EQ(b.files[1].res_type, 1011);
        EXPECT_EQ(b.tilesets[0].tile_count, 3u);
        // The tileset number sits above the 14 low bits of the locator. It counts from 1, while
        // extract_tis and the tilesets vector count from 0.
        EXPECT_EQ(b.tilesets[0].locator, 1u << 14);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Biff::extract_file(b, i), entry_data(plain, i)) << name << " " << i;
            EXPECT_EQ(sink_all(b, i, false), entry_data(plain, i)) << name << " " << i;
        }
        // Entry 2 has size zero: that is a valid entry with empty data, not a failure.
        EXPECT_EQ(Biff::extract_file(b, 2), "");
        EXPECT_EQ(Biff::extract_tis(b, 0), tiles);
        EXPECT_EQ(sink_all(b, 0, true), tiles);
    }
}

TEST(Biff, compressed_entries_read_in_any_order_through_the_block_table) {
    std::string plain = plain_bytes();
    capture c;
    Biff::biff b = Biff::load_biff(fixture("data/comp.bif"));
    // Backwards, then one entry twice in a row, then forwards again: each
    // read starts from the blocks found and the block inflated before.
    for (int i : {3, 1, 1, 0, 2, 3, 0}) {
        EXPECT_EQ(Biff::extract_file(b, i), entry_data(plain, i)) << i;
    }
    EXPECT_EQ(sink_all(b, 0, true), Biff::extract_tis(b, 0));
    // The reads above have reached the end of the archive, so the last block in the table must end
    // exactly where the plain archive does.
    EXPECT_EQ(b.blocks.back().ustart + b.blocks.back().ul, static_cast<long long>(plain.size()));
}

TEST(Biff, compressed_ranges_cut_blocks_exactly) {
    // The fixture's blocks hold 100 uncompressed bytes each.
    std::string plain = plain_bytes();
    Biff::biff b = Biff::load_biff(fixture("data/comp.bif"));
    struct row {
        long long start, len;
    };
    // With 100-byte blocks, {200, 100} is exactly the third block and {199, 2} takes one byte from
    // each side of a boundary. Length 0 gives an empty string, at the start or inside a block, and
    // the last row ends on the final byte of the archive.
    const row rows[] = {
        {110, 10},   // inside one block, starting in its middle
        {150, 120},  // tail of one block, a whole one, head of a third
        {0, 20},    {200, 100}, {199, 2},
        {0, 0},     {555, 0},   {static_cast<long long>(plain.size()) - 7, 7},
    };
    for (const row& r : rows) {
        // This call gets the descriptor and a range, not the block table in b, so each row has to
        // find its blocks from the file.
        EXPECT_EQ(Biff::read_compressed_biff(b.fd, b.filename, r.start, r.len),
                  plain.substr(static_cast<std::size_t>(r.start), static_cast<std::size_t>(r.len)))
            << r.start << "+" << r.len;
    }
    // Past the last block: the next header cannot be read.
    EXPECT_THROW(
        Biff::read_compressed_biff(b.fd, b.filename, static_cast<long long>(plain.size()), 1),
        Util::Failure);
}

TEST(Biff, rejects_bad_signatures_and_short_headers) {
    scratch s;
    struct row {
        std::string bytes;
        std::string failure;
    };
    // Strings with embedded zero bytes need an explicit length. The 15-byte row has a whole
    // signature and first count but a second count cut to three bytes. In the last row the table
    // starts at 20, where the file ends, and 4294967295 entries of 16 bytes make 68719476720,
    // which shows that the product is not cut to 32 bits.
    const row rows[] = {
        {"BIFFV1 ", "Failure(\"not a valid BIFF file (wrong sig)\")"},
        {"", "Failure(\"not a valid BIFF file (wrong sig)\")"},
        {"BIFFV2  xxxxxxxx", "Failure(\"BIFF file signature unsupported: BIFFV2  \")"},
        {std::string("BIFFV1  \1\0\0\0\0\0\0", 15), "Invalid_argument(\"index out of bounds\")"},
        // Tables promised beyond the end of the file are not read.
        {std::string("BIFFV1  \xff\xff\xff\xff\0\0\0\0\x14\0\0\0", 20),
         "Failure(\"read 0 of 68719476720 bytes from [" + s.path("x.bif") + "]\")"},
    };
    for (const row& r : rows) {
        std::string path = s.write("x.bif", r.bytes);
        // A new capture per row keeps the screen text to that row's message. The failure must be
        // both reported there and thrown on to the caller.
        capture c;
        EXPECT_EQ(failure_text([&] { Biff::load_biff(path); }), r.failure);
        EXPECT_EQ(c.screen(), "ERROR: BIFF [" + path + "] cannot be loaded: " + r.failure + "\n");
    }
    capture c;
    EXPECT_THROW(Biff::load_biff(s.path("missing.bif")), Util::Sys_error);
    // Just the start is compared, because the rest comes from the system error.
    EXPECT_NE(c.screen().find("ERROR: BIFF [" + s.path("missing.bif") + "] cannot be loaded: "),
              std::string::npos);
}

TEST(Biff, entry_index_outside_the_tables_names_the_range) {
    // Loaded before the capture starts, so the exact screen comparison below sees the refusal
    // alone.
    Biff::biff b = Biff::load_biff(fixture("data/plain.bif"));
    capture c;
    EXPECT_EQ(failure_text([&] { Biff::extract_file(b, 4); }),
              "Failure(\"invalid biff file entry\")");
    EXPECT_EQ(c.screen(), "ERROR: BIFF [" + fixture("data/plain.bif") +
                              "] has file entries 0--3, cannot extract file at entry 4 (this BIFF "
                              "and your KEY file don't match)\n");
    EXPECT_EQ(failure_text([&] { Biff::extract_tis(b, 1); }),
              "Failure(\"invalid biff tileset entry\")");
    // A negative index is refused too, rather than being taken as a huge unsigned one.
    EXPECT_THROW(sink_all(b, -1, false), Util::Failure);
}

TEST(Biff, entry_past_the_end_of_the_file_fails_without_reading) {
    std::string plain = plain_bytes();
    // Entry 1 claims 1 GB.
    Util::write_int(plain, 20 + 16 + 8, 1 << 30);
    scratch s;
    std::string path = s.write("x.bif", plain);
    Biff::biff b = Biff::load_biff(path);
    capture c;
    // Peak memory cannot fall, so the difference at the end shows what the extractions added.
    // Filling a buffer of the claimed size would add about 1024 MB, well over the limit of 256.
    long before = peak_rss_mb();
    std::string sent;
    EXPECT_THROW(Biff::copy_file(
                     b, 1, [&](std::string_view p) { sent.append(p); }, false),
                 Util::Failure);
    // The sink got nothing, so a caller writing to a file is not left with part of an entry.
    EXPECT_EQ(sent, "");
    EXPECT_THROW(Biff::extract_file(b, 1), Util::Failure);
    EXPECT_NE(c.screen().find("ERROR: BIFF [" + path + "]: unable to extract file 1\n"),
              std::string::npos);
    EXPECT_NE(c.screen().find("ERROR: BIFF [" + path + "]: unable to extract-copy file 1\n"),
              std::string::npos);
    EXPECT_LT(peak_rss_mb() - before, 256);

    // Tile count times tile size past any length the reader can hold.
    std::string tiles = plain_bytes();
    // Tile count and tile size both become 4294967295. Their product is about 1.8e19, above the
    // signed 64-bit maximum of about 9.2e18. Loading must still succeed; the failure belongs to
    // the extraction.
    Util::write_int(tiles, 20 + 16 * 4 + 8, -1);
    Util::write_int(tiles, 20 + 16 * 4 + 12, -1);
    path = s.write("t.bif", tiles);
    Biff::biff t = Biff::load_biff(path);
    EXPECT_THROW(Biff::extract_tis(t, 0), Util::Failure);
    EXPECT_THROW(sink_all(t, 0, true), Util::Failure);
}

TEST(Biff, truncated_or_corrupt_archives_fail_cleanly) {
    scratch s;
    std::string plain = plain_bytes();
    std::string comp = slurp(fixture("data/comp.bif"));
    capture c;
    for (const std::string* whole : {&plain, &comp}) {
        // Cuts at each length up to 400, where the headers and tables are, then at every 97th byte
        // to keep the run short.
        for (std::size_t len = 0; len < whole->size(); len += (len < 400 ? 1 : 97)) {
            std::string path = s.write("cut.bif", whole->substr(0, len));
            try {
                Biff::biff b = Biff::load_biff(path);
                for (std::size_t i = 0; i < b.files.size(); ++i) {
                    try {
                        // A cut archive may still give some entries, but what it gives must be the
                        // right data. Other exception types are not caught and fail the test.
                        EXPECT_EQ(Biff::extract_file(b, static_cast<long long>(i)),
                                  entry_data(plain, static_cast<int>(i)));
                    } catch (const Util::Error&) {
                    }
                }
            } catch (const Util::Error&) {
            }
        }
        // Flipped bytes in the compressed data give a failure or the exact data.
        for (std::size_t pos = 12; pos < whole->size(); pos += 31) {
            // Starting at 12 leaves the signature intact, so the damage gets past the first check.
            // XOR with a nonzero value changes the byte in each case.
            std::string bad = *whole;
            bad[pos] = static_cast<char>(bad[pos] ^ 0x5A);
            std::string path = s.write("bad.bif", bad);
            try {
                Biff::biff b = Biff::load_biff(path);
                for (std::size_t i = 0; i < b.files.size(); ++i) {
                    try {
                        std::string got = Biff::extract_file(b, static_cast<long long>(i));
                        // Compares the length alone, with the size in the loaded table: a flip
                        // inside plain data changes the content without any sign, and a flip in
                        // the table can change the size itself.
                        EXPECT_EQ(got.size(), b.files[i].size);
                    } catch (const Util::Error&) {
                    }
                }
            } catch (const Util::Error&) {
            }
        }
    }
}

TEST(Biff, block_inflater_checks_sizes) {
    std::string data(1000, 'x');
    std::string z = block(data);
    EXPECT_EQ(Cbif::uncompress_block(z, 0, z.size(), 1000), data);
    // One byte too few makes zlib run out of room, so inflating itself fails. One byte too many
    // lets it finish with 1000 bytes, and the size comparison fails instead.
    EXPECT_EQ(failure_text([&] { Cbif::uncompress_block(z, 0, z.size(), 999); }),
              "Cbif.Error(\"uncompress\")");
    EXPECT_EQ(failure_text([&] { Cbif::uncompress_block(z, 0, z.size(), 1001); }),
              "Cbif.Error(\"wrong uncompressed size\")");
    // A size no deflate stream of this length can reach is refused before
    // its buffer is allocated.
    EXPECT_EQ(failure_text([&] { Cbif::uncompress_block(z, 0, z.size(), 0xFFFFFFFFu); }),
              "Cbif.Error(\"wrong uncompressed size\")");
    EXPECT_EQ(failure_text([&] { Cbif::uncompress_block("garbage!", 0, 8, 10); }),
              "Cbif.Error(\"uncompress\")");
    // Starting at 1 with the full length runs one byte past the input, which is a range error and
    // not a Cbif one.
    EXPECT_THROW(Cbif::uncompress_block(z, 1, z.size(), 1000), Util::Invalid_argument);
}

TEST(Biff, cbf_converts_to_the_plain_archive) {
    scratch s;
    Case_ins::resolver paths;
    long long n = Cbif::cbf2bif(paths, fixture("data/cbf.cbf"), s.path("cbf.bif"));
    // The return value is the size of the converted archive, not of the compressed input.
    EXPECT_EQ(n, static_cast<long long>(plain_bytes().size()));
    EXPECT_EQ(slurp(s.path("cbf.bif")), plain_bytes());
    EXPECT_EQ(mode_of(s.path("cbf.bif")), default_mode());
    Biff::biff b = Biff::load_biff(s.path("cbf.bif"));
    EXPECT_EQ(Biff::extract_file(b, 1), entry_data(plain_bytes(), 1));
}

TEST(Biff, failed_cbf_conversion_leaves_no_cache_file) {
    scratch s;
    Case_ins::resolver paths;
    std::string cbf = slurp(fixture("data/cbf.cbf"));
    std::string name_len_0 = cbf;
    // The name length is the int right after the 8-byte signature. Zero and 200 are both refused
    // as corrupt.
    Util::write_int(name_len_0, 8, 0);
    std::string name_len_200 = cbf;
    Util::write_int(name_len_200, 8, 200);
    std::string cut = cbf.substr(0, cbf.size() - 20);
    std::string garbled = cbf;
    for (std::size_t i = 60; i < 90; ++i) {
        garbled[i] = 'Z';
    }
    std::string in = s.path("in.cbf");
    struct row {
        std::string bytes;
        std::string message;
    };
    const row rows[] = {
        {name_len_0, "corrupt CBF file " + in},
        {name_len_200, "corrupt CBF file " + in},
        {"BIF V2.0" + cbf.substr(8), "incorrect CBF header for file " + in},
        {cbf.substr(0, 5), "Failed to read 8 bytes from file " + in},
        {cbf.substr(0, 14), "Failed to read 4 bytes from file " + in},
        {cut, "invalid or incomplete deflate data"},
        {garbled, "invalid or incomplete deflate data"},
    };
    for (const row& r : rows) {
        s.write("in.cbf", r.bytes);
        EXPECT_EQ(failure_text([&] { Cbif::cbf2bif(paths, in, s.path("out.bif")); }),
                  "Cbif.Error(\"" + r.message + "\")");
        // Checked after each row, so neither an output file nor a temporary one may remain beside
        // the input.
        EXPECT_EQ(s.listing(), "in.cbf ");
    }
    EXPECT_EQ(failure_text([&] { Cbif::cbf2bif(paths, s.path("none.cbf"), s.path("out.bif")); }),
              "Cbif.Error(\"failure opening file: " + s.path("none.cbf") + "\")");
    // Puts the good input back, so the next failure can come from the output path alone: the
    // folder cache does not exist.
    s.write("in.cbf", cbf);
    EXPECT_EQ(failure_text([&] { Cbif::cbf2bif(paths, in, s.path("cache/out.bif")); }),
              "Cbif.Error(\"failure opening file: " + s.path("cache/out.bif") + "\")");
    // A failed conversion over an earlier cache file leaves that file alone.
    s.write("out.bif", "earlier");
    s.write("in.cbf", cut);
    EXPECT_THROW(Cbif::cbf2bif(paths, in, s.path("out.bif")), Cbif::Error);
    EXPECT_EQ(slurp(s.path("out.bif")), "earlier");
}
