/*
 * Turns the rows of KITLIST numbered above a limit into ADD_KIT text, copying the resources each
 * kit needs into the output folder as it goes. The shared tables are loaded first and searched by
 * kit name for each row, so a missing one stops the run before anything is written. Printing a row
 * also gathers the ability names found in its ability table; their spells are copied once the rows
 * are done. The installing text for the folder comes last, because it is made from the files that
 * are there by then.
 */
#include "tools/kit.h"

#include <optional>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/util.h"
#include "resources/resref.h"
#include "resources/tlk.h"
#include "tools/automate.h"

namespace Kit {

namespace {

constexpr const char* who = "extract kit";
constexpr const char* placeholder = "!XXX YOU MUST FIX ME XXX!";
// Names from the game's tables become file names in the output folder: only
// resource names may, so no table can steer a write outside it.
constexpr std::size_t max_name = 255;

// Each table is held as its unsplit lines; the lookups split a line into words only when they need
// a column.
struct tables {
    table kitlist, clasweap, abclasrq, abclsmod, abdcdsrq, abdcscrq, alignmnt, dualclas, kittable,
        weapprof, stweap25, luabbr;
};

// Loaded with the default absent setting, so a table that cannot be read is reported and raises
// out of extract.
tables load_all(Load::game& g) {
    tables t;
    t.kitlist = load(g, "KITLIST");
    t.clasweap = load(g, "CLASWEAP");
    t.abclasrq = load(g, "ABCLASRQ");
    t.abclsmod = load(g, "ABCLSMOD");
    t.abdcdsrq = load(g, "ABDCDSRQ");
    t.abdcscrq = load(g, "ABDCSCRQ");
    t.alignmnt = load(g, "ALIGNMNT");
    t.dualclas = load(g, "DUALCLAS");
    t.kittable = load(g, "KITTABLE");
    t.weapprof = load(g, "WEAPPROF");
    t.stweap25 = load(g, "25STWEAP");
    t.luabbr = load(g, "LUABBR");
    return t;
}

using mention_list = std::vector<std::pair<std::string, table>>;  // newest first

// Every word of every KITTABLE line of at least 8 words that names a 2DA table.
mention_list collect_mentions(Load::game& g, const table& kittable) {
    mention_list found;  // oldest first, reversed at the end
    for (const std::string& line : kittable) {
        const std::vector<std::string> ws = words(line);
        // Shorter lines are skipped before any of their words is tried as a table name, which also
        // passes over a title line.
        if (ws.size() < 8) {
            continue;
        }
        for (const std::string& w : ws) {
            if (!Resref::is_resource_name(w, max_name)) {
                continue;
            }
            // Most words of a row need not be tables, so a failed load is expected here: it prints
            // nothing and the word is dropped. What loads is kept with its name, so that later
            // kits search it without reading it again.
            try {
                found.emplace_back(w, load(g, w, Load::if_absent::quiet));
            } catch (const Util::Error&) {
            }
        }
    }
    return mention_list(found.rbegin(), found.rend());
}

// The names of the mentioned tables in which some line has the kit number k as its second word.
// The break lists a table once however many of its lines match, but a table mentioned twice is
// listed twice. A second word that is no number is passed over.
std::vector<std::string> kittable_mentions(const mention_list& mentions, long long k) {
    std::vector<std::string> out;
    for (const auto& [name, t] : mentions) {
        for (const std::string& line : t) {
            const std::vector<std::string> ws = words(line);
            long long v = 0;
            if (ws.size() >= 2 && Util::int_of_string_opt(ws[1], v) && v == k) {
                out.push_back(name);
                break;
            }
        }
    }
    return out;
}

void process_ability(std::vector<std::string>& abilities, const std::string& text) {
    for (const std::string& line : lines(text)) {
        for (const std::string& w : words(line)) {
            // For example, GA_SPCL101 has its underscore at index 2 and yields SPCL101. The length
            // test comes first so that index 2 exists, and it leaves a name of at least two
            // characters.
            if (w.size() > 4 && w[2] == '_') {
                abilities.push_back(w.substr(3));
            }
        }
    }
}

void write_bytes(Case_ins::resolver& paths, const Main::output& out, const std::string& path,
                 const std::string& bytes) {
    Util::out_file f = Util::open_for_writing(paths, out.backup, path, true);
    f.write(bytes);
    f.commit();
}

std::string say_line(Load::game& g, const std::string& word) {
    const long long n = Util::int_of_string(word);
    const std::string t = Tlk::pretty_print_q(g.dialog, n, true);
    const std::string f = Tlk::pretty_print_opt(g.dialogf ? &*g.dialogf : nullptr, n);
    // The second text is printed only when it says something different; an absent or equal one
    // leaves a SAY with a single string.
    return f.empty() || f == t ? Util::sprintf("SAY %s\n", t.c_str())
                               : Util::sprintf("SAY %s %s\n", t.c_str(), f.c_str());
}

// Each word gets a blank on both sides, so a and b give " a  b ", and no words give an empty
// string. The kit name can therefore be put directly in front.
std::string col_words(const std::vector<std::string>& ws) {
    std::string s;
    for (const std::string& w : ws) {
        s += " " + w + " ";
    }
    return s;
}

// Prints one kit; w must have at least 9 words, as indexes up to 8 are read unchecked, and extract
// makes sure of it. The pieces are written in the order in which ADD_KIT takes its arguments, so
// none may be moved or left out.
void kit_row(Load::game& g, const Main::output& out, const tables& t, const mention_list& mentions,
             std::vector<std::string>& abilities, const std::vector<std::string>& w) {
    const long long k = Util::int_of_string(w[0]);
    const std::string& name = w[1];
    Util::log_and_print("Kit.extract: Processing %s\n", name.c_str());
    auto line_of = [&](const table& tab) { return "~" + get_line(tab, name) + "~\n"; };
    out.write("ADD_KIT ~" + name + "~\n");
    out.write(line_of(t.clasweap));
    out.write("~" + name + col_words(get_col(t.weapprof, name)) + "~\n");
    for (const table* tab :
         {&t.abclasrq, &t.abclsmod, &t.abdcdsrq, &t.abdcscrq, &t.alignmnt, &t.dualclas}) {
        out.write(line_of(*tab));
    }
    // The ability table, or the fighter's when the kit's is missing, copied
    // under the kit's own table name.
    Resref::check_resource_name(w[5], "KITLIST", max_name);
    std::string contents;
    try {
        contents = Load::load_resource(who, g, true, w[5], "2DA").contents;
    } catch (const Util::Error&) {
        contents = Load::load_resource(who, g, true, "clabfi01", "2DA").contents;
    }
    const std::string p = Util::sprintf("%s/%s.2DA", out.dir.c_str(), w[5].c_str());
    // The text names the very path the copy is written to, so the two must stay built from the
    // same string.
    out.write("~" + p + "~\n");
    write_bytes(*g.paths, out, p, contents);
    process_ability(abilities, contents);
    out.write("~" + col_words(kittable_mentions(mentions, k)) + "~\n");
    out.write("~" + w[7] + " " + w[8] + "~\n");
    const std::vector<std::string> abbr = words(get_line(t.luabbr, name));
    out.write("~" + (abbr.size() >= 2 ? abbr[1] : std::string("Fi0")) + "~\n");
    out.write("~" + col_words(get_col(t.stweap25, name)) + "~\n");
    for (int i = 2; i <= 4; ++i) {
        out.write(say_line(g, w[static_cast<std::size_t>(i)]));
    }
    out.write("\n\n/" + std::string(74, '*') + "/\n\n");
}

}  // namespace

std::vector<std::string> lines(const std::string& text) {
    return Util::split_at(text, "\r\n");
}

std::vector<std::string> words(const std::string& line) {
    return Util::split_at(line, " \t");
}

table load(Load::game& g, const std::string& name, Load::if_absent absent) {
    return lines(Load::load_resource(who, g, true, name, "2DA", absent).contents);
}

std::string get_line_starting_with(const table& t, const std::string& key) {
    const Regex::pattern p = Regex::regexp(key);
    for (const std::string& line : t) {
        if (Regex::string_match(p, line, 0)) {
            return line;
        }
    }
    throw Util::Not_found();
}

std::string get_line(const table& t, const std::string& key) {
    try {
        return get_line_starting_with(t, key);
    } catch (const Util::Not_found&) {
        Util::log_and_print("Kit.extract: cannot find line starting with ~%s~\n", key.c_str());
        return placeholder;
    }
}

// A heading has no word above the row labels, so its index is one less than that of the values.
// With the heading "A B C" and key B, i is 1 and col becomes 2, which in the row "X 5 6 7" picks
// 6. Lines before the heading are skipped.
std::vector<std::string> get_col(const table& t, const std::string& key) {
    std::optional<std::size_t> col;
    std::vector<std::string> out;
    for (const std::string& line : t) {
        const std::vector<std::string> ws = words(line);
        if (!col) {
            for (std::size_t i = 0; i < ws.size(); ++i) {
                if (ws[i] == key) {
                    col = i + 1;
                }
            }
            // The heading line itself gives no value, even when it has just set the column.
            continue;
        }
        if (ws.size() <= *col) {
            throw Util::Invalid_argument("index out of bounds");
        }
        out.push_back(ws[*col]);
    }
    return out;
}

void extract(Load::game& g, const Main::output& out, long long n) {
    const tables t = load_all(g);
    const mention_list mentions = collect_mentions(g, t.kittable);
    std::vector<std::string> abilities;  // a name may stand more than once
    for (const std::string& line : t.kitlist) {
        const std::vector<std::string> w = words(line);
        if (w.size() < 9) {
            continue;
        }
        try {
            if (Util::int_of_string(w[0]) <= n) {
                continue;
            }
            kit_row(g, out, t, mentions, abilities, w);
        } catch (const Util::Error&) {
            // The text is taken inside the handler, while the exception is still the current one.
            const std::string text = Util::printable_current();
            Util::log_and_print("\nKit.extract: ~%s~\n\t%s\n\n", line.c_str(), text.c_str());
            throw Util::Exit{1};
        }
    }
    for (const std::string& name : abilities) {
        if (!Resref::is_resource_name(name, max_name)) {
            continue;
        }
        // A spell that fails to load or be written is left out and the next one follows, unlike a
        // failing kit row. A repeated name just writes the same file again.
        try {
            const std::string bytes = Load::load_resource(who, g, true, name, "SPL").contents;
            write_bytes(*g.paths, out, Util::sprintf("%s/%s.SPL", out.dir.c_str(), name.c_str()),
                        bytes);
        } catch (const Util::Error&) {
        }
    }
    Automate::automate(g, {out.dir}, 0, out);
}

}  // namespace Kit
