#include "tools/string_tools.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/regex.h"
#include "foundation/util.h"
#include "resources/tlk.h"
#include "strings/dc.h"
#include "tools/output.h"

namespace Main {

namespace {

// Texts are joined rather than formatted with %s, so a NUL byte in a string
// reaches the output.
void show_string(const Load::game& g, long long n) {
    std::string male = Tlk::pretty_print(g.dialog, n);
    std::string female = Tlk::pretty_print_opt(g.dialogf ? &*g.dialogf : nullptr, n);
    std::string head = Util::sprintf("String #%lld is ", n);
    if (!female.empty() && female != male) {
        print_stdout(head + male + " (MALE)\n" + head + female + " (FEMALE)\n");
    } else {
        print_stdout(head + male + "\n");
    }
}

std::vector<Regex::pattern> compile_all(const std::vector<std::string>& patterns) {
    std::vector<Regex::pattern> out;
    out.reserve(patterns.size());
    for (const std::string& p : patterns) {
        out.push_back(Regex::regexp_case_fold(p));
    }
    return out;
}

bool any_match(const std::vector<Regex::pattern>& patterns, const std::string& text) {
    return std::any_of(patterns.begin(), patterns.end(), [&text](const Regex::pattern& p) {
        return Regex::search_forward(p, text).has_value();
    });
}

// The indices lo..hi that exist in a table of size entries; a bound past
// either end names no entry, so it only narrows the range.
struct range {
    long long lo, hi;
};
range clamp_range(const std::optional<long long>& min, const std::optional<long long>& max,
                  long long size) {
    long long lo = std::max(min.value_or(0), 0LL);
    long long hi = std::min(max.value_or(size - 1), size - 1);
    return {lo, hi};
}

// The entry's text quoted and its sound in brackets, when it has one.
std::string quoted_with_sound(const Tlk::tlk_entry& e) {
    // Appended rather than prefixed: GCC 12 warns falsely (-Wrestrict) on
    // " " + a temporary string here.
    std::string out = " ";
    out += Tlk::quenk_quotify(e.text);
    if (!e.sound.empty()) {
        out += " [" + e.sound + "]";
    }
    return out;
}

bool same_text_and_sound(const Tlk::tlk_entry& a, const Tlk::tlk_entry& b) {
    return a.text == b.text && a.sound == b.sound;
}

}  // namespace

// A TRA text between tildes, unless it holds one: then the first delimiter
// that lets it read back whole.
std::string tra_quote(const std::string& text) {
    if (text.find('~') == std::string::npos) {
        return "~" + text + "~";
    }
    try {
        return Tlk::quenk_quotify(text);
    } catch (const Util::Failure&) {
        return "~" + text + "~";
    }
}

void show_strings(const Load::game& g, const std::vector<long long>& strings,
                  const std::optional<long long>& min, const std::optional<long long>& max) {
    if (min || max) {
        long long lo = min.value_or(0);
        long long hi = max.value_or(static_cast<long long>(g.dialog.size()) - 1);
        for (long long n = lo; n <= hi; ++n) {
            show_string(g, n);
        }
        return;
    }
    for (long long n : strings) {
        show_string(g, n);
    }
}

void find_strings(const Load::game& g, const std::vector<std::string>& patterns) {
    std::vector<Regex::pattern> compiled = compile_all(patterns);
    for (std::size_t i = 0; i < g.dialog.size(); ++i) {
        if (any_match(compiled, g.dialog[i].text)) {
            const auto n = static_cast<long long>(i);
            print_stdout(Util::sprintf("String #%lld is ", n) + Tlk::pretty_print(g.dialog, n) +
                         "\n");
        }
    }
}

void append_strings(Dc::strings& strings, Load::game& g, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
        strings.resolve_tlk_string(g, Dlg::Local_string{Tlk::lse{t, "", t, ""}});
    }
}

