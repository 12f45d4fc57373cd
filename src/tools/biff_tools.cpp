/*
 * Carries out the archive commands on a loaded game. Listings and searches go straight to Key and
 * Load with a printer for standard output, extraction writes each matching resource to its own
 * file, and make_biff() and remove_biff() change the KEY and save it. biff_get() catches errors
 * per pattern and extract() per file, so one bad item does not stop the others, while the two
 * KEY-changing functions let failures through to the caller. Both of them set key_mod before
 * saving.
 */
#include "tools/biff_tools.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundation/case_ins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/util.h"
#include "resources/biff.h"
#include "resources/key.h"
#include "tools/output.h"

namespace Main {

namespace {

// The printer is static, so the reference stays valid after the call.
const Key::printer& stdout_printer() {
    static const Key::printer p = [](const std::string& text) { print_stdout(text); };
    return p;
}

// NAME.EXT into the output folder, through the backed-up writer: the file
// appears only once the whole resource has been written.
void extract(Load::game& g, const std::string& file, const output& to) {
    const std::string& dir = to.dir;
    // A folder that already ends in a slash of either kind gets no second one: out and out/ both
    // give out/FOO.ITM.
    std::string path =
        dir + (!dir.empty() && (dir.back() == '/' || dir.back() == '\\') ? "" : "/") + file;
    try {
        Util::out_file out = Util::open_for_writing(*g.paths, to.backup, path, true);
        auto [name, ext] = Util::split(file);
        std::string up = Util::uppercase(ext);
        std::string source;
        // These two kinds are loaded whole and written in one go; the others are written piece by
        // piece as copy_resource() hands them over.
        if (up == "IDS" || up == "2DA") {
            Load::resource r = Load::load_resource("--biff-get", g, false, name, ext);
            out.write(r.contents);
            source = r.path;
        } else {
            source = Load::copy_resource(g, name, ext,
                                         [&out](std::string_view piece) { out.write(piece); });
        }
        out.commit();
        Util::log_and_print("[%s] created from [%s]\n", path.c_str(), source.c_str());
    } catch (const Util::Error& e) {
        print_stdout(
            Util::sprintf("[%s] --biff-get error: %s\n", file.c_str(), e.printable().c_str()));
    }
}

}  // namespace

void list_biffs(Load::game& g) {
    Key::list_biff(g.key, stdout_printer());
}

void list_files(Load::game& g) {
    Key::list_key(g.key, stdout_printer());
}

void list_biff_contents(Load::game& g, const std::vector<std::string>& names) {
    Key::list_biff_contents(g.key, stdout_printer(), names);
}

bool value_at(const std::string& contents, long long offset, long long value) {
    // 255 needs one byte, 256 two and 65536 four. A negative value gets width 1 and cannot match,
    // since the field is built from unsigned bytes; nor can a value above 32 bits.
    int width = value > 65535 ? 4 : value > 255 ? 2 : 1;
    // A field that would run past the end counts as no match, so short resources pass through a
    // search quietly.
    if (!Util::in_range(contents.size(), offset, width)) {
        return false;
    }
    long long field = 0;
    // Goes from the highest byte down: the bytes 2C 01 give 1 first, then 1 * 256 + 44 = 300.
    for (int i = width - 1; i >= 0; --i) {
        field =
            field << 8 | static_cast<unsigned char>(contents[static_cast<std::size_t>(offset + i)]);
    }
    return field == value;
}

void search_contents(Load::game& g, const std::vector<std::string>& types,
                     const std::vector<std::string>& patterns, long long value, long long offset,
                     std::optional<long long> name_offset) {
    // When both patterns and an offset are given, the patterns win and the value is not tested.
    if (!types.empty() && !patterns.empty()) {
        Load::search_biff_contents(g, stdout_printer(), types, patterns, name_offset);
    } else if (!types.empty() && offset != 0) {
        Load::search_biff_contents_fun(
            g, stdout_printer(), types,
            [offset, value](const std::string& contents) {
                return value_at(contents, offset, value);
            },
            name_offset);
    } else {
        Util::log_and_print(
            "WARNING: Please specify both --biff-type EXT and (--biff-str STRING or "
            "--biff-short-at OFFSET)\n");
    }
}

void biff_get(Load::game& g, const std::vector<std::string>& patterns, const output& out) {
    // A line per file: into a file or a pipe they go in blocks.
    const Util::screen_batch lines;
    // The names are gathered once and tried against each pattern in turn, so a file that two
    // patterns match is extracted twice.
    const std::vector<std::string> all = Key::list_of_key_resources(g.key);
    for (const std::string& p : patterns) {
        try {
            const Regex::pattern re = Regex::regexp_case_fold(p);
            bool matched = false;
            for (const std::string& file : all) {
                if (Regex::string_match(re, file)) {
                    // Set before extract(), which reports its own errors, so the message below
                    // means that no name fitted, not that extraction failed.
                    matched = true;
                    extract(g, file, out);
                }
            }
            if (!matched) {
                Util::log_and_print("\nNo matches for: %s\n", p.c_str());
            }
        } catch (const Util::Error& e) {
            Util::log_and_print("\nERROR: %s\n", e.printable().c_str());
        }
    }
}

void make_biff(Load::game& g, const std::string& folder, Util::backup_writer* backup) {
    // Sorted, so the archive's layout does not depend on the file system.
    std::vector<std::string> entries = Util::list_of_files_in_directory(*g.paths, folder);
    std::sort(entries.begin(), entries.end());
    const std::string dir = g.paths->resolve(folder);
    std::vector<std::string> files;
    for (const std::string& e : entries) {
        if (e == "." || e == "..") {
            continue;
        }
        std::string path = dir + "/" + e;
        struct stat sb;
        if (::stat(path.c_str(), &sb) != 0) {
            break;
        }
        if (S_ISREG(sb.st_mode)) {
            files.push_back(path);
        }
    }
    // Without regular files no archive is written and the KEY stays unmarked.
    if (files.empty()) {
        return;
    }
    // save_biff() gets the paths in descending order: a, b, c arrive as c, b, a.
    std::reverse(files.begin(), files.end());
    g.key_mod = true;
    // save_biff() runs first, as an argument of this call. If it throws, save_game_key() is not
    // reached.
    Load::save_game_key(backup, g,
                        Biff::save_biff(*g.paths, backup, g.key, "data/" + folder + ".bif", files));
}

void remove_biff(Load::game& g, const std::string& name, Util::backup_writer* backup) {
    // The KEY holds the games' separator; a path typed with slashes names the
    // same archive.
    std::string wanted = name;
    bool exact = false;
    for (const Key::bif_entry& b : g.key.biffs) {
        exact = exact || Util::equal_ci(b.path, name);
    }
    // A name the KEY holds as typed, apart from case, is taken as it is. Only when there is none
    // are slashes, backslashes and colons turned into the KEY's separator for a second search.
    if (!exact) {
        std::string alt = name;
        for (char& ch : alt) {
            if (ch == '/' || ch == '\\' || ch == ':') {
                ch = Key::biff_path_separator;
            }
        }
        // If this finds nothing either, wanted keeps the typed name and Key::remove_biff() is
        // called with that.
        for (const Key::bif_entry& b : g.key.biffs) {
            if (Util::equal_ci(b.path, alt)) {
                wanted = alt;
            }
        }
    }
    g.key_mod = true;
    Load::save_game_key(backup, g, Key::remove_biff(g.key, wanted));
}

}  // namespace Main
