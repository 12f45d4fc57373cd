#include "dialogues/dlg.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "dialogues/origins.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/stats.h"
#include "foundation/util.h"

namespace Dlg {

namespace {

constexpr std::string_view signature = "DLG V1.0";
constexpr long long header_size = 52;
constexpr long long state_size = 16;
constexpr long long trans_size = 32;
constexpr long long entry_size = 8;
// How many times over, at most, the states of a file may name its transition
// records.
constexpr long long shared_trans_factor = 8;

constexpr long long has_reply = 0x1;
constexpr long long has_trigger = 0x2;
constexpr long long has_action = 0x4;
constexpr long long is_exit = 0x8;
constexpr long long has_journal = 0x10;
constexpr long long unsolved_bit = 0x40;
constexpr long long solved_bit = 0x100;

// An origin of the dialogue being read, from its state and transition; the
// target's name is at most 8 characters.
struct pending_origin {
    std::array<char, 8> target;
    std::size_t target_size;
    long long target_state;
    long long state;
    long long trans;
    std::string_view target_name() const { return {target.data(), target_size}; }
};

// A read that did not give a dialogue; the lenient reader prints its own
// message for each kind.
enum class fault { signature, too_small, state };

class read_failure : public Util::Failure {
public:
    read_failure(fault kind, long long state, std::string cause, std::string text)
        : Util::Failure(std::move(text)), kind_(kind), state_(state), cause_(std::move(cause)) {}
    fault kind() const { return kind_; }
    long long state() const { return state_; }
    const std::string& cause() const { return cause_; }

private:
    fault kind_;
    long long state_;
    std::string cause_;
};

// How a reader reads: which faults fail, what it says, what it keeps.
struct read_mode {
    // Also fail on a trigger or action text outside the file, which the
    // lenient reader reads as "" with a warning.
    bool strict = false;
    // No warning for such a text (the read repeats one that gave them).
    bool quiet = false;
    // Build the dialogue; without, every check is made and every origin
    // collected, but no state is kept.
    bool keep = true;
};

class reader {
public:
    reader(std::string name, std::string_view buf, read_mode mode)
        : name_(std::move(name)), buf_(buf), mode_(mode) {}

    // Reads into d (with keep), reusing the states and transitions it holds,
    // which nothing else may share. origins, when given, receives the origins
    // of the transitions read.
    void read(dlg& d, std::vector<pending_origin>* origins) {
        if (buf_.size() < signature.size() || buf_.substr(0, signature.size()) != signature) {
            throw read_failure(
                fault::signature, 0, "",
                Util::sprintf("%s is not a valid DLG file (wrong signature)", name_.c_str()));
        }
        if (static_cast<long long>(buf_.size()) < header_size) {
            throw read_failure(
                fault::too_small, 0, "",
                Util::sprintf("%s is not a valid DLG file (too small)", name_.c_str()));
        }
        // Counts and offsets are unsigned in the format; a value past the file
        // fails when its record is read.
        long long n = u32(8);
        state_table_ = u32(12);
        trans_table_ = u32(20);
        state_trigger_table_ = u32(24);
        trans_trigger_table_ = u32(32);
        action_table_ = u32(40);
        const long long flags = state_table_ == 48 ? 0 : Util::int_of_str_off(buf_, 48);
        if (mode_.keep) {
            d.name = name_;
            d.flags = flags;
            // Never reserve more states than the file could hold.
            d.states.reserve(static_cast<std::size_t>(
                std::min<long long>(n, static_cast<long long>(buf_.size()) / state_size)));
        }
        for (long long i = 0; i < n; ++i) {
            try {
                state* s = nullptr;
                if (mode_.keep) {
                    const auto k = static_cast<std::size_t>(i);
                    if (k == d.states.size()) {
                        d.states.emplace_back();
                    }
                    s = &d.states[k];
                }
                read_state(i, origins, s);
            } catch (const Util::Error& e) {
                throw read_failure(fault::state, i, e.printable(),
                                   Util::sprintf("%s: problem loading state %lld: %s",
                                                 name_.c_str(), i, e.printable().c_str()));
            }
        }
        if (mode_.keep) {
            d.states.resize(static_cast<std::size_t>(n));
        }
    }

private:
    long long u32(long long off) const {
        return static_cast<std::uint32_t>(Util::int_of_str_off(buf_, off));
    }

