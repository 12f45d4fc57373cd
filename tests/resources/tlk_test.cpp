#include "resources/tlk.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "foundation/failure.h"
#include "foundation/fields.h"
#include "resources/resource_test_util.h"

using namespace testing_util;

namespace {

std::string failure_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const Util::Error& e) {
        return e.printable();
    }
    return "(no failure)";
}

using reader = Tlk::table (*)(const std::string&);
const reader readers[] = {Tlk::load_small_fast_tlk, Tlk::load_big_slow_tlk};

Tlk::text_index index_of(const Tlk::table& t) {
    Tlk::text_index idx;
    for (std::size_t i = 0; i < t.size(); ++i) {
        idx.bind(t[i].text, static_cast<int>(i));
    }
    return idx;
}

}  // namespace

TEST(Tlk, both_readers_read_an_independently_written_table) {
    for (reader read : readers) {
        capture c;
        Tlk::table t = read(fixture("dialog.tlk"));
        EXPECT_EQ(c.log(), "[" + fixture("dialog.tlk") + "] 10 string entries\n");
        ASSERT_EQ(t.size(), 10u);
        EXPECT_EQ(t[0], (Tlk::tlk_entry{1, "HELLO01", 3, 4, "Hello"}));
        EXPECT_EQ(t[1], (Tlk::tlk_entry{0, "", 0, 0, ""}));
        EXPECT_EQ(t[2].text, "Line one\r\nLine two");
        EXPECT_EQ(t[6], (Tlk::tlk_entry{1, "", -1, -2, "Latin-1 \xe9\xe8"}));
        EXPECT_EQ(t[7].sound, "ABCDEFGH");
        // Texts stored in another order and another language id read the same.
        EXPECT_EQ(read(fixture("shuffled.tlk")), t);
    }
}

TEST(Tlk, saving_gives_the_canonical_bytes) {
    Tlk::table t = Tlk::load_tlk(fixture("shuffled.tlk"));
    EXPECT_EQ(Tlk::marshal_tlk(t), slurp(fixture("dialog.tlk")));
    scratch s;
    capture c;
    Case_ins::resolver paths;
    Tlk::save_tlk(paths, nullptr, "dialog.tlk", t, s.path("out.tlk"));
    EXPECT_EQ(c.screen(), "[dialog.tlk] created, 10 string entries\n");
    EXPECT_EQ(slurp(s.path("out.tlk")), slurp(fixture("dialog.tlk")));
    EXPECT_EQ(mode_of(s.path("out.tlk")), default_mode());
}

// The table goes to its file in chunks and its texts through the writer's
// buffer: wherever their boundaries fall (in the entry area, inside a text
// longer than a chunk, between texts read in place and decoded ones), the
// file is the independently written one.
TEST(Tlk, a_table_written_in_chunks_is_the_table_whole) {
    scratch s;
    Case_ins::resolver paths;
    capture c;
    const std::string chunks = slurp(fixture("chunks.tlk"));
    ASSERT_GT(chunks.size(), 3u * 65536u);
    Tlk::table loaded = Tlk::load_tlk(fixture("chunks.tlk"));
    Tlk::table some_decoded = loaded;
    (void)some_decoded[1000];
    (void)some_decoded[2999];
    Tlk::table again = Tlk::load_tlk(fixture("chunks.tlk"));
    const Tlk::table all_decoded(again.begin(), again.end());
    const Tlk::table none;
    const std::string empty = slurp(fixture("empty.tlk"));
    const struct {
        const char* name;
        const Tlk::table& t;
        const std::string& bytes;
    } rows[] = {{"nothing decoded", loaded, chunks},
                {"some blocks decoded", some_decoded, chunks},
                {"all decoded", all_decoded, chunks},
                {"no entries", none, empty}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Tlk::marshal_tlk(r.t), r.bytes);
        // Over the file of the row before, then a new one.
        Tlk::write_tlk(paths, nullptr, r.t, s.path("out.tlk"), true);
        EXPECT_EQ(slurp(s.path("out.tlk")), r.bytes);
        Tlk::write_tlk(paths, nullptr, r.t, s.path(std::string(r.name) + ".tlk"), false);
        EXPECT_EQ(slurp(s.path(std::string(r.name) + ".tlk")), r.bytes);
    }
    EXPECT_FALSE(loaded.is_decoded(0));
}

