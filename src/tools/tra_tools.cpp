#include "tools/tra_tools.h"

#include <algorithm>
#include <cctype>
#include <deque>

#include "dialogues/dlexer.h"
#include "dialogues/dparser.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "resources/tlk.h"
#include "scripts/bafparser.h"
#include "strings/local_strings.h"
#include "strings/trb.h"
#include "tools/output.h"
#include "tools/string_tools.h"
#include "tp2/language/tparser.h"

namespace Main {

namespace {

// A TRA file through the D grammar, with its count, its @N and !N text
// resolved against texts; a missing file fails.
Dc::trans_pairs parse_tra(Case_ins::resolver& paths, const std::string& file,
                          Dc::text_target texts) {
    Dc::trans_pairs pairs = Util::parse_file<Dc::trans_pairs>(
        paths, file, "parsing .tra files",
        [texts](Util::lexbuf& lb) { return Dparser::tra_file(Dlexer::initial, lb, texts); });
    Util::log_or_print("[%s] has %d translation strings\n", file.c_str(),
                       static_cast<int>(pairs.size()));
    return pairs;
}

// The literal text of a translation value; Failure(what) for any other kind.
Tlk::lse literal(const Dlg::tlk_string& s, const char* what) {
    if (const auto* l = std::get_if<Dlg::Local_string>(&s)) {
        return l->lse;
    }
    throw Util::Failure(what);
}

// Every non-overlapping occurrence of from, left to right, replaced by to.
std::string replace_all(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return text;
    }
    std::string out;
    std::size_t pos = 0;
    for (std::size_t i = text.find(from); i != std::string::npos; i = text.find(from, pos)) {
        out.append(text, pos, i - pos);
        out += to;
        pos = i + from.size();
    }
    out.append(text, pos);
    return out;
}

// The three quoted forms a literal text takes in a source file.
std::vector<std::string> quoted_forms(const std::string& t) {
    return {"~" + t + "~", "%" + t + "%", "\"" + t + "\""};
}

// The recorded literals in parse order.
std::deque<Dlg::tlk_string> take_recorded(Dlg::recording& recorded) {
    std::deque<Dlg::tlk_string> got = recorded.take();
    std::reverse(got.begin(), got.end());
    return got;
}

// The text after the last dot; empty without one.
std::string extension_of(const std::string& file) {
    return Util::split(file).second;
}

// The source file parsed for its texts, which go to recorded; its scripts
// checked against g. The target only records: the texts stay as written,
// none resolved or set.
void parse_source(Load::game& g, Bcs::ids_cache& ids, const std::string& file,
                  const std::string& ext, Dlg::recording& recorded) {
    // Read for the texts only: a ~text~ of a script that no reference is
    // found for is not an error here.
    constexpr auto unresolved = Bafparser::unresolved_text::zero;
    const Dc::text_target texts(recorded);
    if (ext == "BAF") {
        Util::parse_file<Bcs::script>(*g.paths, file, "parsing .BAF files",
                                      [&g, &ids, texts](Util::lexbuf& lb) {
                                          return Bafparser::baf_file(g, ids, lb, texts, unresolved);
                                      });
    } else if (ext == "D") {
        Util::parse_file<std::vector<Dc::d_action>>(
            *g.paths, file, "parsing .D files", [&g, &ids, texts](Util::lexbuf& lb) {
                return Dparser::d_file(Dlexer::initial, lb, &g, &ids, texts, unresolved);
            });
    } else {
        Util::parse_file<Tp::tp_file>(
            *g.paths, file, "parsing .TP2 files",
            [texts](Util::lexbuf& lb) { return Tparser::tp_file(lb, texts); });
    }
}

// A mark for the k-th --traify-comment text: control bytes that neither a
// quoted form nor a sound in brackets can contain across.
std::string comment_mark(std::size_t k) {
    return Util::sprintf("\x01%zu\x02", k);
}

}  // namespace