    // Writes the 8-byte target name at off (known to lie in the file) into
    // out, cut before its first NUL and upper-cased as get_string_of_size and
    // uppercase give it, and returns its length.
    std::size_t target_name(long long off, char* out) const {
        const std::string_view field = buf_.substr(static_cast<std::size_t>(off), 8);
        const std::size_t n = std::min(field.find('\0'), field.size());
        for (std::size_t k = 0; k < n; ++k) {
            out[k] = Util::upper_char(field[k]);
        }
        return n;
    }

    // The text of entry i of a trigger or action table into out; none below
    // 0. Without out, only checked.
    void fetch(long long table, long long i, std::string* out) const {
        if (i < 0) {
            if (out != nullptr) {
                out->clear();
            }
            return;
        }
        long long entry = table + entry_size * i;
        long long off = Util::int_of_str_off(buf_, entry);
        long long len = Util::int_of_str_off(buf_, entry + 4);
        if (!Util::in_range(buf_.size(), off, len)) {
            if (mode_.strict) {
                Util::failwith("invalid trigger/action (%lld)", i);
            }
            if (!mode_.quiet) {
                Util::log_or_print(
                    "WARNING: %s has an invalid trigger/action (%lld), defaulting to \"\"\n",
                    name_.c_str(), i);
            }
            if (out != nullptr) {
                out->clear();
            }
            return;
        }
        if (out != nullptr) {
            out->assign(buf_.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len)));
        }
    }
    // The same into an optional text, which holds a text afterwards.
    void fetch(long long table, long long i, std::optional<std::string>* out) const {
        if (out != nullptr && !*out) {
            out->emplace();
        }
        fetch(table, i, out == nullptr ? nullptr : &**out);
    }

    // Reads state i into s, or only checks it without s.
    void read_state(long long i, std::vector<pending_origin>* origins, state* s) {
        long long rec = state_table_ + state_size * i;
        const long long say = Util::int_of_str_off(buf_, rec);
        long long first = u32(rec + 4);
        long long count = u32(rec + 8);
        long long trigger_index = Util::int_of_str_off(buf_, rec + 12);
        fetch(state_trigger_table_, trigger_index, s == nullptr ? nullptr : &s->trigger);
        Util::check_range(buf_.size(), trans_table_ + trans_size * first, trans_size * count);
        // States may share transition records, but a file whose states name
        // many times the records it holds would make memory grow with the
        // square of its size.
        if (count > trans_budget_) {
            Util::failwith("the states name more than %lld transitions", trans_limit());
        }
        trans_budget_ -= count;
        if (s != nullptr) {
            s->trans.reserve(static_cast<std::size_t>(count));
        }
        for (long long j = 0; j < count; ++j) {
            trans* t = nullptr;
            if (s != nullptr) {
                const auto k = static_cast<std::size_t>(j);
                if (k == s->trans.size()) {
                    s->trans.push_back(std::make_shared<trans>());
                } else if (s->trans[k].use_count() != 1) {
                    s->trans[k] = std::make_shared<trans>();
                }
                t = s->trans[k].get();
            }
            read_trans(trans_table_ + trans_size * (first + j), i, j, origins, t);
        }
        if (s == nullptr) {
            return;
        }
        s->trans.resize(static_cast<std::size_t>(count));
        s->say = Tlk_index{say};
        s->weight.reset();
        if (!s->trigger.empty()) {
            s->weight = trigger_index;
        }
        s->label = std::to_string(i);
    }

