/*
 * Turns a list of parsed D statements into dialogues in the compilation's table. dc drives it as
 * passes over the whole list: drop what depends on absent files, create dialogues, load the others
 * the statements name, expand COPY_TRANS, apply the statements in order, and last resolve texts
 * and labels dialogue by dialogue. Each pass relies on table entries and states that earlier ones
 * put there, because the helpers look a dialogue up with table_dlg, which throws instead of
 * loading it. A failure leaves the table partly changed, so the callers discard the compilation
 * then.
 */
#include "dialogues/dc_compile.h"

#include <exception>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dialogues/dc_compile_detail.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/regex.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "resources/key.h"
#include "resources/load.h"
#include "strings/dc.h"

namespace Dc {

namespace detail {

// Finds a dialogue that an earlier phase created or loaded. It never loads one itself: a name
// missing here means make_available was not run for it, or gave up quietly because the file was
// allowed to be absent.
Dlg::dlg& table_dlg(compilation& c, const std::string& name) {
    auto& table = c.dialogues;
    auto it = table.find(name);
    if (it == table.end()) {
        throw Util::Not_found();
    }
    return it->second;
}

// The strict lookup, for statements where a wrong state must stop the compilation. REPLACE and the
// EXTEND forms check the range themselves, because they warn and go on with the next state.
Dlg::state& state_at(Dlg::dlg& d, long long n) {
    if (n < 0 || n >= static_cast<long long>(d.states.size())) {
        throw Util::Invalid_argument("index out of bounds");
    }
    return d.states[static_cast<std::size_t>(n)];
}

}  // namespace detail

using detail::state_at;
using detail::table_dlg;

// Puts the game's dialogue into the table unless the table has one of that name. That first check
// lets a created dialogue win over the game's file, and keeps changes made so far from being
// overwritten by a second load.
void make_available(compilation& c, const std::string& who, Load::game& game,
                    const std::string& name, bool if_file_exists) {
    auto& table = c.dialogues;
    if (table.count(name) != 0) {
        return;
    }
    Load::resource r;
    try {
        r = Load::load_resource(who, game, true, name, "DLG",
                                if_file_exists ? Load::if_absent::quiet : Load::if_absent::report);
    } catch (const Util::Error&) {
        if (game.flags->debug_vexil) {
            Util::log_and_print("File %s is missing.\n", name.c_str());
        }
        // The name stays out of the table here, so table_dlg would throw for it. Callers get by
        // because flagged statements without a file are dropped in the first phase, and flagged
        // chain lines are left out when the chain is processed.
        if (if_file_exists) {
            return;
        }
        throw;
    }
    // The dialogue will be written back: a damaged file must fail rather than
    // come back gutted. An empty resource (a name allowed to be missing) is a
    // dialogue without states.
    Dlg::dlg d = r.contents.empty() ? Dlg::load_dlg(name, r.contents)
                                    : Dlg::load_dlg_strict(name, r.contents);
    table.emplace(name, std::move(d));
}

// Adding at the end keeps the numbers of the existing states: the new state of a dialogue with 10
// states is number 10. The dialogue must be in the table already. The vector may move its
// elements, so a state reference taken before the call is no longer valid after it.
void append_state(compilation& c, const std::string& name, Dlg::state s) {
    table_dlg(c, name).states.push_back(std::move(s));
}

namespace {

// The number that comes back may lie outside the dialogue, so each caller checks it before
// indexing, directly or through state_at.
long long resolve(const compilation& c, Load::game& game, const std::string& dlg,
                  const std::string& label) {
    return resolve_label(c, {dlg, label}, game);
}

// The added text goes in front of the old one: "A" added to "B" gives "A\r\nB". Where there was no
// text, the added one stands alone without a line break.
std::string join_crlf(const std::string& added, const std::optional<std::string>& old) {
    return old ? added + "\r\n" + *old : added;
}

// Swaps whole states in place, so the others keep their numbers. An out-of-range state is skipped
// with a warning and the rest are still replaced.
void replace_states(compilation& c, Load::game& game, const Replace& a) {
    Dlg::dlg& d = table_dlg(c, a.dlg);
    // Weights that differ from a triggered state's place among the triggered
    // states are the dialogue's own choice; REPLACE keeps them.
    long long non_trivial = 0;
    // Counts only states with a trigger. Triggered states weighted 0, 1, 2 give non_trivial 0,
    // wherever untriggered ones lie between them; two weighted 1 and 0 both differ from their
    // place and give 2.
    long long ordinal = 0;
    for (const Dlg::state& s : d.states) {
        if (s.trigger.empty()) {
            continue;
        }
        if (s.weight && *s.weight != ordinal) {
            ++non_trivial;
        }
        ++ordinal;
    }
    for (const Dlg::state& fresh : a.states) {
        long long n = resolve(c, game, a.dlg, fresh.label);
        const auto size = static_cast<long long>(d.states.size());
        if (n < 0 || n >= size) {
            Util::log_or_print("WARNING: REPLACE %lld out of range 0-%lld\n", n, size);
            continue;
        }
        Dlg::state& old = d.states[static_cast<std::size_t>(n)];
        // These branches choose only the message; the weight that is kept is the same in all of
        // them. With trivial weights, a REPLACE that says 9 for a state weighted 4 gets the first
        // warning, and the state stays at 4.
        if (non_trivial == 0 && old.weight && fresh.weight) {
            Util::log_or_print(
                "WARNING: REPLACE ignoring specified WEIGHT for state %lld (%lld).  DLG has "
                "trivial "
                "weights, using weight from DLG (%lld).  Use SET_WEIGHT if you want to change "
                "state "
                "weights.\n",
                n, *fresh.weight, *old.weight);
        } else if (non_trivial != 0 && old.weight && !fresh.weight) {
            Util::log_or_print(
                "WARNING: REPLACE specifies no WEIGHT for state %lld and DLG uses non-trivial "
                "weights.  Using weight from DLG (%lld). [%lld]\n",
                n, *old.weight, non_trivial);
        } else if (non_trivial != 0 && old.weight && fresh.weight && *old.weight != *fresh.weight) {
            Util::log_or_print(
                "WARNING: REPLACE ignoring specified WEIGHT for state %lld (%lld).  Using weight "
                "from DLG (%lld).  Use SET_WEIGHT if you want to change state weights. [%lld]\n",
                n, *fresh.weight, *old.weight, non_trivial);
        }
        // A copy, because the statement is const here. Everything but the weight comes from the
        // statement, the label included.
        Dlg::state replacement = fresh;
        replacement.weight = old.weight;
        old = std::move(replacement);
    }
}

// Puts the trigger in front of those of the chosen transitions. The change goes through the
// pointer, so a record that several states share changes for all of them.
void add_trans_trigger(compilation& c, Load::game& game, const Add_trans_trigger& a) {
    Dlg::dlg& d = table_dlg(c, a.dlg);
    for (const std::string& label : a.labels) {
        Dlg::state& s = state_at(d, resolve(c, game, a.dlg, label));
        std::vector<Dlg::trans_ptr> chosen;
        if (a.trans.empty()) {
            chosen = s.trans;
        } else {
            for (const std::string& text : a.trans) {
                long long n = 0;
                // The numbers arrive as text and are strict: one that is no integer, or is out of
                // range, throws. They are all collected before the first change, so a bad one
                // leaves this state's triggers alone, though states of earlier labels are already
                // changed.
                if (!Util::int_of_string_opt(text, n)) {
                    throw Util::Failure("Not An Integer");
                }
                if (n < 0 || n >= static_cast<long long>(s.trans.size())) {
                    throw Util::Invalid_argument("index out of bounds");
                }
                chosen.push_back(s.trans[static_cast<std::size_t>(n)]);
            }
        }
        for (const Dlg::trans_ptr& t : chosen) {
            t->trigger = join_crlf(a.trigger, t->trigger);
        }
    }
}

// Works like add_trans_trigger on the actions, except for bad transition numbers.
void add_trans_action(compilation& c, Load::game& game, const Add_trans_action& a) {
    Dlg::dlg& d = table_dlg(c, a.dlg);
    for (const std::string& label : a.labels) {
        Dlg::state& s = state_at(d, resolve(c, game, a.dlg, label));
        std::vector<Dlg::trans_ptr> chosen;
        if (a.trans.empty()) {
            chosen = s.trans;
        } else {
            for (long long n : a.trans) {
                // An out-of-range number is passed over without a message: for a state with 2
                // transitions, the list 0, 5 changes only the first.
                if (n >= 0 && n < static_cast<long long>(s.trans.size())) {
                    chosen.push_back(s.trans[static_cast<std::size_t>(n)]);
                }
            }
        }
        for (const Dlg::trans_ptr& t : chosen) {
            t->action = join_crlf(a.action, t->action);
        }
    }
}

// The upper-case names of the KEY's dialogues that one of the patterns (case
// insensitive) matches from its first character, the KEY's last entry first.
// A name the KEY lists twice is treated once, so no text is replaced twice.
std::vector<std::string> key_dialogues_matching(Load::game& game,
                                                const std::vector<std::string>& patterns) {
    // Compiled once up front, as each pattern may be tried on every dialogue name of the KEY.
    std::vector<Regex::pattern> compiled;
    compiled.reserve(patterns.size());
    for (const std::string& p : patterns) {
        compiled.push_back(Regex::regexp_case_fold(p));
    }
    const int dlg_type = Key::key_of_ext("DLG");
    std::vector<std::string> names;
    std::set<std::string> seen;
    const auto& resources = game.key.resources;
    for (auto it = resources.rbegin(); it != resources.rend(); ++it) {
        if (it->res_type != dlg_type) {
            continue;
        }
        std::string name = Util::uppercase(it->name);
        bool matches = false;
        for (const Regex::pattern& p : compiled) {
            if (Regex::string_match(p, name, 0)) {
                matches = true;
                break;
            }
        }
        // The set only tells whether a name was taken before; the vector keeps the order in which
        // the names were met, which is the order they are later changed in.
        if (matches && seen.insert(name).second) {
            names.push_back(name);
        }
    }
    return names;
}

// Replaces every match in the triggers (or the actions) of one dialogue. A
// transition record shared by several states is changed once.
void replace_text_in(Dlg::dlg& d, const Regex::pattern& p, const std::string& templ,
                     bool triggers) {
    // Records are told apart by address, not by content. Without this, replacing "A" by "AA" in a
    // record two states share would give "AAAA"; two separate records with equal text are still
    // both changed.
    std::set<const Dlg::trans*> done;
    for (Dlg::state& s : d.states) {
        if (triggers) {
            // A state's trigger is a string of its own, never shared, so it needs no such check.
            // States have no action, so for actions only the transitions are treated.
            s.trigger = Regex::global_replace(p, templ, s.trigger);
        }
        for (const Dlg::trans_ptr& t : s.trans) {
            if (!done.insert(t.get()).second) {
                continue;
            }
            std::optional<std::string>& text = triggers ? t->trigger : t->action;
            if (text) {
                *text = Regex::global_replace(p, templ, *text);
            }
        }
    }
}

// With a name pattern, the dialogues come from the KEY's names and not from the table, and are
// loaded here because the loading phase could not know them. Each one loaded joins the table and
// is saved with the rest, even if no trigger matched.
void replace_trigger_text(compilation& c, Load::game& game, const Replace_trigger_text& a) {
    const Regex::pattern p = Regex::regexp(a.pattern);
    std::vector<std::string> names{a.dlg};
    if (a.name_is_pattern) {
        names = key_dialogues_matching(game, {a.dlg});
    }
    for (const std::string& name : names) {
        if (a.name_is_pattern) {
            make_available(c, "REPLACE_TRIGGER_TEXT", game, name, false);
        }
        replace_text_in(table_dlg(c, name), p, a.replacement, true);
    }
}

// The same scheme as replace_trigger_text, for actions and with a list of names: either all of
// them are patterns or none is.
void replace_action_text(compilation& c, Load::game& game, const Replace_action_text& a) {
    const Regex::pattern p = Regex::regexp(a.pattern);
    std::vector<std::string> names = a.dlgs;
    if (a.names_are_patterns) {
        names = key_dialogues_matching(game, a.dlgs);
    }
    for (const std::string& name : names) {
        if (a.names_are_patterns) {
            make_available(c, "REPLACE_ACTION_TEXT", game, name, false);
        }
        replace_text_in(table_dlg(c, name), p, a.replacement, false);
    }
}

}  // namespace

// Inserts the transitions into each labelled state, at the front or the end, or at a distance from
// there given by position. CHAIN3 uses it too, with position 0, to add its entry transition at the
// end. The dialogue must be in the table.
void extend_states(compilation& c, Load::game& game, bool top, const std::string& dlg,
                   const std::vector<std::string>& labels, long long position,
                   const std::vector<Dlg::trans_ptr>& transitions) {
    const char* kind = top ? "EXTEND_TOP" : "EXTEND_BOTTOM";
    Dlg::dlg& d = table_dlg(c, dlg);
    for (const std::string& label : labels) {
        long long n = resolve(c, game, dlg, label);
        const auto size = static_cast<long long>(d.states.size());
        if (n < 0 || n >= size) {
            Util::log_or_print("WARNING: %s state #%lld out of range 0-%lld, SKIPPED\n", kind, n,
                               size);
            continue;
        }
        std::vector<Dlg::trans_ptr>& old = d.states[static_cast<std::size_t>(n)].trans;
        const auto count = static_cast<long long>(old.size());
        // Position 0 means none was given: EXTEND_TOP then inserts before all transitions and
        // EXTEND_BOTTOM after them.
        long long at = top ? 0 : count;
        if (position != 0) {
            if (position < 0) {
                Util::failwith("%s #position must be non-negative", kind);
            }
            long long p = position;
            // Too large a position is cut to the last transition. With 3 transitions, position 5
            // becomes 2: EXTEND_TOP then inserts at index 2, EXTEND_BOTTOM at 3 - 2 = 1.
            if (p >= count) {
                Util::log_or_print("WARNING: %s #position %lld out of range 0-%lld\n", kind, p,
                                   count);
                p = count - 1;
            }
            // The bottom form counts back from the end: with 3 transitions, position 1 inserts at
            // index 2, before the last one, while the top form inserts at index 1, after the
            // first.
            at = top ? p : count - p;
        }
        // A state without transitions leaves no place to count from: the new
        // ones are simply its transitions then.
        if (at < 0 || at > count) {
            // With no transitions, the cut above gives p = -1, so at is -1 for the top form and 1
            // for the bottom form; both become 0 here.
            at = count;
        }
        // Only the pointers are inserted, so states named in one EXTEND share the same records,
        // and a later change to one of these transitions shows in all of them.
        old.insert(old.begin() + at, transitions.begin(), transitions.end());
    }
}

// Applies one statement to the table and leaves the statement as it was, so states and chains are
// copied out of it. dc moves APPEND and the chains itself and sends the other kinds here.
void process_action(compilation& c, Load::game& game, const d_action& action) {
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Create> || std::is_same_v<T, Append_early>) {
                // Done in the phases before.
            } else if constexpr (std::is_same_v<T, Append>) {
                Dlg::dlg& d = table_dlg(c, a.dlg);
                d.states.insert(d.states.end(), a.states.begin(), a.states.end());
            } else if constexpr (std::is_same_v<T, Extend_bottom>) {
                extend_states(c, game, false, a.dlg, a.labels, a.position, a.transitions);
            } else if constexpr (std::is_same_v<T, Extend_top>) {
                extend_states(c, game, true, a.dlg, a.labels, a.position, a.transitions);
            } else if constexpr (std::is_same_v<T, Replace>) {
                replace_states(c, game, a);
            } else if constexpr (std::is_same_v<T, Replace_say>) {
                Dlg::dlg& d = table_dlg(c, a.dlg);
                state_at(d, resolve(c, game, a.dlg, a.label)).say = a.text;
            } else if constexpr (std::is_same_v<T, Set_weight>) {
                Dlg::dlg& d = table_dlg(c, a.dlg);
                state_at(d, resolve(c, game, a.dlg, a.label)).weight = a.weight;
            } else if constexpr (std::is_same_v<T, Replace_state_trigger>) {
                Dlg::dlg& d = table_dlg(c, a.dlg);
                for (const std::string& label : a.labels) {
                    state_at(d, resolve(c, game, a.dlg, label)).trigger = a.trigger;
                }
            } else if constexpr (std::is_same_v<T, Add_state_trigger>) {
                Dlg::dlg& d = table_dlg(c, a.dlg);
                for (const std::string& label : a.labels) {
                    Dlg::state& s = state_at(d, resolve(c, game, a.dlg, label));
                    // The new condition comes first, on a line of its own, as in join_crlf.
                    s.trigger = a.trigger + "\r\n" + s.trigger;
                }
            } else if constexpr (std::is_same_v<T, Add_trans_trigger>) {
                add_trans_trigger(c, game, a);
            } else if constexpr (std::is_same_v<T, Add_trans_action>) {
                add_trans_action(c, game, a);
            } else if constexpr (std::is_same_v<T, Replace_trigger_text>) {
                replace_trigger_text(c, game, a);
            } else if constexpr (std::is_same_v<T, Replace_action_text>) {
                replace_action_text(c, game, a);
            } else if constexpr (std::is_same_v<T, Chain>) {
                process_chain(c, a.chain);
            } else {
                // Makes the compiler refuse a new kind in the variant until it has a branch of its
                // own here, instead of treating it as a CHAIN3.
                static_assert(std::is_same_v<T, Chain3>);
                process_chain3(c, game, a.chain);
            }
        },
        action);
}

