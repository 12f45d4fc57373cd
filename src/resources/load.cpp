/*
 * Finds a game's files and serves its resources, strings and archives through one shared game
 * object. load_game fills that object from the KEY, the string tables and the .INI files;
 * load_null_game fills it without a game folder. A resource request then goes from the override
 * folders to the KEY, and from there to an archive that load_bif_in_game opens once and keeps in
 * loaded_biffs. Compressed archives are unpacked into the cache folder, and the new files are
 * listed so that delete_cbf_cache_files can remove them. append_strings keeps both string tables
 * and the dialog search index in step.
 */
#include "resources/load.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/arch.h"
#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "resources/cbif.h"
#include "resources/res_io.h"
#include "resources/xor.h"

namespace Load {

namespace {

// A negative size means there is no such file, so an empty file still exists.
bool exists(Case_ins::resolver& paths, const std::string& path) {
    return Util::file_size(paths, path) >= 0;
}

// A game file named in any letter case: the spelling the folder holds.
std::string in_folder(Case_ins::resolver& paths, const std::string& folder,
                      const std::string& name) {
    return paths.resolve(folder + "/" + name);
}

// Only a path that starts at the root, at ./ or at ../ is explicit. A name such as sub/file is
// not, and still goes through the override folders and the KEY.
bool is_explicit_path(const std::string& name) {
    std::string p = Util::slashes(name);
    return p.rfind("/", 0) == 0 || p.rfind("./", 0) == 0 || p.rfind("../", 0) == 0;
}

// CD folders named by the game's .INI files, newest first.
std::vector<std::string> ini_cd_paths(Case_ins::resolver& paths, const std::string& dir) {
    std::vector<std::string> entries = Util::list_of_files_in_directory(paths, dir);
    // Sorting makes the result independent of directory order. Each piece is then put at the front
    // of the list, so with a.ini giving X;Y and b.ini giving Z the result is Z, Y, X.
    std::sort(entries.begin(), entries.end());
    // Compiled at the first .INI file: most game folders have one or none.
    std::optional<Regex::pattern> cd;
    std::vector<std::string> out;
    for (const std::string& e : entries) {
        std::size_t dot = e.rfind('.');
        if (dot == std::string::npos ||
            !Util::equal_ci(std::string_view(e).substr(dot + 1), "INI")) {
            continue;
        }
        std::string text;
        try {
            text = Util::read_whole_file(paths, dir + "/" + e);
        } catch (const Util::Error&) {
            // An unreadable .INI file ends the whole scan, and the folders found so far are still
            // returned.
            break;
        }
        if (!cd) {
            cd = Regex::regexp(Arch::cd_regexp);
        }
        try {
            std::size_t from = 0;
            while (auto m = Regex::search_forward(*cd, text, from)) {
                // Group 1 may take no part in a match; the whole match then stands for the folder
                // list.
                std::string found = m->matched(1) ? m->group(1) : m->group(0);
                std::size_t start = 0;
                // The test is <= because the last piece sets semi to the size and start to one
                // past it, which ends the loop. An empty piece, as between two semicolons, is
                // dropped.
                while (start <= found.size()) {
                    std::size_t semi = found.find(';', start);
                    if (semi == std::string::npos) {
                        semi = found.size();
                    }
                    std::string piece = found.substr(start, semi - start);
                    if (!piece.empty()) {
                        Util::log_only("Possible HD/CD Path: [%s]\n", piece.c_str());
                        out.insert(out.begin(), piece);
                    }
                    start = semi + 1;
                }
                // Resumes one byte after the match's start, not at its end, so a match that begins
                // inside this one is found too, and an empty match cannot hold the loop in place.
                from = m->start() + 1;
            }
        } catch (const Util::Error&) {
            // A pattern failure ends this file only.
        }
    }
    return out;
}

// Extends the shorter table with the longer one's extra entries.
void pad_tables(game& g) {
    // Strings are addressed by index in both tables, so the two must have equal length. Without a
    // female table there is nothing to keep in step.
    if (!g.dialogf || g.dialogf->size() == g.dialog.size()) {
        return;
    }
    Tlk::table& f = *g.dialogf;
    bool dialog_short = g.dialog.size() < f.size();
    Tlk::table& shorter = dialog_short ? g.dialog : f;
    const Tlk::table& longer = dialog_short ? f : g.dialog;
    std::size_t added = longer.size() - shorter.size();
    // With 100 male and 97 female entries, entries 97 to 99 of the male table are copied to the
    // end of the female one. Existing indices do not move, and the table that grew is marked as
    // modified.
    shorter.insert(shorter.end(), longer.begin() + static_cast<long>(shorter.size()), longer.end());
    (dialog_short ? g.dialog_mod : g.dialogf_mod) = true;
    Util::log_and_print("*** %s has %d too few entries, padding.\n",
                        (dialog_short ? g.dialog_path : g.dialogf_path).c_str(),
                        static_cast<int>(added));
}

// The tests run in a fixed order and the first IDS name present in the KEY decides, so a KEY
// holding both SUBRACE and BONES is IWD2. With none of the three present the style is BG.
Load::script_style style_of_key(const Key::key& k) {
    auto has = [&k](const char* name) { return Key::has_resource(k, name, "IDS"); };
    if (has("SUBRACE")) {
        return Load::script_style::IWD2;
    }
    if (has("BONES")) {
        return Load::script_style::PST;
    }
    if (has("CLOWNRAN")) {
        return Load::script_style::IWD1;
    }
    return Load::script_style::BG;
}

// The first existing path of rel in the folders, else none.
std::optional<std::string> first_in(Case_ins::resolver& paths,
                                    const std::vector<std::string>& folders, const std::string& rel,
                                    bool log) {
    // find_file_in_path returns a path even when nothing matched, so each candidate has to be
    // checked for existence here.
    for (const std::string& folder : folders) {
        std::string p = find_file_in_path(paths, folder, rel);
        if (log) {
            Util::log_only("BIFF may be in hard-drive CD-path [%s]\n", p.c_str());
        }
        if (exists(paths, p)) {
            return p;
        }
    }
    return std::nullopt;
}

// A dot before the last slash belongs to a folder name and is left alone: data/AREA.BIF becomes
// data/AREA.cbf, but a.b/area becomes a.b/area.cbf. Only forward slashes count as separators.
std::string with_extension(const std::string& path, const std::string& ext) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + ext;
    }
    return path.substr(0, dot) + ext;
}