    // Reads the transition record at o into t, every field of it, or only
    // checks it without t.
    void read_trans(long long o, long long i, long long j, std::vector<pending_origin>* origins,
                    trans* t) const {
        long long flags = Util::int_of_str_off(buf_, o);
        journal_kind kind = journal_kind::Journal;
        if ((flags & unsolved_bit) != 0) {
            kind = journal_kind::Unsolved_journal;
            flags &= ~unsolved_bit;
        } else if ((flags & solved_bit) != 0) {
            kind = journal_kind::Solved_journal;
            flags &= ~solved_bit;
        }
        if ((flags & is_exit) == 0) {
            const long long target_state = Util::int_of_str_off(buf_, o + 28);
            if (origins != nullptr) {
                pending_origin& p = origins->emplace_back();
                p.target_size = target_name(o + 20, p.target.data());
                p.target_state = target_state;
                p.state = i;
                p.trans = j;
            }
            if (t != nullptr) {
                std::array<char, 8> name;
                t->next = Absolute{std::string(name.data(), target_name(o + 20, name.data())),
                                   target_state};
            }
        }
        // Only the texts can fail once the record is known to lie in the file.
        if ((flags & has_action) != 0) {
            fetch(action_table_, Util::int_of_str_off(buf_, o + 16),
                  t == nullptr ? nullptr : &t->action);
        }
        if ((flags & has_trigger) != 0) {
            fetch(trans_trigger_table_, Util::int_of_str_off(buf_, o + 12),
                  t == nullptr ? nullptr : &t->trigger);
        }
        if (t == nullptr) {
            return;
        }
        t->flags = flags & ~0x1FLL;
        if ((flags & is_exit) != 0) {
            t->next = Exit{};
        }
        if ((flags & has_action) == 0) {
            t->action.reset();
        }
        if ((flags & has_trigger) == 0) {
            t->trigger.reset();
        }
        t->journal.reset();
        if ((flags & has_journal) != 0) {
            t->journal =
                std::make_pair(kind, tlk_string(Tlk_index{Util::int_of_str_off(buf_, o + 8)}));
        }
        t->reply.reset();
        if ((flags & has_reply) != 0) {
            t->reply = Tlk_index{Util::int_of_str_off(buf_, o + 4)};
        }
    }

    long long trans_limit() const {
        return shared_trans_factor * (static_cast<long long>(buf_.size()) / trans_size);
    }

    std::string name_;
    std::string_view buf_;
    read_mode mode_;
    long long trans_budget_ = trans_limit();
    long long state_table_ = 0;
    long long trans_table_ = 0;
    long long state_trigger_table_ = 0;
    long long trans_trigger_table_ = 0;
    long long action_table_ = 0;
};

// Origins are recorded only once the whole dialogue has been read, so a file
// that fails to read leaves no origins pointing at states it does not have.
void record(origins& from, const std::string& source, const std::vector<pending_origin>& read) {
    if (read.empty()) {
        return;
    }
    const std::uint32_t id = from.id_of(source);
    for (const pending_origin& p : read) {
        from.add(p.target_name(), p.target_state, id, p.state, p.trans);
    }
}

// The lenient read into d (see reader::read): the empty dialogue for any
// fault, with the fault's message unless quiet; the origins recorded in from
// when given.
void read_leniently(const std::string& name, std::string_view contents, bool quiet, bool keep,
                    origins* from, dlg& d) {
    Stats::timer t("unmarshal DLG");
    std::string upper = Util::uppercase(name);
    try {
        std::vector<pending_origin> read;
        reader(upper, contents, {.strict = false, .quiet = quiet, .keep = keep})
            .read(d, from != nullptr ? &read : nullptr);
        if (from != nullptr) {
            record(*from, upper, read);
        }
        return;
    } catch (const read_failure& f) {
        if (!quiet) {
            switch (f.kind()) {
                case fault::signature:
                    break;
                case fault::too_small: {
                    std::FILE* out = Util::screen();
                    std::fprintf(out, "WARNING: %s is not a valid DLG file (too small)\n",
                                 upper.c_str());
                    std::fflush(out);
                    break;
                }
                case fault::state:
                    Util::log_and_print("ERROR: problem loading state %lld: %s\n", f.state(),
                                        f.cause().c_str());
                    break;
            }
        }
    } catch (const Util::Error&) {
    }
    d.name = std::move(upper);
    d.states.clear();
    d.flags = 0;
}