namespace {

// Whether the statement stays: one that carries IF_FILE_EXISTS for a
// dialogue the game lacks is dropped.
bool stays(Load::game& game, const d_action& action, detail::phase_cache& cache) {
    // Stays false for the kinds that cannot carry the flag, so they are kept without asking for a
    // file. For CHAIN3 only the dialogue of the chain counts; the flags of its lines are judged
    // when the chain is processed.
    bool flagged = false;
    std::string name;
    if (const auto* a = std::get_if<Append>(&action)) {
        flagged = a->if_file_exists;
        name = a->dlg;
    } else if (const auto* e = std::get_if<Append_early>(&action)) {
        flagged = e->if_file_exists;
        name = e->dlg;
    } else if (const auto* c = std::get_if<Chain3>(&action)) {
        flagged = c->chain.if_file_exists;
        name = c->chain.dlg;
    }
    return !flagged || detail::d_file_exists(game, name, cache);
}

// Applies f to every transition array of the statement that the first and
// fourth phases treat: the states of CREATE (unless skip_create), APPEND,
// APPEND_EARLY (with early) and REPLACE, the transitions of EXTEND and the
// ending of CHAIN3.
template <class F>
void each_trans_array(d_action& action, bool skip_create, bool early, F&& f) {
    // f gets the array by reference and may replace it whole, which is how both phases store their
    // result.
    auto states = [&](std::vector<Dlg::state>& ss) {
        for (Dlg::state& s : ss) {
            f(s.trans);
        }
    };
    if (auto* c = std::get_if<Create>(&action)) {
        if (!skip_create) {
            states(c->dlg.states);
        }
    } else if (auto* a = std::get_if<Append>(&action)) {
        states(a->states);
    } else if (auto* e = std::get_if<Append_early>(&action)) {
        if (early) {
            states(e->states);
        }
    } else if (auto* r = std::get_if<Replace>(&action)) {
        states(r->states);
    } else if (auto* b = std::get_if<Extend_bottom>(&action)) {
        f(b->transitions);
    } else if (auto* t = std::get_if<Extend_top>(&action)) {
        f(t->transitions);
    } else if (auto* c3 = std::get_if<Chain3>(&action)) {
        f(c3->chain.ending);
    }
}

void filter_ife(Load::game& game, d_action& action, detail::phase_cache& cache) {
    try {
        // Nothing has left the statements yet in this phase, so CREATE and APPEND_EARLY are both
        // included.
        each_trans_array(action, false, true, [&](std::vector<Dlg::trans_ptr>& ts) {
            ts = detail::prife(game, ts, cache);
        });
    } catch (const std::exception&) {
        Util::log_and_print("ERROR: Cannot process IF_FILE_EXISTS\n");
        throw;
    }
}

}  // namespace