std::string upper_ext(const std::string& ext) {
    return Util::uppercase(ext);
}

}  // namespace

// The current folder comes first, so it wins over the default locations. Each default names a
// file, of which the folder part is kept; one without a slash gives the current folder again.
std::vector<std::string> registry_game_paths() {
    std::vector<std::string> out{"."};
    for (const std::string& p : Arch::default_game_paths()) {
        if (p == ".") {
            out.push_back(p);
            continue;
        }
        std::string s = Util::slashes(p);
        std::size_t slash = s.rfind('/');
        out.push_back(slash == std::string::npos ? std::string(".") : s.substr(0, slash));
    }
    return out;
}

// A pattern with a folder part is taken as a plain relative path. Otherwise it is a case-folded
// regular expression tried on the sorted folder entries, so the dot in area.bif matches any
// character. The result may name a file that does not exist: when nothing matches, the pattern
// itself is joined to the folder.
std::string find_file_in_path(Case_ins::resolver& paths, const std::string& folder,
                              const std::string& pattern) {
    if (Util::slashes(pattern).find('/') != std::string::npos) {
        return in_folder(paths, folder, pattern);
    }
    std::vector<std::string> entries = Util::list_of_files_in_directory(paths, folder);
    std::sort(entries.begin(), entries.end());
    const Regex::pattern re = Regex::regexp_case_fold(pattern);
    const std::string* prefix_match = nullptr;
    for (const std::string& e : entries) {
        if (e == "." || e == "..") {
            continue;
        }
        auto m = Regex::string_match(re, e);
        if (!m) {
            continue;
        }
        // A match of the whole entry wins over an earlier partial one. With AREA.BIF.old and
        // area.bif in the folder, the former sorts first and is remembered, but area.bif is
        // returned.
        if (m->end() == e.size()) {
            return folder + "/" + e;
        }
        if (prefix_match == nullptr) {
            prefix_match = &e;
        }
    }
    return folder + "/" + (prefix_match != nullptr ? *prefix_match : pattern);
}