bool has_alnum(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

bool is_white(char c) {
    return c == '\r' || c == '\n' || c == '\t' || c == ' ';
}

// Appends text to out with every ")" plus white space made ")" + replacement.
void convert_into(std::string& out, std::string_view text, std::string_view replacement) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t p = text.find(')', i);
        if (p == std::string_view::npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, p + 1 - i));
        std::size_t k = p + 1;
        while (k < text.size() && is_white(text[k])) {
            ++k;
        }
        if (k > p + 1) {
            out.append(replacement);
        }
        i = k;
    }
}

}  // namespace

bool operator==(const state& a, const state& b) {
    if (!(a.say == b.say && a.trigger == b.trigger && a.weight == b.weight && a.label == b.label &&
          a.trans.size() == b.trans.size())) {
        return false;
    }
    for (std::size_t i = 0; i < a.trans.size(); ++i) {
        if (a.trans[i] != b.trans[i] &&
            (!a.trans[i] || !b.trans[i] || !(*a.trans[i] == *b.trans[i]))) {
            return false;
        }
    }
    return true;
}

dlg load_dlg_strict(const std::string& name, std::string_view contents, origins* from) {
    dlg d;
    {
        Stats::timer t("unmarshal DLG");
        std::vector<pending_origin> read;
        const std::string upper = Util::uppercase(name);
        reader(upper, contents, {.strict = true}).read(d, from != nullptr ? &read : nullptr);
        if (from != nullptr) {
            record(*from, upper, read);
        }
    }
    Util::log_or_print("[%s.DLG] loaded\n", name.c_str());
    return d;
}

dlg load_dlg(const std::string& name, std::string_view contents, origins* from) {
    dlg d;
    read_leniently(name, contents, false, true, from, d);
    Util::log_or_print("[%s.DLG] loaded\n", name.c_str());
    return d;
}

void preview_dlg(const std::string& name, std::string_view contents, origins* from) {
    dlg none;
    read_leniently(name, contents, false, false, from, none);
    Util::log_or_print("[%s.DLG] loaded\n", name.c_str());
}

void reread_dlg(const std::string& name, std::string_view contents, dlg& d) {
    read_leniently(name, contents, true, true, nullptr, d);
}

long long tlk_ify(const tlk_string& text) {
    if (const auto* i = std::get_if<Tlk_index>(&text)) {
        return i->index;
    }
    if (std::holds_alternative<Local_string>(text)) {
        throw Util::Failure("tlk_ify: ls");
    }
    throw Util::Failure("tlk_ify: ts");
}

namespace {

struct dlg_counts {
    long long total_trans = 0, strig_count = 0, ttrig_count = 0, action_count = 0;
};

dlg_counts counts_of(const dlg& d) {
    dlg_counts c;
    for (const state& s : d.states) {
        c.total_trans += static_cast<long long>(s.trans.size());
        c.strig_count += s.trigger.empty() ? 0 : 1;
        for (const trans_ptr& t : s.trans) {
            c.ttrig_count += t->trigger ? 1 : 0;
            c.action_count += t->action ? 1 : 0;
        }
    }
    return c;
}

}  // namespace

void print_saved(const dlg& d) {
    const dlg_counts c = counts_of(d);
    Util::log_or_print(
        "[%s.DLG] saved\t%lld states, %lld trans, %lld strig, %lld ttrig, %lld actions\n",
        d.name.c_str(), static_cast<long long>(d.states.size()), c.total_trans, c.strig_count,
        c.ttrig_count, c.action_count);
}

void save_dlg(dlg& d, std::string& buffer) {
    save_dlg_quietly(d, buffer);
    print_saved(d);
}