void make_tlk(Dc::strings& strings, Load::game& g, const std::vector<std::string>& files) {
    std::vector<std::pair<long long, Tlk::lse>> entries;
    long long largest = -1;
    for (const std::string& f : files) {
        for (const auto& [n, s] : parse_tra(*g.paths, f, {})) {
            // A table has no entry before 0, nor past the reach of a
            // 32-bit string reference.
            if (n < 0 || n > 0x7fffffff) {
                throw Util::Failure("make_tlk");
            }
            entries.emplace_back(n, literal(s, "make_tlk"));
            largest = std::max(largest, n);
        }
    }
    const long long size = std::max(largest + 1, 1LL);
    Util::log_and_print("New TLK will have %lld entries\n", size);
    Tlk::tlk_entry empty;
    empty.flags = 7;
    Tlk::table t(static_cast<std::size_t>(size), empty);
    for (const auto& [n, l] : entries) {
        t[static_cast<std::size_t>(n)] = Tlk::lse_to_tlk_string(l).first;
    }
    g.dialog = std::move(t);
    g.dialog_mod = true;
    Load::create_dialog_search(g);
    // New strings of this run follow the new table, not the old one.
    strings.next_strref = static_cast<long long>(g.dialog.size());
}

void trbify(Case_ins::resolver& paths, const std::string& file, Dc::text_target texts,
            const output& out, const Util::flags& flags) {
    Dc::trans_pairs pairs = parse_tra(paths, file, texts);
    const std::string path = out.path_for(file, {"trb"});
    if (flags.debug_vexil) {
        Util::log_and_print("I'm trying to save to %s.trb\n\n", path.c_str());
    }
    Util::write_file_atomically(paths, path + ".trb", Dc::trb_of_pairs(pairs));
}

void untraify(Case_ins::resolver& paths, const std::string& d_file, const std::string& tra_file,
              Dc::text_target texts, const output& out, const Util::flags& flags) {
    Dc::trans_pairs pairs = parse_tra(paths, tra_file, texts);
    std::string text = Util::load_file(paths, d_file);
    for (const auto& [n, s] : pairs) {
        const Tlk::lse& l = literal(s, "traify1");
        std::string r;
        if (!l.lse_male.empty()) {
            r = tra_quote(l.lse_male);
            if (!l.lse_male_sound.empty()) {
                r += " [ " + l.lse_male_sound + " ] ";
            }
        }
        if (!l.lse_female.empty() && l.lse_female != l.lse_male) {
            r += " " + tra_quote(l.lse_female) + " ";
            if (!l.lse_female_sound.empty()) {
                r += " [ " + l.lse_female_sound + " ] ";
            }
        }
        // @N only where no digit follows, so @12 leaves @123 alone; a
        // reference that ends the text has no follower and stays.
        const std::string ref = Util::sprintf("@%lld", n);
        std::string replaced;
        std::size_t pos = 0;
        for (std::size_t i = text.find(ref); i != std::string::npos; i = text.find(ref, i + 1)) {
            const std::size_t after = i + ref.size();
            if (after >= text.size() || std::isdigit(static_cast<unsigned char>(text[after]))) {
                continue;
            }
            replaced.append(text, pos, i - pos);
            replaced += r;
            pos = after;
        }
        replaced.append(text, pos);
        text = std::move(replaced);
    }
    const std::string ext = extension_of(d_file);
    const std::string base = out.path_for(d_file, {ext});
    if (flags.debug_vexil) {
        Util::log_and_print("I'm trying to save to %s.%s\n\n", base.c_str(), ext.c_str());
    }
    Util::write_file_atomically(paths, base + "." + ext, text);
}

