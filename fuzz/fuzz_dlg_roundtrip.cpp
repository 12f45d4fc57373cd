// Any DLG bytes the reader accepts, emitted as D (and TRA) and compiled again
// in memory: the compiled dialogue must write the same bytes as the one read,
// so a DLG already in the writer's layout comes back byte for byte. The first
// byte picks the emitter's settings (comments, texts, TRA output, references
// kept in the TRA text, "// from:" lists, the female table, the states of
// linked dialogues printed commented out); the rest is the dialogue.
//
// The string tables hold the texts that D finds hard to carry (comment marks,
// every delimiter, five tildes, line breaks, a sound holding "*/"), each male
// text and sound once, so that a text printed with --text or --trans finds
// its own reference again. Trigger and action texts are compiled as written
// (no BAF verification), so the comparison sees exactly what the D carried.
//
// What D cannot tell apart is compared as one: a transition trigger that is
// present but empty reads back as none (both print as IF ~~). A trigger or
// action text that no D delimiter can hold makes the emitter refuse the
// dialogue with "cannot put Quenk quotes around"; --transitive refuses a link
// to a name that no resource can have.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogues/dc_compile.h"
#include "dialogues/dlexer.h"
#include "dialogues/dlg.h"
#include "dialogues/dlg_emit.h"
#include "dialogues/dparser.h"
#include "dialogues/emit_options.h"
#include "dialogues/origins.h"
#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/parsing.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "fuzz_common.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "strings/local_strings.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

Tlk::tlk_entry entry(std::string text, std::string sound = "") {
    Tlk::tlk_entry e;
    e.text = std::move(text);
    e.sound = std::move(sound);
    return e;
}

const Tlk::table& dialog() {
    static const Tlk::table t = {
        entry("plain"),
        entry("opens /* a comment", "SND"),
        entry("closes */ one"),
        entry("*/"),
        entry("/* both */ and // a line"),
        entry("a ~tilde~ and \"quotes\""),
        entry("~\"% every delimiter but five tildes"),
        entry("five ~~~~~ tildes and \"quotes\""),
        entry("percent %s %d%%"),
        entry("line\r\nbreaks\nand a star *"),
        entry("/ and * at the ends /"),
        entry("", "EMPTY"),
        entry("sound holds a comment end", "X*/Y"),
        entry("/*/"),
    };
    return t;
}

// Differs from the dialog table in some entries, in text or only in sound.
const Tlk::table& dialogf() {
    static const Tlk::table t = [] {
        Tlk::table f = dialog();
        f[0] = entry("plain, for her");
        f[2] = entry("*/ her */");
        f[5] = entry("");
        f[8] = entry("percent %s %d%%", "FEM");
        return f;
    }();
    return t;
}

std::string bytes_of(Dlg::dlg d) {
    std::string out;
    Dlg::save_dlg(d, out);
    return out;
}

// The dialogue as D keeps it: one form for no trigger and an empty one.
Dlg::dlg as_d_keeps_it(Dlg::dlg d) {
    for (Dlg::state& s : d.states) {
        for (Dlg::trans_ptr& t : s.trans) {
            if (t->trigger && t->trigger->empty()) {
                t = Dlg::duplicate_trans(*t);
                t->trigger.reset();
            }
        }
    }
    return d;
}

template <class F>
auto parse(const std::string& name, const std::string& text, F&& entry) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string(name, text);
    Util::context_guard adopted;
    return entry(Dlexer::initial, *lb);
}

// The D compiler's texts are checked against no game: a check that cannot
// run keeps each trigger and action as written, which the round trip compares.
// The parse joins the compilation, whose counters make its labels.
std::vector<Dc::d_action> d_file(Dc::compilation& c, Dparser::lexer lex, Util::lexbuf& lb) {
    return Dparser::d_file(lex, lb, nullptr, nullptr, {}, Bafparser::unresolved_text::fail, &c);
}

// A TRA file read with no text target, as the round trip writes it.
Dc::trans_pairs tra_file(Dparser::lexer lex, Util::lexbuf& lb) {
    return Dparser::tra_file(lex, lb, {});
}

[[noreturn]] void fail(const char* what, const std::string& detail, const std::string& d,
                       const std::string& tra) {
    // Texts may hold NUL bytes, which %s would stop at.
    const std::string report =
        std::string(what) + ": " + detail + "\n--- D\n" + d + "\n--- TRA\n" + tra + "\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    if (size == 0) {
        return 0;
    }
    const unsigned bits = data[0];
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    Dc::strings strings_;
    const Var::store vars;
    Util::set_modder_mode(false);
    Dlg::emit_options o;
    o.comments = (bits & 1) != 0;
    o.emit_text = (bits & 2) != 0;
    const bool trans = (bits & 4) != 0;
    o.emit_transref = (bits & 8) != 0;
    o.emit_from = (bits & 16) != 0;
    const bool female = (bits & 32) != 0;
    // Without comments the linked states are printed as they are, for reading
    // only: such a D file is not meant to compile.
    const bool transitive = (bits & 64) != 0 && o.comments;

    Dlg::dlg read;
    Dlg::origins from;
    try {
        read = Dlg::load_dlg("FUZZ", in, &from);
    } catch (const Util::Error&) {
        return 0;
    }
    const std::string expected = bytes_of(as_d_keeps_it(read));

    std::string d_text;
    std::string tra_text;
    Dlg::tra_numbers numbers;
    Dlg::tra_out tra_to{tra_text, numbers};
    try {
        Dlg::emit_d(
            o, vars, read, "fuzz.d", dialog(), female ? &dialogf() : nullptr, d_text,
            trans ? &tra_to : nullptr, std::nullopt, Dlg::keep_action_text, transitive, false,
            [&read](const std::string&, const std::string& name) {
                Dlg::dlg other = read;
                other.name = name;
                return other;
            },
            &from);
    } catch (const Util::Failure& e) {
        // Refusals: a text D cannot hold, and a link that --transitive would
        // follow to a name no resource can have.
        if (e.text().rfind("cannot put Quenk quotes around ", 0) == 0 ||
            (transitive && e.text().rfind("invalid resource name [", 0) == 0)) {
            return 0;
        }
        fail("emitting failed", e.printable(), d_text, tra_text);
    }

    Load::game g;

    g.paths = &own_paths();
    g.dialog = dialog();
    if (female) {
        g.dialogf = dialogf();
    }
    Load::create_dialog_search(g);
    strings_.next_strref = static_cast<long long>(g.dialog.size());
    std::string got;
    Dc::compilation c;
    try {
        if (trans) {
            strings_.add_trans_strings(parse("fuzz.tra", tra_text, tra_file));
        }
        std::vector<Dc::pending_action> actions;
        for (Dc::d_action& a : parse("fuzz.d", d_text, [&c](Dparser::lexer lex, Util::lexbuf&lb) {
                 return d_file(c, lex, lb);
             })) {
            actions.emplace_back("fuzz.d", std::move(a));
        }
        Dc::dc(c, strings_, g, actions);
        auto it = c.dialogues.find("FUZZ");
        if (it == c.dialogues.end() || c.dialogues.size() != 1) {
            fail("compiling gave other dialogues", "", d_text, tra_text);
        }
        got = bytes_of(it->second);
    } catch (const Util::Error& e) {
        fail("compiling failed", e.printable(), d_text, tra_text);
    }
    if (got != expected) {
        fail("the dialogue changed", "", d_text, tra_text);
    }
    if (!strings_.strings_to_add.empty() || Util::context_depth() != 0 || Parsing::depth() != 0) {
        fail("strings were added or a parse was left behind", "", d_text, tra_text);
    }
    return 0;
}