// A write that fails part-way, some chunks already out (here at the file-size
// limit, as on a full disk), leaves the old file whole and nothing beside it.
TEST(Tlk, a_write_failing_part_way_leaves_the_old_file_whole) {
    scratch s;
    Case_ins::resolver paths;
    capture c;
    const std::string old_bytes = slurp(fixture("dialog.tlk"));
    const std::string path = s.write("dialog.tlk", old_bytes);
    const Tlk::table t = Tlk::load_tlk(fixture("chunks.tlk"));
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit limit = was;
    limit.rlim_cur = 100000;
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_THROW(Tlk::write_tlk(paths, nullptr, t, path, true), Util::Sys_error);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(slurp(path), old_bytes);
    EXPECT_EQ(s.listing(), "dialog.tlk ");
}

TEST(Tlk, empty_table_gets_a_default_entry) {
    scratch s;
    std::string path = s.write(
        "e.tlk", "TLK V1  " + std::string(2, '\0') + Util::str_of_int(0) + Util::str_of_int(18));
    for (reader read : readers) {
        capture c;
        Tlk::table t = read(path);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0], (Tlk::tlk_entry{0, "", 0, 0, "<NO TEXT>"}));
        EXPECT_EQ(c.log(),
                  "[" + path + "] 0 string entries\n[" + path + "] creating default entry #0\n");
    }
}

TEST(Tlk, rejects_bad_files_with_the_right_messages) {
    scratch s;
    struct row {
        std::string bytes;
        std::string failure;
        bool error_line;
    };
    const row rows[] = {
        {"TLK V1 ", "Failure(\"not a valid TLK file (too small)\")", false},
        {"TLK V2  xxxxxxxxxx", "Failure(\"not a valid TLK file (wrong sig)\")", false},
        {"TLK V1  ", "Invalid_argument(\"index out of bounds\")", true},
        // A count the file cannot hold fails before the table is allocated.
        {"TLK V1  " + std::string(2, '\0') + Util::str_of_int(0x7FFFFFFF) + Util::str_of_int(18),
         "Invalid_argument(\"index out of bounds\")", true},
        {"TLK V1  " + std::string(2, '\0') + Util::str_of_int(-1) + Util::str_of_int(18),
         "Invalid_argument(\"index out of bounds\")", true},
    };
    for (const row& r : rows) {
        std::string path = s.write("x.tlk", r.bytes);
        capture c;
        EXPECT_EQ(failure_text([&] { Tlk::load_tlk(path); }), r.failure) << r.bytes;
        EXPECT_EQ(c.screen(), r.error_line ? "ERROR unmarshaling TLK file [" + path + "]" : "");
        if (r.bytes.size() >= 8) {
            EXPECT_THROW(Tlk::load_big_slow_tlk(path), Util::Error);
        }
    }
    EXPECT_THROW(Tlk::load_tlk(s.path("missing.tlk")), Util::Sys_error);
}

TEST(Tlk, bad_text_range_empties_the_entry_or_fails_the_big_reader) {
    std::string bytes = slurp(fixture("dialog.tlk"));
    // Entry 3's text length runs past the end of the file.
    Util::write_int(bytes, 18 + 26 * 3 + 22, 100000);
    scratch s;
    std::string path = s.write("x.tlk", bytes);
    capture c;
    Tlk::table t = Tlk::load_small_fast_tlk(path);
    EXPECT_EQ(t[3].text, "");
    EXPECT_EQ(t[4].text, "Tilde ~ quote \" percent %");
    long long s_off = 18 + 26 * 10;
    long long off = Util::int_of_str_off(bytes, 18 + 26 * 3 + 18);
    EXPECT_NE(c.log().find(Util::sprintf("[%s] error with string entry 3: %lld + %lld 100000 %zu\n",
                                         path.c_str(), s_off, off, bytes.size())),
              std::string::npos);
    EXPECT_THROW(Tlk::load_big_slow_tlk(path), Util::Failure);
    EXPECT_NE(c.screen().find("ERROR unmarshaling TLK file [" + path + "]"), std::string::npos);
}