void traify_tlk(const Load::game& g, std::vector<std::string>& patterns,
                const std::optional<long long>& min, const std::optional<long long>& max,
                long long first, const output& out) {
    std::vector<Regex::pattern> compiled = compile_all(patterns);
    patterns.clear();
    const range r = clamp_range(min, max, static_cast<long long>(g.dialog.size()));
    for (long long i = r.lo; i <= r.hi; ++i) {
        const Tlk::tlk_entry& male = g.dialog[static_cast<std::size_t>(i)];
        if (!compiled.empty() && !any_match(compiled, male.text)) {
            continue;
        }
        std::string line = Util::sprintf("@%-5lld =", i + first) + quoted_with_sound(male);
        if (g.dialogf && static_cast<std::size_t>(i) < g.dialogf->size()) {
            const Tlk::tlk_entry& female = (*g.dialogf)[static_cast<std::size_t>(i)];
            if (!same_text_and_sound(female, male)) {
                line += quoted_with_sound(female);
            }
        }
        out.write(line + "\n");
    }
}

void merge_tlk_files(Load::game& g, const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        Tlk::table t = Tlk::load_tlk(f);
        const std::size_t n = std::min(t.size(), g.dialog.size());
        for (std::size_t i = 0; i < n; ++i) {
            g.dialog[i] = std::move(t[i]);
        }
        g.dialog_mod = true;
    }
}

void compare_bytes(Case_ins::resolver& paths, const std::string& a, const std::string& b,
                   const output& out) {
    std::string from = Util::load_file(paths, a);
    std::string to = Util::load_file(paths, b);
    if (from.size() != to.size()) {
        Util::log_and_print("[%s] is %zu bytes while [%s] is %zu bytes\n", a.c_str(), from.size(),
                            b.c_str(), to.size());
        return;
    }
    out.print("\t// patches to turn [%s] into [%s]\n", a.c_str(), b.c_str());
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (from[i] != to[i]) {
            const unsigned v = static_cast<unsigned char>(to[i]);
            out.print("\tWRITE_BYTE 0x%zx %u // 0x%x == '%c'\n", i, v, v, static_cast<int>(v));
        }
    }
}

void compare_tlks(const Load::game& g, const std::string& a, const std::string& b,
                  const std::optional<long long>& min, const std::optional<long long>& max,
                  bool use_strings, const output& out) {
    // A compared table is most often one of the game's own, loaded already.
    const Tlk::table* loaded[] = {&g.dialog, g.dialogf ? &*g.dialogf : nullptr};
    Tlk::table from = Tlk::load_tlk_sharing(a, {loaded[0], loaded[1]});
    Tlk::table to = Tlk::load_tlk_sharing(b, {loaded[0], loaded[1]});
    if (from.size() != to.size()) {
        Util::log_and_print("WARNING: %s has %zu entries, %s has %zu entries\n", a.c_str(),
                            from.size(), b.c_str(), to.size());
    }
    const range r = clamp_range(min, max, static_cast<long long>(std::min(from.size(), to.size())));
    // Only the entries that differ are ever made into texts.
    std::vector<std::size_t> differing;
    if (r.lo <= r.hi) {
        differing = Tlk::differing_entries(from, to, static_cast<std::size_t>(r.lo),
                                           static_cast<std::size_t>(r.hi));
    }
    // A large comparison prints thousands of lines: they are gathered and
    // written in large pieces, their numbers without a format.
    std::string text;
    auto spill = [&](bool all) {
        if (all || text.size() >= 65536) {
            out.write(text);
            text.clear();
        }
    };
    auto tra_ref = [&](std::size_t i) {
        text += '@';
        text += std::to_string(i + 1000000);
    };
    text = "// TP2 File\n";
    try {
        for (std::size_t i : differing) {
            // Quoted before its line starts, so a text that cannot be quoted
            // leaves no part of its line behind.
            const std::string what =
                use_strings ? Tlk::quenk_quotify(std::string(from.text_and_sound(i).first))
                            : std::to_string(i);
            text += "\tSTRING_SET ";
            text += what;
            text += ' ';
            tra_ref(i);
            text += '\n';
            spill(false);
        }
    } catch (...) {
        // The lines before a text that cannot be quoted are printed.
        spill(true);
        throw;
    }
    spill(true);
    out.flush();
    text = "\n// TRA File\n";
    for (std::size_t i : differing) {
        const auto [t, sound] = to.text_and_sound(i);
        tra_ref(i);
        text += " = ";
        text += tra_quote(std::string(t));
        text += " [";
        text += sound;
        text += "]\n";
        spill(false);
    }
    spill(true);
}

}  // namespace Main