void save_dlg_quietly(dlg& d, std::string& buffer) {
    Stats::timer timer("marshal DLG");
    const long long n = static_cast<long long>(d.states.size());
    const auto [total_trans, strig_count, ttrig_count, action_count] = counts_of(d);
    const long long trans_table = header_size + state_size * n;
    const long long strig_table = trans_table + trans_size * total_trans;
    const long long ttrig_table = strig_table + entry_size * strig_count;
    const long long action_table = ttrig_table + entry_size * ttrig_count;
    const long long text_area = action_table + entry_size * action_count;

    for (long long i = 0; i < n; ++i) {
        d.states[static_cast<std::size_t>(i)].label = std::to_string(i);
    }

    std::string texts;
    // Every text is written in its DLG form (see convert_raw_text).
    auto add_entry = [&](std::string& table, std::string_view raw) {
        std::size_t start = texts.size();
        convert_into(texts, raw, "\r\n");
        table += Util::str_of_int(text_area + static_cast<long long>(start));
        table += Util::str_of_int(static_cast<long long>(texts.size() - start));
    };

    // State triggers are numbered in weight order: the game tries them in
    // that order.
    std::vector<std::size_t> order(d.states.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    auto rank = [&](std::size_t i) {
        const state& s = d.states[i];
        return s.weight ? 0 : !s.trigger.empty() ? 1 : 2;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        int ra = rank(a), rb = rank(b);
        if (ra != rb) {
            return ra < rb;
        }
        return ra == 0 && *d.states[a].weight < *d.states[b].weight;
    });
    std::vector<long long> strig_index(d.states.size(), -1);
    std::string strigs;
    long long strigs_written = 0;
    for (std::size_t i : order) {
        if (!d.states[i].trigger.empty()) {
            strig_index[i] = strigs_written++;
            add_entry(strigs, d.states[i].trigger);
        }
    }

    std::string states, transitions, ttrigs, actions;
    long long trans_written = 0, ttrigs_written = 0, actions_written = 0;
    for (std::size_t i = 0; i < d.states.size(); ++i) {
        const state& s = d.states[i];
        states += Util::str_of_int(tlk_ify(s.say));
        states += Util::str_of_int(trans_written);
        states += Util::str_of_int(static_cast<long long>(s.trans.size()));
        states += Util::str_of_int(strig_index[i]);
        for (const trans_ptr& t : s.trans) {
            ++trans_written;
            // Bits 0 to 4 and the journal kind follow the fields; other bits
            // are kept as they are, without carrying into the derived ones.
            long long flags = t->flags;
            flags |= t->reply ? has_reply : 0;
            flags |= t->trigger ? has_trigger : 0;
            flags |= t->action && has_alnum(*t->action) ? has_action : 0;
            flags |= std::holds_alternative<Exit>(t->next) ? is_exit : 0;
            if (t->journal) {
                flags |= has_journal;
                flags |= t->journal->first == journal_kind::Unsolved_journal ? unsolved_bit : 0;
                flags |= t->journal->first == journal_kind::Solved_journal ? solved_bit : 0;
            }
            transitions += Util::str_of_int(flags);
            transitions += Util::str_of_int(t->reply ? tlk_ify(*t->reply) : -1);
            transitions += Util::str_of_int(t->journal ? tlk_ify(t->journal->second) : 0);
            if (t->trigger) {
                transitions += Util::str_of_int(ttrigs_written++);
                add_entry(ttrigs, *t->trigger);
            } else {
                transitions += Util::str_of_int(0);
            }
            if (t->action) {
                transitions += Util::str_of_int(actions_written++);
                add_entry(actions, *t->action);
            } else {
                transitions += Util::str_of_int(0);
            }
            if (std::holds_alternative<Exit>(t->next)) {
                transitions.append(12, '\0');
            } else if (const auto* a = std::get_if<Absolute>(&t->next)) {
                transitions += Util::str_to_exact_size(a->dlg, 8);
                transitions += Util::str_of_int(a->state);
            } else if (std::holds_alternative<Symbolic>(t->next)) {
                throw Util::Failure("emit_dlg symbolic transition");
            } else {
                throw Util::Failure("unresolved COPY_TRANS");
            }
        }
    }
    if (trans_written != total_trans) {
        throw Util::Failure("trans count mismatch");
    }
    if (strigs_written != strig_count) {
        throw Util::Failure("strig count mismatch");
    }
    if (ttrigs_written != ttrig_count) {
        throw Util::Failure("ttrig count mismatch");
    }
    if (actions_written != action_count) {
        throw Util::Failure("action count mismatch");
    }

    std::string header(signature);
    for (long long v : {n, header_size, total_trans, trans_table, strig_table, strig_count,
                        ttrig_table, ttrig_count, action_table, action_count, d.flags}) {
        header += Util::str_of_int(v);
    }
    buffer.reserve(buffer.size() + static_cast<std::size_t>(text_area) + texts.size());
    buffer += header;
    buffer += states;
    buffer += transitions;
    buffer += strigs;
    buffer += ttrigs;
    buffer += actions;
    buffer += texts;
}