// Each range that leaves the file is noted, whatever its signs; a text that
// ends at the file's last byte is inside.
TEST(Tlk, every_kind_of_range_outside_the_file_is_noted) {
    const std::string whole = slurp(fixture("dialog.tlk"));
    const long long s_off = 18 + 26 * 10;
    const long long size = static_cast<long long>(whole.size());
    struct row {
        long long off, len;
        bool noted;
    };
    const row rows[] = {
        {-5, 3, false},                  // before the text area, inside the file
        {-s_off - 1, 4, true},           // starts before the file
        {0, -1, true},                   // negative length
        {size - s_off - 2, 3, true},     // one byte past the end
        {size - s_off - 3, 3, false},    // ends at the last byte
        {size - s_off, 0, false},        // empty, wherever it points
        {0x7FFFFFFF, 0x7FFFFFFF, true},  // sums that would overflow 32 bits
    };
    for (const row& r : rows) {
        std::string bytes = whole;
        Util::write_int(bytes, 18 + 26 * 3 + 18, r.off);
        Util::write_int(bytes, 18 + 26 * 3 + 22, r.len);
        scratch s;
        std::string path = s.write("x.tlk", bytes);
        capture c;
        Tlk::table t = Tlk::load_small_fast_tlk(path);
        std::string note = Util::sprintf("[%s] error with string entry 3: %lld + %lld %lld %zu\n",
                                         path.c_str(), s_off, r.off, r.len, bytes.size());
        EXPECT_EQ(c.log().find(note) != std::string::npos, r.noted) << r.off << " " << r.len;
        EXPECT_EQ(t[4].text, "Tilde ~ quote \" percent %");
        if (r.noted) {
            EXPECT_EQ(t[3].text, "");
        }
    }
}

TEST(Tlk, big_reader_checks_a_text_length_before_allocating) {
    std::string bytes = slurp(fixture("dialog.tlk"));
    Util::write_int(bytes, 18 + 26 * 0 + 22, 0x7FFFFFF0);
    scratch s;
    std::string path = s.write("x.tlk", bytes);
    capture c;
    long before = peak_rss_mb();
    EXPECT_EQ(failure_text([&] { Tlk::load_big_slow_tlk(path); }),
              Util::sprintf("Failure(\"read %zu of 2147483632 bytes from [%s]\")",
                            bytes.size() - (18 + 26 * 10), path.c_str()));
    EXPECT_LT(peak_rss_mb() - before, 256);
}

TEST(Tlk, truncated_tables_never_crash) {
    std::string whole = slurp(fixture("dialog.tlk"));
    scratch s;
    capture c;
    for (std::size_t len = 0; len < whole.size(); ++len) {
        std::string path = s.write("cut.tlk", whole.substr(0, len));
        for (reader read : readers) {
            try {
                Tlk::table t = read(path);
                EXPECT_GE(len, 18u + 26u * 10u);
                EXPECT_EQ(t.size(), 10u);
            } catch (const Util::Error&) {
            }
        }
    }
}

TEST(Tlk, big_files_are_read_entry_by_entry) {
    // Just above the whole-file limit.
    Tlk::table t(3);
    t[0].text = "first";
    t[1].text = std::string(static_cast<std::size_t>(Tlk::max_whole_file), 'x');
    t[2].text = "last";
    t[2].sound = "SND";
    scratch s;
    std::string path = s.path("big.tlk");
    spit(path, Tlk::marshal_tlk(t));
    capture c;
    EXPECT_EQ(Tlk::load_tlk(path), t);
}