void traify(Load::game& g, Bcs::ids_cache& ids, const std::string& file, long long first,
            bool comment, const output& out, const Util::flags& flags) {
    const std::string ext = Util::uppercase(extension_of(file));
    if (ext != "BAF" && ext != "D" && ext != "TP2") {
        Util::log_and_print("ERROR: don't know how to --traify files with extension [%s]\n",
                            ext.c_str());
        throw Util::Failure(ext);
    }
    try {
        std::deque<Dlg::tlk_string> recorded;
        {
            // Recorded for this parse alone: a failed one takes its texts with it.
            Dlg::recording rec;
            parse_source(g, ids, file, ext, rec);
            Util::log_or_print("[%s] parsed for --traify\n", file.c_str());
            recorded = take_recorded(rec);
        }
        std::string text = Util::load_file(*g.paths, file);
        const std::string base = out.path_for(file, {"d", "tra", "tp2"});
        const std::string lower_ext = Util::lowercase(extension_of(file));
        if (flags.debug_vexil) {
            Util::log_and_print("I'm trying to save to %s.%s and %s.tra\n\n", base.c_str(),
                                lower_ext.c_str(), base.c_str());
        }
        Util::out_file tra = Util::open_for_writing(*g.paths, out.backup, base + ".tra", true);
        Util::out_file src =
            Util::open_for_writing(*g.paths, out.backup, base + "." + lower_ext, true);
        long long n = first;
        std::vector<std::string> comments;
        for (const Dlg::tlk_string& s : recorded) {
            const Tlk::lse& l = literal(s, "traify1");
            const bool own_female = !l.lse_female.empty() && l.lse_female != l.lse_male;
            std::string line;
            // A female text alone still needs its number and an empty male
            // text before it, or the TRA line would not read back.
            if (l.lse_male.empty() && own_female) {
                line += Util::sprintf("@%-4lld = ~~", n);
            }
            if (!l.lse_male.empty()) {
                line += Util::sprintf("@%-4lld = ", n) + tra_quote(l.lse_male);
                std::string ref = Util::sprintf("@%lld", n);
                if (comment) {
                    // The comment quotes the text again; it goes in as a mark
                    // until the end, so a later literal of the same text does
                    // not replace it inside the comment.
                    ref += comment_mark(comments.size());
                    comments.push_back(" /* ~" + l.lse_male + "~ */");
                }
                for (const std::string& form : quoted_forms(l.lse_male)) {
                    text = replace_all(text, form, ref);
                }
                if (!l.lse_male_sound.empty()) {
                    line += " [" + l.lse_male_sound + "]";
                    text = replace_all(text, "[" + l.lse_male_sound + "]", "");
                }
            }
            if (own_female) {
                // Without a male text nothing in the source took @N, so the
                // female text stays there rather than vanish.
                const bool referenced = !l.lse_male.empty();
                line += " " + tra_quote(l.lse_female);
                for (const std::string& form : quoted_forms(l.lse_female)) {
                    if (referenced) {
                        text = replace_all(text, form, "");
                    }
                }
                if (!l.lse_female_sound.empty()) {
                    line += " [" + l.lse_female_sound + "]";
                    if (referenced) {
                        text = replace_all(text, "[" + l.lse_female_sound + "]", "");
                    }
                }
            }
            tra.write(line + "\n");
            ++n;
        }
        for (std::size_t k = comments.size(); k-- > 0;) {
            text = replace_all(text, comment_mark(k), comments[k]);
        }
        src.write(text);
        // The TRA file first: a source that names @N without its TRA file
        // would lose the texts.
        tra.commit();
        src.commit();
    } catch (...) {
        Util::rethrow_unless_failure(Util::controls::handled);
        const std::string why = Util::printable_current();
        Util::log_and_print("ERROR: problem tra-ifying file [%s]: %s\n", file.c_str(), why.c_str());
        throw;
    }
}

void forceify(Load::game& g, Bcs::ids_cache& ids, const std::string& file) {
    const std::string ext = Util::uppercase(extension_of(file));
    if (ext != "D" && ext != "TP2") {
        Util::log_and_print("ERROR: don't know how to --forceify files with extension [%s]\n",
                            ext.c_str());
        throw Util::Failure(ext);
    }
    try {
        std::deque<Dlg::tlk_string> recorded;
        {
            // Recorded for this parse alone: a failed one takes its texts with it.
            Dlg::recording rec;
            parse_source(g, ids, file, ext, rec);
            Util::log_or_print("[%s] parsed\n", file.c_str());
            recorded = take_recorded(rec);
        }
        std::string text = Util::load_file(*g.paths, file);
        const Tlk::table* female = g.dialogf ? &*g.dialogf : nullptr;
        for (const Dlg::tlk_string& s : recorded) {
            const Tlk::lse& l = literal(s, "forceify1");
            if (l.lse_male.empty()) {
                continue;
            }
            // One look-up serves all three forms, so an absent string is
            // reported once.
            int index = 0;
            try {
                index = Tlk::find_string_fast(l, g.dialog, female, g.dialog_search);
            } catch (const Util::Not_found&) {
                Util::log_and_print(
                    "WARNING: cannot find [%s] in dialog.tlk: not --forceifying that string\n",
                    l.lse_male.c_str());
                continue;
            }
            for (const std::string& form : quoted_forms(l.lse_male)) {
                text = replace_all(text, form, Util::sprintf("!%d ", index) + form);
            }
        }
        print_stdout(text);
    } catch (...) {
        Util::rethrow_unless_failure(Util::controls::handled);
        const std::string why = Util::printable_current();
        Util::log_and_print("ERROR: problem force-ifying file [%s]: %s\n", file.c_str(),
                            why.c_str());
        throw;
    }
}

}  // namespace Main