game load_game(Case_ins::resolver& paths, const where& s) {
    game g;
    g.paths = &paths;
    std::optional<std::string> key_path;
    // The first folder that holds the KEY becomes the game folder, and the later ones are not
    // looked at.
    for (const std::string& d : s.game_paths) {
        std::string p = in_folder(paths, d, "chitin.key");
        if (exists(paths, p)) {
            g.game_dir = d;
            key_path = p;
            break;
        }
    }
    if (!key_path) {
        Util::log_and_print("\nERROR: Unable to find CHITIN.KEY in:\n");
        for (const std::string& d : s.game_paths) {
            Util::log_and_print("\t%s\n", d.c_str());
        }
        Util::failwith("Unable to find CHITIN.KEY: run me in an Infinity Engine game directory");
    }
    const std::string& d = g.game_dir;
    std::string dialog =
        s.dialog_tlk_path ? paths.resolve(*s.dialog_tlk_path) : in_folder(paths, d, "dialog.tlk");
    // Only the whole name counts: a backup copy such as dialogf.tlk.old must
    // never be taken for the female table.
    std::string dialogf = s.dialogf_tlk_path ? paths.resolve(*s.dialogf_tlk_path)
                                             : in_folder(paths, d, "dialogf.tlk");
    {
        // The mapping lasts only for this block. The decoded key keeps its own copies of names and
        // paths, so nothing in it refers to these bytes afterwards.
        Res_io::mapped_file bytes(*key_path);
        bytes.prefetch(0, bytes.bytes().size());
        Stats::timer t("unmarshal KEY");
        g.key = Key::decode_key(*key_path, bytes.bytes());
    }
    Key::report_key(*key_path, g.key);
    if (!exists(paths, dialog)) {
        Util::log_and_print("\nERROR: Unable to find DIALOG.TLK in:\n\t%s\n", dialog.c_str());
        Util::log_and_print("\nPlease run this program in your Infinity Engine game directory.\n");
        Util::failwith("Unable to find DIALOG.TLK");
    }
    g.dialog = Tlk::load_tlk(dialog);
    g.dialog_path = dialog;

    g.cd_paths = ini_cd_paths(paths, d);
    // The numbered CD folders follow those from the .INI files, and first_in takes the first hit,
    // so a folder named in an .INI file has priority. They are added whether or not they exist.
    for (int i = 1; i <= 6; ++i) {
        g.cd_paths.push_back(d + "/CD" + std::to_string(i));
    }

    if (exists(paths, dialogf)) {
        g.dialogf = Tlk::load_tlk(dialogf);
        g.dialogf_path = dialogf;
    } else {
        // This text is only for display. Whether there is a female table is told by g.dialogf,
        // which stays empty here.
        g.dialogf_path = "(none)";
    }
    g.script_style = style_of_key(g.key);
    g.override_dirs = s.override_paths;
    // The game's own override folder goes last, because load_resource stops at the first folder
    // that has the file and the caller's folders must win.
    g.override_dirs.push_back(d + "/override");
    // Padding has to come before the search index is built, or entries added to the male table
    // would not be bound in it.
    pad_tables(g);
    create_dialog_search(g);
    return g;
}

// Works without a game folder: the KEY is the null one, only the caller's override folders are
// searched, and no female table is loaded. The male table is read only when the caller names one.
game load_null_game(Case_ins::resolver& paths, const where& s) {
    game g;
    g.paths = &paths;
    g.key = Key::null_key();
    g.game_dir = " -- NO GAME -- ";
    g.override_dirs = s.override_paths;
    if (s.dialog_tlk_path) {
        std::string p = paths.resolve(*s.dialog_tlk_path);
        g.dialog = Tlk::load_tlk(p);
        g.dialog_path = p;
    } else {
        g.dialog = Tlk::null_tlk();
        g.dialog_path = " -- NO DIALOG.TLK -- ";
    }
    g.dialogf_path = " -- NO DIALOGF.TLK -- ";
    g.script_style = Load::script_style::BG;
    create_dialog_search(g);
    return g;
}