TEST(Tlk, searches_pick_the_newest_or_the_oldest_match) {
    Tlk::table dialog = Tlk::load_tlk(fixture("dialog.tlk"));
    Tlk::table dialogf = Tlk::load_tlk(fixture("dialogf.tlk"));
    Tlk::text_index idx = index_of(dialog);
    Tlk::lse twin{"Twin", "TWIN", "Twin", "TWIN"};
    EXPECT_EQ(Tlk::find_string_fast(twin, dialog, nullptr, idx), 9);
    EXPECT_EQ(Tlk::find_string(twin, dialog, nullptr), 5);
    // dialogf's entry 9 differs in sound only: that index no longer matches.
    EXPECT_EQ(Tlk::find_string_fast(twin, dialog, &dialogf, idx), 5);
    Tlk::lse twin_f{"Twin", "TWIN", "Twin", "TWINF"};
    EXPECT_EQ(Tlk::find_string_fast(twin_f, dialog, &dialogf, idx), 9);
    EXPECT_EQ(Tlk::find_string(twin_f, dialog, &dialogf), 9);
    Tlk::lse other_sound{"Twin", "NOPE", "Twin", "TWIN"};
    EXPECT_THROW(Tlk::find_string_fast(other_sound, dialog, nullptr, idx), Util::Not_found);
    EXPECT_THROW(Tlk::find_string(other_sound, dialog, nullptr), Util::Not_found);
    Tlk::lse said{"He said ~hi~", "", "Elle a dit ~salut~", ""};
    EXPECT_EQ(Tlk::find_string(said, dialog, &dialogf), 3);
}