// The first phase for a single statement, with a cache that lasts only for this call. An empty
// result means the statement is to be dropped; dc applies the same test to its list in place.
std::optional<d_action> preprocess_ife_state(Load::game& game, const d_action& action) {
    detail::phase_cache cache;
    if (!stays(game, action, cache)) {
        return std::nullopt;
    }
    return action;
}

// The transition filter for a single statement: it works on a copy and returns that, while dc
// filters its statements where they lie and keeps one cache for all.
d_action preprocess_ife(Load::game& game, const d_action& action) {
    detail::phase_cache cache;
    d_action out = action;
    filter_ife(game, out, cache);
    return out;
}

namespace {

// The dialogues a statement reads or changes, loaded in the third phase.
void make_named_available(compilation& c, Load::game& game, const d_action& action) {
    // The kind's name, handed on to the loader as the one asking for the dialogue.
    const std::string who = action_to_str(action);
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Create>) {
            } else if constexpr (std::is_same_v<T, Append> || std::is_same_v<T, Append_early>) {
                make_available(c, who, game, a.dlg, a.if_file_exists);
            } else if constexpr (std::is_same_v<T, Replace_action_text>) {
                // Patterns are no dialogue names and cannot be loaded as such; the statement loads
                // what they match when it runs.
                if (!a.names_are_patterns) {
                    for (const std::string& n : a.dlgs) {
                        make_available(c, who, game, n, false);
                    }
                }
            } else if constexpr (std::is_same_v<T, Replace_trigger_text>) {
                if (!a.name_is_pattern) {
                    make_available(c, who, game, a.dlg, false);
                }
            } else if constexpr (std::is_same_v<T, Chain>) {
                make_available(c, who, game, a.chain.dlg, false);
                // Every speaker needs an entry, because each line is appended to its speaker's
                // dialogue. The exit is only jumped to, so it is not loaded here.
                for (const auto& line : a.chain.lines) {
                    make_available(c, who, game, line.first, false);
                }
            } else if constexpr (std::is_same_v<T, Chain3>) {
                make_available(c, who, game, a.chain.dlg, a.chain.if_file_exists);
                for (const chain_line& line : a.chain.lines) {
                    make_available(c, who, game, line.speaker, line.speaker_if_file_exists);
                }
            } else {
                // The remaining kinds all name one dialogue in dlg and cannot carry
                // IF_FILE_EXISTS, so an absent file is an error.
                make_available(c, who, game, a.dlg, false);
            }
        },
        action);
}

