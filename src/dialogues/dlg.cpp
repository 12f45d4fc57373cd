#include "dialogues/dlg.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "dialogues/emit_options.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "strings/local_strings.h"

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

struct from_key_hash {
    std::size_t operator()(const std::pair<std::string, long long>& k) const {
        return std::hash<std::string>()(k.first) * 31 + std::hash<long long>()(k.second);
    }
};

struct module_state {
    // Origins per target, oldest first.
    std::unordered_map<std::pair<std::string, long long>, std::vector<from_origin>, from_key_hash>
        from_table{511};
};
module_state the_state;

struct pending_origin {
    std::string target;
    long long target_state;
    from_origin origin;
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

class reader {
public:
    // A strict reader also fails on a trigger or action text outside the file,
    // which the lenient one reads as "" with a warning.
    reader(std::string name, std::string_view buf, bool strict)
        : name_(std::move(name)), buf_(buf), strict_(strict) {}

    dlg read(std::vector<pending_origin>& origins) {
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
        dlg d;
        d.name = name_;
        d.flags = state_table_ == 48 ? 0 : Util::int_of_str_off(buf_, 48);
        // Never reserve more states than the file could hold.
        d.states.reserve(static_cast<std::size_t>(
            std::min<long long>(n, static_cast<long long>(buf_.size()) / state_size)));
        for (long long i = 0; i < n; ++i) {
            try {
                d.states.push_back(read_state(i, origins));
            } catch (const Util::Error& e) {
                throw read_failure(fault::state, i, e.printable(),
                                   Util::sprintf("%s: problem loading state %lld: %s",
                                                 name_.c_str(), i, e.printable().c_str()));
            }
        }
        return d;
    }

private:
    long long u32(long long off) const {
        return static_cast<std::uint32_t>(Util::int_of_str_off(buf_, off));
    }

    // The text of entry i of a trigger or action table; none below 0.
    std::string fetch(long long table, long long i) const {
        if (i < 0) {
            return std::string();
        }
        long long entry = table + entry_size * i;
        long long off = Util::int_of_str_off(buf_, entry);
        long long len = Util::int_of_str_off(buf_, entry + 4);
        if (!Util::in_range(buf_.size(), off, len)) {
            if (strict_) {
                Util::failwith("invalid trigger/action (%lld)", i);
            }
            Util::log_or_print(
                "WARNING: %s has an invalid trigger/action (%lld), defaulting to \"\"\n",
                name_.c_str(), i);
            return std::string();
        }
        return std::string(
            buf_.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len)));
    }

    state read_state(long long i, std::vector<pending_origin>& origins) {
        long long rec = state_table_ + state_size * i;
        state s;
        s.say = Tlk_index{Util::int_of_str_off(buf_, rec)};
        long long first = u32(rec + 4);
        long long count = u32(rec + 8);
        long long trigger_index = Util::int_of_str_off(buf_, rec + 12);
        s.trigger = fetch(state_trigger_table_, trigger_index);
        Util::check_range(buf_.size(), trans_table_ + trans_size * first, trans_size * count);
        // States may share transition records, but a file whose states name
        // many times the records it holds would make memory grow with the
        // square of its size.
        if (count > trans_budget_) {
            Util::failwith("the states name more than %lld transitions", trans_limit());
        }
        trans_budget_ -= count;
        s.trans.reserve(static_cast<std::size_t>(count));
        for (long long j = 0; j < count; ++j) {
            s.trans.push_back(read_trans(trans_table_ + trans_size * (first + j), i, j, origins));
        }
        if (!s.trigger.empty()) {
            s.weight = trigger_index;
        }
        s.label = std::to_string(i);
        return s;
    }

    trans_ptr read_trans(long long o, long long i, long long j,
                         std::vector<pending_origin>& origins) const {
        auto t = std::make_shared<trans>();
        long long flags = Util::int_of_str_off(buf_, o);
        journal_kind kind = journal_kind::Journal;
        if ((flags & unsolved_bit) != 0) {
            kind = journal_kind::Unsolved_journal;
            flags &= ~unsolved_bit;
        } else if ((flags & solved_bit) != 0) {
            kind = journal_kind::Solved_journal;
            flags &= ~solved_bit;
        }
        t->flags = flags & ~0x1FLL;
        if ((flags & is_exit) != 0) {
            t->next = Exit{};
        } else {
            std::string target = Util::uppercase(Util::get_string_of_size(buf_, o + 20, 8));
            long long target_state = Util::int_of_str_off(buf_, o + 28);
            if (emit_opts().emit_from) {
                origins.push_back({target, target_state, {name_, i, j}});
            }
            t->next = Absolute{std::move(target), target_state};
        }
        if ((flags & has_action) != 0) {
            t->action = fetch(action_table_, Util::int_of_str_off(buf_, o + 16));
        }
        if ((flags & has_trigger) != 0) {
            t->trigger = fetch(trans_trigger_table_, Util::int_of_str_off(buf_, o + 12));
        }
        if ((flags & has_journal) != 0) {
            t->journal =
                std::make_pair(kind, tlk_string(Tlk_index{Util::int_of_str_off(buf_, o + 8)}));
        }
        if ((flags & has_reply) != 0) {
            t->reply = Tlk_index{Util::int_of_str_off(buf_, o + 4)};
        }
        return t;
    }

    long long trans_limit() const {
        return shared_trans_factor * (static_cast<long long>(buf_.size()) / trans_size);
    }

    std::string name_;
    std::string_view buf_;
    bool strict_;
    long long trans_budget_ = trans_limit();
    long long state_table_ = 0;
    long long trans_table_ = 0;
    long long state_trigger_table_ = 0;
    long long trans_trigger_table_ = 0;
    long long action_table_ = 0;
};

// Origins are recorded only once the whole dialogue has been read, so a file
// that fails to read leaves no origins pointing at states it does not have.
void record(std::vector<pending_origin>& origins) {
    for (pending_origin& p : origins) {
        the_state.from_table[{std::move(p.target), p.target_state}].push_back(std::move(p.origin));
    }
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

dlg load_dlg_strict(const std::string& name, std::string_view contents) {
    dlg d;
    {
        Stats::timer t("unmarshal DLG");
        std::vector<pending_origin> origins;
        d = reader(Util::uppercase(name), contents, true).read(origins);
        record(origins);
    }
    Util::log_or_print("[%s.DLG] loaded\n", name.c_str());
    return d;
}

dlg load_dlg(const std::string& name, std::string_view contents) {
    dlg d;
    {
        Stats::timer t("unmarshal DLG");
        std::string upper = Util::uppercase(name);
        try {
            std::vector<pending_origin> origins;
            d = reader(upper, contents, false).read(origins);
            record(origins);
        } catch (const read_failure& f) {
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
            d = dlg{upper, {}, 0};
        } catch (const Util::Error&) {
            d = dlg{upper, {}, 0};
        }
    }
    Util::log_or_print("[%s.DLG] loaded\n", name.c_str());
    return d;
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

bool& emit_from() {
    return emit_opts().emit_from;
}

std::vector<from_origin> from_table_find_all(const std::string& dlg, long long state) {
    auto it = the_state.from_table.find({dlg, state});
    if (it == the_state.from_table.end()) {
        return {};
    }
    return std::vector<from_origin>(it->second.rbegin(), it->second.rend());
}

void reset() {
    the_state = module_state{};
    reset_local_strings();
    emit_opts().emit_from = true;
}

}  // namespace Dlg