TEST(Tlk, quotify_chooses_a_delimiter_that_reads_back) {
    struct row {
        std::string text, quoted;
    };
    const row rows[] = {
        {"plain", "~plain~"},           {"", "~~"},
        {"a ~b~", "\"a ~b~\""},         {"~\"", "%~\"%"},
        {"~ \" %", "~~~~~~ \" %~~~~~"}, {"~~~~ \" %x", "~~~~~~~~~ \" %x~~~~~"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(Tlk::quenk_quotify(r.text), r.quoted);
    }
    // No delimiter works: five tildes inside, or a final tilde that would run
    // into the closing one.
    for (std::string bad : {"~ \" % ~~~~~", "\" % x~", "Ends ~ \" % ~"}) {
        EXPECT_EQ(failure_text([&] { Tlk::quenk_quotify(bad); }),
                  "Failure(\"cannot put Quenk quotes around " + Util::escaped(bad) + "\")");
    }
}

TEST(Tlk, printers) {
    Tlk::table t = Tlk::load_tlk(fixture("dialog.tlk"));
    EXPECT_EQ(Tlk::pretty_print(t, 0), "~Hello~ [HELLO01]");
    EXPECT_EQ(Tlk::pretty_print_q(t, 0, false), "Hello");
    EXPECT_EQ(Tlk::pretty_print(t, -1), "<Invalid Strref -1>");
    EXPECT_EQ(Tlk::pretty_print(t, 10), "<Invalid Strref 10>");
    EXPECT_EQ(Tlk::pretty_print(t, 4), "~~~~~Tilde ~ quote \" percent %~~~~~");
    EXPECT_EQ(Tlk::one_line_pretty_print(t, 2), "~Line oneLine two~");
    EXPECT_EQ(Tlk::pretty_print_opt(nullptr, 0), "");
    EXPECT_EQ(Tlk::pretty_print_opt(&t, 3), "\"He said ~hi~\"");
    EXPECT_THROW(Tlk::pretty_print(t, 8), Util::Failure);
    Tlk::tlk_entry e;
    e.text = "abcdefghijklmnopqrst";
    EXPECT_EQ(Tlk::short_print(e, 10), "~abcdefg...~");
    EXPECT_EQ(Tlk::short_print(e, 20), "~abcdefghijklmnopqrst~");
}

TEST(Tlk, lse_to_tlk_string_makes_both_entries) {
    auto [m, f] = Tlk::lse_to_tlk_string({"he", "HSND", "she", "SSND"});
    EXPECT_EQ(m, (Tlk::tlk_entry{7, "HSND", 0, 0, "he"}));
    EXPECT_EQ(f, (Tlk::tlk_entry{7, "SSND", 0, 0, "she"}));
}

namespace {

// A table of n entries spanning several decoding blocks, with repeated texts
// so that searches have several candidates.
Tlk::table generated(std::size_t n) {
    Tlk::table t;
    for (std::size_t i = 0; i < n; ++i) {
        Tlk::tlk_entry e;
        e.flags = static_cast<int>(i % 8);
        e.sound = i % 3 == 0 ? "S" + std::to_string(i % 1000) : "";
        e.volume = static_cast<int>(i);
        e.pitch = -static_cast<int>(i);
        e.text = i % 7 == 0 ? "" : "text " + std::to_string(i % 97) + " of a table";
        t.push_back(e);
    }
    return t;
}

Tlk::table saved_and_loaded(const scratch& s, const Tlk::table& t) {
    std::string path = s.write("gen.tlk", Tlk::marshal_tlk(t));
    capture c;
    return Tlk::load_tlk(path);
}

// The strrefs a search finds for each text, newest first.
std::vector<std::vector<int>> answers(const Tlk::text_index& idx,
                                      const std::vector<std::string>& texts) {
    std::vector<std::vector<int>> out;
    for (const std::string& text : texts) {
        out.emplace_back();
        idx.any_newest_first(text, [&](int r) {
            out.back().push_back(r);
            return false;
        });
    }
    return out;
}

}  // namespace

// A loaded table decodes its entries when they are used; whatever is read,
// changed, added, inserted or cut, it must behave as a vector of entries.
TEST(Tlk, a_loaded_table_behaves_as_a_vector_of_its_entries) {
    scratch s;
    const std::size_t n = 3 * Tlk::table::block_size + 17;
    Tlk::table model = generated(n);
    Tlk::table t = saved_and_loaded(s, model);
    ASSERT_EQ(t.size(), n);
    std::vector<Tlk::tlk_entry> v(model.begin(), model.end());
    EXPECT_EQ(t[n - 1], v[n - 1]);  // one block decoded, the others not yet
    Tlk::table copy = t;            // shares the bytes, keeps its own entries
    t[5].text = "changed";
    v[5].text = "changed";
    t.push_back(v[2]);
    v.push_back(v[2]);
    t.insert(t.begin() + 300, v[1]);
    v.insert(v.begin() + 300, v[1]);
    ASSERT_EQ(t.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(t[i], v[i]) << i;
    }
    EXPECT_EQ(copy, model);
    EXPECT_EQ(copy[5].text, model[5].text);
    // Cut inside a block never decoded, then grown again with fresh entries.
    Tlk::table cut = saved_and_loaded(s, model);
    cut.resize(Tlk::table::block_size + 3);
    cut.resize(Tlk::table::block_size + 5);
    ASSERT_EQ(cut.size(), Tlk::table::block_size + 5);
    EXPECT_EQ(cut[Tlk::table::block_size + 2], model[Tlk::table::block_size + 2]);
    EXPECT_EQ(cut[Tlk::table::block_size + 3], Tlk::tlk_entry{});
    EXPECT_EQ(cut[Tlk::table::block_size + 4], Tlk::tlk_entry{});
    // Written back with some entries decoded and changed, some not.
    EXPECT_EQ(Tlk::marshal_tlk(t), Tlk::marshal_tlk(Tlk::table(v.begin(), v.end())));
    EXPECT_EQ(Tlk::marshal_tlk(saved_and_loaded(s, model)), Tlk::marshal_tlk(model));
}

// What was loaded stays as it was when the file is rewritten in place later
// in the run (another program, an output redirected onto it).
TEST(Tlk, a_loaded_table_does_not_follow_its_file) {
    scratch s;
    Tlk::table model = generated(2 * Tlk::table::block_size);
    std::string path = s.write("gen.tlk", Tlk::marshal_tlk(model));
    capture c;
    Tlk::table t = Tlk::load_tlk(path);
    spit(path, Tlk::marshal_tlk(generated(3)));
    EXPECT_EQ(t, model);
    spit(path, "");
    EXPECT_EQ(Tlk::marshal_tlk(t), Tlk::marshal_tlk(model));
}

// The same when another program shortens the file while entries of it are
// still to be decoded, and when the table is written back meanwhile.
TEST(Tlk, a_loaded_table_does_not_follow_its_file_cut_by_another_program) {
    scratch s;
    Tlk::table model = generated(20 * Tlk::table::block_size);
    std::string path = s.write("gen.tlk", Tlk::marshal_tlk(model));
    capture c;
    Tlk::table t = Tlk::load_tlk(path);
    const std::string cut =
        "python3 -c 'import os, sys; os.truncate(sys.argv[1], 100)' '" + path + "'";
    ASSERT_EQ(std::system(cut.c_str()), 0);
    EXPECT_EQ(slurp(path).size(), 100u);
    EXPECT_EQ(t, model);
    EXPECT_EQ(Tlk::marshal_tlk(t), Tlk::marshal_tlk(model));
}

// Entries compared in place or decoded (and changed) give the same answer.
TEST(Tlk, differing_entries_reads_decoded_and_undecoded_entries_alike) {
    scratch s;
    const std::size_t n = 3 * Tlk::table::block_size;
    Tlk::table model = generated(n);
    Tlk::table a = saved_and_loaded(s, model);
    Tlk::table b = saved_and_loaded(s, model);
    EXPECT_TRUE(Tlk::differing_entries(a, b, 0, n - 1).empty());
    b[3].text = "changed";          // decodes b's first block
    b[300].sound = "NEW";           // and its second
    EXPECT_EQ(a[600], model[600]);  // decodes a's third block, unchanged
    a[700].text += "!";
    EXPECT_EQ(Tlk::differing_entries(a, b, 0, n - 1), (std::vector<std::size_t>{3, 300, 700}));
    EXPECT_EQ(Tlk::differing_entries(a, b, 4, 699), (std::vector<std::size_t>{300}));
    EXPECT_FALSE(a.is_decoded(0));
    EXPECT_FALSE(b.is_decoded(600));
}

// Compared where both files hold them, entries differ by the text and sound
// they read as, as decoded: bytes of a sound name after its NUL do not count,
// texts of the same length are compared byte by byte, an empty text is empty
// wherever it points, and a text outside its file reads as empty.
TEST(Tlk, differing_entries_compares_the_entries_as_read) {
    Tlk::table base;
    for (int i = 0; i < 8; ++i) {
        base.push_back({0, "SND", 0, 0, "text " + std::to_string(i)});
    }
    base[6].text = "";
    const std::string from = Tlk::marshal_tlk(base);
    auto at = [](std::size_t i, std::size_t field) { return 18 + 26 * i + field; };
    std::string to = from;
    to[at(0, 2 + 4)] = 'Z';               // after the sound's NUL: the same
    to[at(1, 2 + 2)] = 'Z';               // SNZ
    to[from.size() - 1] = 'X';            // the last text, its length kept
    Util::write_int(to, at(3, 22), 4);    // "text" for "text 3"
    Util::write_int(to, at(6, 18), 999);  // empty, pointing elsewhere
    to[at(4, 10)] = 9;                    // the volume is not compared
    std::string outside = to;
    Util::write_int(outside, at(5, 18), 1 << 20);  // entry 5 outside its file
    const struct {
        const std::string& bytes;
        std::vector<std::size_t> differing;
    } rows[] = {{to, {1, 3, 7}}, {outside, {1, 3, 5, 7}}};
    for (const auto& r : rows) {
        scratch s;
        capture c;
        Tlk::table a = Tlk::load_small_fast_tlk(s.write("a.tlk", from));
        Tlk::table b = Tlk::load_small_fast_tlk(s.write("b.tlk", r.bytes));
        EXPECT_EQ(Tlk::differing_entries(a, b, 0, 7), r.differing);
        std::vector<std::size_t> decoded;
        for (std::size_t i = 0; i < 8; ++i) {
            if (a[i].text != b[i].text || a[i].sound != b[i].sound) {
                decoded.push_back(i);
            }
        }
        EXPECT_EQ(decoded, r.differing);
    }
}

// A table the run has loaded is not loaded again from the same file while
// the file is as it was: the new table reads the file's bytes (not what was
// changed in the loaded one since) and is announced as a load is. A file
// replaced or rewritten meanwhile, another file, or one with a text outside
// it (whose notes are given again) is loaded afresh.
TEST(Tlk, a_table_loaded_already_is_shared_while_its_file_is_unchanged) {
    scratch s;
    Tlk::table model = generated(2 * Tlk::table::block_size);
    const std::string path = s.write("dialog.tlk", Tlk::marshal_tlk(model));
    capture c;
    Tlk::table game = Tlk::load_tlk(path);
    game[3].text = "changed in memory";
    const std::string before = c.log();
    Tlk::table again = Tlk::load_tlk_sharing(s.path("./dialog.tlk"), {nullptr, &game});
    EXPECT_EQ(c.log(), before + "[" + s.path("./dialog.tlk") + "] 512 string entries\n");
    EXPECT_EQ(again.source(), game.source());
    EXPECT_EQ(again, model);
    EXPECT_EQ(Tlk::differing_entries(game, again, 0, model.size() - 1),
              (std::vector<std::size_t>{3}));

    const std::string other = s.write("other.tlk", Tlk::marshal_tlk(generated(3)));
    EXPECT_EQ(Tlk::load_tlk_sharing(other, {&game}), generated(3));

    // Replaced by a rename, then rewritten in place.
    const std::string next = s.write("next.tlk", Tlk::marshal_tlk(generated(5)));
    ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
    Tlk::table renamed = Tlk::load_tlk_sharing(path, {&game});
    EXPECT_NE(renamed.source(), game.source());
    EXPECT_EQ(renamed, generated(5));
    s.write("dialog.tlk", Tlk::marshal_tlk(generated(7)));
    EXPECT_EQ(Tlk::load_tlk_sharing(path, {&renamed}), generated(7));
    EXPECT_EQ(renamed, generated(5));

    std::string bad = Tlk::marshal_tlk(generated(4));
    Util::write_int(bad, 18 + 26 * 1 + 22, 100000);
    const std::string bad_path = s.write("bad.tlk", bad);
    Tlk::table first = Tlk::load_tlk(bad_path);
    const std::size_t notes = c.log().size();
    Tlk::table second = Tlk::load_tlk_sharing(bad_path, {&first});
    EXPECT_NE(second.source(), first.source());
    EXPECT_NE(c.log().find("error with string entry 1", notes), std::string::npos);
}

// Sound names are read up to the first NUL of their 8 bytes, whatever follows.
TEST(Tlk, sound_names_end_at_their_first_nul) {
    const std::string sounds[] = {"", "A", "ABCDEFG", "ABCDEFGH", "\x80\xFF", "\x01\x7F\x80"};
    Tlk::table t;
    for (const std::string& sound : sounds) {
        t.push_back({0, sound, 0, 0, "x"});
    }
    std::string bytes = Tlk::marshal_tlk(t);
    // Bytes after a NUL are no part of the name.
    bytes[18 + 26 * 1 + 2 + 2] = 'Z';
    bytes[18 + 26 * 0 + 2 + 7] = '\x81';
    scratch sc;
    capture c;
    Tlk::table back = Tlk::load_tlk(sc.write("s.tlk", bytes));
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(back[i].sound, sounds[i]) << i;
    }
}