// Runs f over the statements, naming the phase and the statement's D file
// when it fails.
template <class F>
void each_action(const char* phase, std::vector<pending_action>& actions, F&& f) {
    // The statements are passed as changeable, since most phases rewrite them or move parts out.
    // The first failure ends the phase, and the same exception goes on to the caller.
    for (pending_action& pa : actions) {
        try {
            f(pa.second);
        } catch (const std::exception&) {
            Util::log_and_print("ERROR: %s [%s]: %s\n", phase, pa.first.c_str(),
                                Util::printable_current().c_str());
            throw;
        }
    }
}

// Replaces each text by what run_strings makes of it, as the DLG writer takes only string
// references. The walk goes state by state, each state's own text before those of its transitions,
// and that is the order in which run_strings meets new texts. A shared record is met again with
// its texts already resolved.
void resolve_strings(strings& run_strings, Load::game& game, Dlg::dlg& d) {
    for (Dlg::state& s : d.states) {
        s.say = run_strings.resolve_tlk_string(game, s.say);
        for (const Dlg::trans_ptr& t : s.trans) {
            if (t->reply) {
                t->reply = run_strings.resolve_tlk_string(game, *t->reply);
            }
            if (t->journal) {
                t->journal->second = run_strings.resolve_tlk_string(game, t->journal->second);
            }
        }
    }
}

}  // namespace