// Returns the archive already loaded under this exact path text, or finds and loads it. The
// uncompressed file is sought in the CD folders, the cache and then the game folder; only when all
// of them lack it is a .cbf file sought, in the CD folders and then the game folder.
Biff::biff& load_bif_in_game(game& g, const std::string& bif_path) {
    auto it = g.loaded_biffs.find(bif_path);
    if (it != g.loaded_biffs.end()) {
        return it->second;
    }
    std::vector<std::string> folders = g.cd_paths;
    // The cache is searched as well, so an archive unpacked by an earlier run is used again
    // instead of being decompressed once more.
    folders.push_back(g.game_dir + "/cache");
    std::optional<std::string> found = first_in(*g.paths, folders, bif_path, true);
    std::string p = found ? *found : find_file_in_path(*g.paths, g.game_dir, bif_path);
    Biff::biff b;
    if (found || exists(*g.paths, p)) {
        b = Biff::load_biff(p);
    } else {
        std::string cbf_rel = with_extension(bif_path, ".cbf");
        std::optional<std::string> c = first_in(*g.paths, g.cd_paths, cbf_rel, false);
        if (!c) {
            std::string in_game = find_file_in_path(*g.paths, g.game_dir, cbf_rel);
            if (exists(*g.paths, in_game)) {
                c = in_game;
            }
        }
        if (!c) {
            // Neither form was found, so load_biff is given the path in the game folder and the
            // outcome is left to it.
            b = Biff::load_biff(p);
        } else {
            std::string k = g.paths->resolve(g.game_dir + "/cache/" + bif_path);
            // Only a file that was not there before is listed for deletion. It is listed before
            // the conversion starts, so that a file left by a failed conversion is on the list
            // too.
            if (!exists(*g.paths, k)) {
                g.cbf_cache_files.push_back(k);
            }
            long long length = Cbif::cbf2bif(*g.paths, *c, k);
            // The resolver is told of the new file before load_biff opens it.
            g.paths->note_created(k);
            Util::log_and_print("[%s] decompressed bif file %lld bytes\n", c->c_str(), length);
            b = Biff::load_biff(k);
        }
    }
    // The key is the path as requested, not the place where the file was found, so the next
    // request for it skips the search. A load that raised an error never gets here and is tried
    // again next time.
    return g.loaded_biffs.emplace(bif_path, std::move(b)).first->second;
}

// Looks only in the KEY, never in the override folders. The archive is loaded as a side effect,
// and the returned pointer refers to the entry held in g.loaded_biffs.
key_location find_in_key(game& g, const std::string& name, const std::string& ext) {
    Key::bif_location loc = Key::bif_of_resource(g.key, name, ext);
    Biff::biff& b = load_bif_in_game(g, loc.path);
    return {loc.path, loc.file_index, loc.tileset_index, &b};
}

// The name is compared with its extension, ignoring case.
bool ok_missing(const game& g, const std::string& name) {
    for (const std::string& n : g.ok_missing_list) {
        if (Util::equal_ci(n, name)) {
            return true;
        }
    }
    return false;
}