trans_ptr duplicate_trans(const trans& t) {
    return std::make_shared<trans>(t);
}

std::string convert_raw_text(std::string_view text) {
    std::string out;
    convert_into(out, text, "\r\n");
    return out;
}

std::string convert_raw_text_out(std::string_view text,
                                 const std::function<std::string(const std::string&)>& substitute) {
    std::string out;
    convert_into(out, substitute(std::string(text)), "\n");
    return out;
}

void append_converted_out(std::string& out, std::string_view text) {
    // The text never grows here, as a run of white space becomes one line
    // feed: it is copied in place, in the pieces between the runs.
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* const begin = out.data() + start;
    char* w = begin;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t p = text.find(')', i);
        if (p == std::string_view::npos) {
            p = text.size() - 1;
        }
        std::memcpy(w, text.data() + i, p + 1 - i);
        w += p + 1 - i;
        std::size_t k = p + 1;
        while (k < text.size() && is_white(text[k])) {
            ++k;
        }
        if (k > p + 1) {
            *w++ = '\n';
        }
        i = k;
    }
    out.resize(start + static_cast<std::size_t>(w - begin));
}

state make_state_trans(tlk_string say, std::string label, std::vector<trans_ptr> transitions) {
    state s;
    s.say = std::move(say);
    s.trans = std::move(transitions);
    s.label = std::move(label);
    return s;
}

state make_state(tlk_string say, std::string label, std::string dlg_name,
                 std::string target_label) {
    return make_state_trans(
        std::move(say), std::move(label),
        {make_trans_of_next(Symbolic{std::move(dlg_name), std::move(target_label), false})});
}

trans_ptr make_trans_of_next(trans_next next) {
    auto t = std::make_shared<trans>();
    t->next = std::move(next);
    return t;
}

std::vector<from_origin> from_table_find_all(const origins& from, const std::string& dlg,
                                             long long state) {
    std::vector<from_origin> out;
    from.each(dlg, state, [&](std::uint32_t, const std::string& source, long long s, long long t) {
        out.push_back({source, s, t});
    });
    return out;
}

void origins_once(const origins& from, const std::string& dlg, long long state,
                  std::vector<origin_ref>& out) {
    out.clear();
    // Most states have a few origins: a look through those kept finds the
    // repeats, a set takes over for a state entered from many transitions.
    constexpr std::size_t short_list = 16;
    struct seen_origin {
        std::uint32_t source;
        long long state, trans;
        auto operator<=>(const seen_origin&) const = default;
    };
    std::array<seen_origin, short_list> seen;
    std::set<seen_origin> many;
    from.each(dlg, state,
              [&](std::uint32_t id, const std::string& source, long long s, long long t) {
                  const seen_origin o{id, s, t};
                  const std::size_t n = out.size();
                  if (n < short_list) {
                      if (std::find(seen.begin(), seen.begin() + n, o) != seen.begin() + n) {
                          return;
                      }
                      seen[n] = o;
                  } else {
                      if (many.empty()) {
                          many.insert(seen.begin(), seen.end());
                      }
                      if (!many.insert(o).second) {
                          return;
                      }
                  }
                  out.push_back({&source, s, t});
              });
}

}  // namespace Dlg