// Takes the statements by value because the phases use them up. The table may already hold
// dialogues; those are kept, and go through the last phase as well.
void dc(compilation& c, strings& run_strings, Load::game& game,
        std::vector<pending_action> actions) {
    auto& table = c.dialogues;
    detail::phase_cache ife_cache;
    {
        // Kept in place, in order: the statements are dialogues' worth of
        // states, not copied from phase to phase.
        std::size_t kept = 0;
        // A loop of its own rather than each_action, because the whole entry moves, file name
        // included. Of three statements with the second dropped, the first stays at 0, the third
        // moves to 1, and kept ends at 2.
        for (pending_action& pa : actions) {
            try {
                if (stays(game, pa.second, ife_cache)) {
                    // As long as nothing was dropped, source and target are the same entry, and
                    // moving it onto itself could empty it.
                    if (&actions[kept] != &pa) {
                        actions[kept] = std::move(pa);
                    }
                    ++kept;
                }
            } catch (const std::exception&) {
                Util::log_and_print("ERROR: %s [%s]: %s\n", "preprocess IF_FILE_EXISTS",
                                    pa.first.c_str(), Util::printable_current().c_str());
                throw;
            }
        }
        // Removes the tail of dropped and moved-from entries, which the later phases would
        // otherwise treat as statements.
        actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(kept), actions.end());
    }
    // Runs on the kept statements only, so no transition of a dropped one is looked at.
    each_action("preprocess IF_FILE_EXISTS", actions,
                [&](d_action& a) { filter_ife(game, a, ife_cache); });

    // Comes before any loading: once the name is in the table, make_available returns at once, so
    // an APPEND to a created dialogue reaches the new one even if the game has a file of that
    // name.
    each_action("preprocessing CREATE", actions, [&](d_action& a) {
        auto* cr = std::get_if<Create>(&a);
        if (cr == nullptr) {
            return;
        }
        const std::string& name = cr->dlg.name;
        Util::log_or_print("Adding %s to internal list of available DLGs\n", name.c_str());
        // Catches a second BEGIN of the same name as well as a dialogue already in the table when
        // dc was called.
        if (table.count(name) != 0) {
            Util::log_and_print("BEGIN %s when %s is already loaded/created\n", name.c_str(),
                                name.c_str());
            Util::log_and_print(
                "(you should say BEGIN %s exactly once and before APPEND %s, etc.)\n", name.c_str(),
                name.c_str());
            throw Util::Failure("invalid D file");
        }
        // The states move to the table; the later phases find the dialogue
        // there by the name the statement keeps.
        std::string key = name;
        // name refers into the dialogue that is moved away here, so it must not be read
        // afterwards; key is the copy taken before.
        table.emplace(key, std::move(cr->dlg));
        cr->dlg = Dlg::dlg{std::move(key), {}, 0};
    });

    // Runs before the other statements are applied, so these states stand ahead of those from
    // APPEND and the chains, whatever the order in the D file.
    each_action("preprocessing APPEND_EARLY", actions, [&](d_action& a) {
        if (auto* e = std::get_if<Append_early>(&a)) {
            make_available(c, "APPEND_EARLY", game, e->dlg, e->if_file_exists);
            Dlg::dlg& d = table_dlg(c, e->dlg);
            // Nothing reads the statement's states after this phase.
            d.states.insert(d.states.end(), std::make_move_iterator(e->states.begin()),
                            std::make_move_iterator(e->states.end()));
        }
    });
    // A second pass, to have every dialogue named outright in the table before the first statement
    // changes one. Names created or loaded above are left as they are.
    each_action("preprocessing APPEND_EARLY", actions,
                [&](d_action& a) { make_named_available(c, game, a); });

    detail::phase_cache copy_cache;
    // Done before any action runs, so the copied transitions are those from before EXTEND, REPLACE
    // and the like. The ending of a CHAIN3 must be expanded by now too, because the chain reads
    // its actions and duplicates its records.
    each_action("processing COPY_TRANS", actions, [&](d_action& a) {
        auto expand = [&](std::vector<Dlg::trans_ptr>& ts) {
            ts = detail::pctta(c, game, ts, copy_cache);
        };
        // A created dialogue is treated in the table, where it also holds the
        // states APPEND_EARLY gave it.
        if (auto* cr = std::get_if<Create>(&a)) {
            for (Dlg::state& s : table_dlg(c, cr->dlg.name).states) {
                expand(s.trans);
            }
            return;
        }
        each_trans_array(a, true, false, expand);
    });

    // The dialogues of the game read for COPY_TRANS are done with.
    copy_cache = detail::phase_cache{};

    // Statements run in the order of the list, so each one sees the states and changes of those
    // before it.
    each_action("processing .D actions", actions, [&](d_action& a) {
        // The states and texts of APPEND and the chains move into the
        // dialogues: nothing reads the statement after this phase.
        if (auto* ap = std::get_if<Append>(&a)) {
            Dlg::dlg& d = table_dlg(c, ap->dlg);
            d.states.insert(d.states.end(), std::make_move_iterator(ap->states.begin()),
                            std::make_move_iterator(ap->states.end()));
            return;
        }
        if (auto* ch = std::get_if<Chain>(&a)) {
            process_chain(c, std::move(ch->chain));
            return;
        }
        if (auto* c3 = std::get_if<Chain3>(&a)) {
            process_chain3(c, game, std::move(c3->chain));
            return;
        }
        process_action(c, game, a);
    });
    // What the statements still hold lives on in the dialogues, or nowhere.
    actions = std::vector<pending_action>();

    detail::phase_cache label_cache;
    // Set only for this phase: with all statements applied, no state is added or replaced any
    // more.
    label_cache.index_labels = true;
    // Must come last. Labels may lead into other dialogues and to states that chains or APPEND
    // added late, so all of them have to be in place first. Every dialogue in the table is
    // treated, including those no statement changed.
    for (auto& [name, d] : table) {
        try {
            {
                Stats::timer t("resolve strings");
                try {
                    resolve_strings(run_strings, game, d);
                } catch (const std::exception&) {
                    // Names the step; the outer handler then adds the reason, so a text that fails
                    // gives two messages.
                    Util::log_and_print("ERROR: cannot resolve strings in %s\n", name.c_str());
                    throw;
                }
            }
            Stats::timer t("resolve labels");
            detail::resolve_symbolic_labels(c, d, game, label_cache);
        } catch (const std::exception&) {
            Util::log_and_print("ERROR: %s [%s]: %s\n", "postprocessing", name.c_str(),
                                Util::printable_current().c_str());
            throw;
        }
    }
}

}  // namespace Dc