// Tries the sources in order: an explicit path on its own, the override folders if allowed, the
// KEY, the list of names that may be missing, and last the file name as it stands, relative to the
// current folder. When all fail it raises a failure; quiet drops only the printed messages, not
// the failure.
resource load_resource(const std::string& who, game& g, bool allow_override,
                       const std::string& name, const std::string& ext, if_absent absent) {
    const bool quiet = absent == if_absent::quiet;
    const std::string file = name + "." + ext;
    resource r;
    if (is_explicit_path(name)) {
        r = {Util::load_file(*g.paths, file), file};
    } else {
        bool done = false;
        if (allow_override) {
            for (const std::string& f : g.override_dirs) {
                std::string p = f + "/" + file;
                if (exists(*g.paths, p)) {
                    r = {Util::load_file(*g.paths, p), p};
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            std::optional<Key::bif_location> loc;
            // Only the KEY lookup is guarded. An error while opening or reading the archive passes
            // on to the caller and is not mistaken for an absent resource.
            try {
                loc = Key::bif_of_resource(g.key, name, ext);
            } catch (const Util::Not_found&) {
            }
            if (loc) {
                Biff::biff& b = load_bif_in_game(g, loc->path);
                // Tileset indices in the KEY count from 1 while the archive's count from 0, so
                // index 1 asks for tileset 0. Other types use the file index as it is.
                r.contents = upper_ext(ext) == "TIS" ? Biff::extract_tis(b, loc->tileset_index - 1)
                                                     : Biff::extract_file(b, loc->file_index);
                r.path = g.game_dir + "/" + loc->path;
            } else if (ok_missing(g, file)) {
                // The caller gets empty contents instead of an error, with a path that is only a
                // notice.
                r = {"", "(resource not found)"};
            } else if (exists(*g.paths, file)) {
                r = {Util::load_file(*g.paths, file), file};
            } else {
                if (!quiet) {
                    Util::log_and_print("\nERROR locating resource for '%s'\n", who.c_str());
                    Util::log_and_print("Resource [%s.%s] not found in KEY file:\n\t[%s]\n",
                                        name.c_str(), ext.c_str(),
                                        (g.game_dir + "/chitin.key").c_str());
                }
                Util::failwith("resource [%s.%s] not found for '%s'", name.c_str(), ext.c_str(),
                               who.c_str());
            }
        }
    }
    std::string up = upper_ext(ext);
    // This applies to every source, so an encrypted IDS or 2DA file in an override folder is
    // decrypted as well. Other types are returned as stored.
    if ((up == "IDS" || up == "2DA") && Xor::is_encrypted(r.contents)) {
        r.contents = Xor::decrypt(r.contents);
    }
    return r;
}

// Passes the archive's copy to sink instead of returning it as a string. Unlike load_resource it
// ignores the override folders and does not decrypt. The returned path is that of the archive as
// the KEY names it, which may differ from the file actually opened.
std::string copy_resource(game& g, const std::string& name, const std::string& ext,
                          const Biff::chunk_sink& sink) {
    key_location loc = find_in_key(g, name, ext);
    if (upper_ext(ext) == "TIS") {
        Biff::copy_file(*loc.biff, loc.tileset_index - 1, sink, true);
    } else {
        Biff::copy_file(*loc.biff, loc.file_index, sink, false);
    }
    return g.game_dir + "/" + loc.bif_path;
}

bool file_exists_in_game(game& g, const std::string& file_name) {
    // A name allowed to be missing is not present for that.
    std::vector<std::string> saved = std::move(g.ok_missing_list);
    g.ok_missing_list.clear();
    bool found = false;
    try {
        auto [name, ext] = Util::split(file_name);
        // Existence is judged by contents, so a resource of zero bytes counts as absent, as does
        // one whose loading raises an error.
        found = !load_resource("FILE_EXISTS_IN_GAME", g, true, name, ext, if_absent::quiet)
                     .contents.empty();
    } catch (const Util::Error&) {
        found = false;
    }
    g.ok_missing_list = std::move(saved);
    return found;
}

// Binds the table as it is at this moment. Entries added later have to be bound one by one, as
// append_strings does.
void create_dialog_search(game& g) {
    g.dialog_search.bind_table(g.dialog);
}

// Empties the queue into both tables and returns the length in bytes of the male texts only. Every
// entry is converted before a table is touched, so a conversion error leaves the tables as they
// were and the queue uncleared.
long long append_strings(game& g, std::vector<Tlk::lse>& queue, bool announce) {
    Stats::timer t("add strings to TLK");
    std::size_t n = queue.size();
    Tlk::table male(n, Tlk::blank_entry);
    Tlk::table female(n, Tlk::blank_entry);
    long long chars = 0;
    for (std::size_t k = 0; k < n; ++k) {
        auto [m, f] = Tlk::lse_to_tlk_string(queue[k]);
        chars += static_cast<long long>(m.text.size());
        male[k] = std::move(m);
        female[k] = std::move(f);
    }
    if (announce) {
        Util::log_or_print("%lld characters, %d entries added to DIALOG.TLK\n", chars,
                           static_cast<int>(n));
    }
    queue.clear();
    // Only the new entries are bound: the others keep the texts they were
    // bound with, so a text changed by STRING_SET is never found.
    const std::size_t first = g.dialog.size();
    for (std::size_t k = 0; k < n; ++k) {
        // The index is the one the entry will have once inserted: with 100 entries in the table,
        // three new ones are bound to 100, 101 and 102.
        g.dialog_search.bind(male[k].text, static_cast<int>(first + k));
    }
    // The move takes the texts out of male, so this has to follow the loop that binds them.
    g.dialog.insert(g.dialog.end(), std::make_move_iterator(male.begin()),
                    std::make_move_iterator(male.end()));
    // The female table grows by the same count, which keeps its indices equal to the male ones.
    // Without such a table the female texts are dropped.
    if (g.dialogf) {
        g.dialogf->insert(g.dialogf->end(), std::make_move_iterator(female.begin()),
                          std::make_move_iterator(female.end()));
        g.dialogf_mod = true;
    }
    g.dialog_mod = true;
    return chars;
}

// Walks the resources of the KEY in order and prints those whose contents pass test. Contents are
// loaded with overrides allowed, so the bytes tested may come from an override folder although the
// line printed names the archive from the KEY.
void search_biff_contents_fun(game& g, const printer& print,
                              const std::vector<std::string>& extensions,
                              const std::function<bool(const std::string&)>& test,
                              std::optional<long long> name_offset) {
    std::unordered_set<int> types;
    for (const std::string& e : extensions) {
        // An unknown extension raises here, outside the guarded part below, so it ends the search
        // before any resource is read.
        types.insert(Key::key_of_ext(e));
    }
    // The table may be replaced while we read; walk a copy of what we need.
    const std::vector<Key::resource_entry> entries = g.key.resources;
    const std::vector<Key::bif_entry> biffs = g.key.biffs;
    for (const Key::resource_entry& r : entries) {
        if (types.count(r.res_type) == 0) {
            continue;
        }
        std::string ext = Key::ext_of_key(r.res_type);
        const std::string name = r.name.str();
        try {
            resource res = load_resource("searching BIFF contents", g, true, name, ext);
            if (!test(res.contents)) {
                continue;
            }
            // A BIFF index outside the table gives an empty archive name in the output instead of
            // an invalid access.
            std::string bif =
                r.bif_index >= 0 && static_cast<std::size_t>(r.bif_index) < biffs.size()
                    ? biffs[static_cast<std::size_t>(r.bif_index)].path
                    : std::string();
            const std::optional<long long>& o = name_offset;
            // The string reference takes 4 bytes, so an offset of 8 needs at least 12 bytes of
            // contents. A shorter resource or a negative offset still counts as a match and is
            // printed without its string.
            if (o && *o >= 0 && static_cast<long long>(res.contents.size()) >= *o + 4) {
                long long strref = Util::int_of_str_off(res.contents, *o);
                print(Util::sprintf("%8s.%3s in [%s] matches [%s]\n", name.c_str(), ext.c_str(),
                                    bif.c_str(), Tlk::pretty_print(g.dialog, strref).c_str()));
            } else {
                print(Util::sprintf("%8s.%3s in [%s] matches\n", name.c_str(), ext.c_str(),
                                    bif.c_str()));
            }
        } catch (const Util::Error&) {
            // A resource that cannot be read or tested is skipped.
        }
    }
}

// The patterns are compiled once, before any resource is read. A resource matches when at least
// one pattern is found anywhere in it, ignoring case; an empty list of patterns matches nothing.
void search_biff_contents(game& g, const printer& print, const std::vector<std::string>& extensions,
                          const std::vector<std::string>& patterns,
                          std::optional<long long> name_offset) {
    std::vector<Regex::pattern> res;
    for (const std::string& p : patterns) {
        res.push_back(Regex::regexp_case_fold(p));
    }
    search_biff_contents_fun(
        g, print, extensions,
        [&res](const std::string& contents) {
            for (const Regex::pattern& p : res) {
                if (Regex::search_forward(p, contents)) {
                    return true;
                }
            }
            return false;
        },
        name_offset);
}

// The closed archives stay in loaded_biffs, and load_bif_in_game would return them as they are, so
// call this only after the last archive read.
void close_biffs(game& g) {
    for (auto& [path, b] : g.loaded_biffs) {
        b.close();
    }
}

// A file that cannot be deleted does not stop the others. The list is emptied at the end, so a
// second call does nothing until another archive is unpacked.
void delete_cbf_cache_files(game& g) {
    for (const std::string& k : g.cbf_cache_files) {
        try {
            Case_ins::unix_unlink(*g.paths, k);
        } catch (const Util::Error&) {
            // Already gone: nothing to clean.
        }
    }
    g.cbf_cache_files.clear();
}

}  // namespace Load