// The index hashes a table's texts only when first searched, but answers as
// if it had bound them when bind_table was called: texts changed before
// count, texts changed after do not.
TEST(Tlk, a_table_bound_late_answers_as_one_bound_at_once) {
    scratch s;
    const std::size_t n = 4 * Tlk::table::block_size;
    Tlk::table model = generated(n);
    std::vector<std::string> queries{
        "", "text 5 of a table", "text 96 of a table", "early", "late", "absent", "tail"};
    Tlk::table t = saved_and_loaded(s, model);
    t[3].text = "early";                  // a block decoded and changed
    (void)t[Tlk::table::block_size + 1];  // a block decoded, unchanged
    t.push_back(Tlk::tlk_entry{0, "", 0, 0, "tail"});
    Tlk::text_index lazy;
    lazy.bind_table(t);
    Tlk::text_index eager = index_of(t);
    EXPECT_EQ(lazy.size(), eager.size());
    t[3 * Tlk::table::block_size].text = "late";  // after binding: not found
    t[4].text = "late";
    EXPECT_EQ(answers(lazy, queries), answers(eager, queries));
    EXPECT_EQ(answers(lazy, {"late"}), (std::vector<std::vector<int>>{{}}));
    EXPECT_EQ(answers(lazy, {"early"}), (std::vector<std::vector<int>>{{3}}));
    // Bindings made after the table come after its own.
    lazy.bind("tail", 9999);
    eager.bind("tail", 9999);
    EXPECT_EQ(answers(lazy, queries), answers(eager, queries));
    Tlk::lse l{"text 5 of a table", "", "", ""};
    EXPECT_EQ(Tlk::find_string_fast(l, t, nullptr, lazy),
              Tlk::find_string_fast(l, t, nullptr, eager));
    // The scan reads undecoded entries in place and decoded ones as changed.
    const Tlk::table all_decoded(t.begin(), t.end());
    Tlk::table fresh = saved_and_loaded(s, model);
    fresh[4].text = "late";
    for (std::string text : {"late", "text 5 of a table", "text 96 of a table"}) {
        Tlk::lse q{text, "", "", ""};
        EXPECT_EQ(Tlk::find_string(q, fresh, nullptr), Tlk::find_string(q, all_decoded, nullptr))
            << text;
    }
    EXPECT_EQ(Tlk::find_string({"late", "", "", ""}, t, nullptr), 4);
    EXPECT_THROW(Tlk::find_string({"early", "", "late", ""}, t, &fresh), Util::Not_found);
}

// A table cut back and appended to again: the strrefs past the cut are found
// only by the texts bound after it, so a text that was there before the cut
// and is set there later is not found, whether the table was still pending.
TEST(Tlk, strrefs_forgotten_at_a_cut_are_found_only_as_bound_again) {
    // Searched before any binding, or between the two (a binding is placed
    // in the table at the next search), or not at all.
    for (int searched : {0, 1, 2}) {
        SCOPED_TRACE(searched);
        Tlk::table t;
        for (const char* text : {"a", "b", "old"}) {
            t.push_back(Tlk::tlk_entry{0, "", 0, 0, text});
        }
        Tlk::text_index idx;
        idx.bind_table(t);
        if (searched == 1) {
            (void)answers(idx, {"a"});
        }
        for (const char* text : {"dropped", "b"}) {
            if (searched == 2 && std::string_view(text) == "b") {
                (void)answers(idx, {"a"});
            }
            idx.bind(text, static_cast<int>(t.size()));
            t.push_back(Tlk::tlk_entry{0, "", 0, 0, text});
        }
        idx.forget_from(3);
        t.resize(3);
        EXPECT_EQ(idx.size(), 3u);
        idx.bind("new", 3);
        t.push_back(Tlk::tlk_entry{0, "", 0, 0, "new"});
        t[3].text = "dropped";
        EXPECT_EQ(answers(idx, {"dropped", "b", "new", "old"}),
                  (std::vector<std::vector<int>>{{}, {1}, {3}, {2}}));
        EXPECT_THROW(Tlk::find_string_fast({"dropped", "", "", ""}, t, nullptr, idx),
                     Util::Not_found);
    }
}
