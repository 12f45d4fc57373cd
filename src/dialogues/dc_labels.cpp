// Label resolution, COPY_TRANS expansion and IF_FILE_EXISTS filtering for the
// D compiler.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dialogues/dc_compile.h"
#include "dialogues/dc_compile_detail.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/load.h"

namespace Dc {

namespace detail {

// A negative answer is kept as well as a positive one, so a dialogue the game lacks is looked for
// once per cache. The key is the name exactly as spelled: two spellings of one name are two
// entries and two lookups.
bool d_file_exists(Load::game& game, const std::string& name, phase_cache& cache) {
    auto it = cache.exists.find(name);
    if (it == cache.exists.end()) {
        it = cache.exists.emplace(name, Dc::d_file_exists(game, name)).first;
    }
    return it->second;
}

namespace {

// Callers print the reason first, since this failure carries only a general message. Being
// noreturn, it may stand last in a function that returns a value.
[[noreturn]] void cannot_resolve() {
    throw Util::Failure("cannot resolve label");
}

// (first state, count) of the label among the dialogue's states.
std::pair<long long, long long> find_label(const Dlg::dlg& d, const std::string& label,
                                           phase_cache& cache) {
    // The index of a dialogue is built at its first lookup and not refreshed afterwards, so no
    // state may be added, moved or relabelled while the cache is in use.
    if (cache.index_labels) {
        auto it = cache.labels.find(d.name);
        if (it == cache.labels.end()) {
            auto& index = cache.labels[d.name];
            for (std::size_t i = 0; i < d.states.size(); ++i) {
                // try_emplace leaves an existing slot alone, so the first state number stays while
                // the count grows. Labels a, b, a give a the pair (0, 2) and b the pair (1, 1).
                auto [slot, fresh] =
                    index.try_emplace(d.states[i].label, static_cast<long long>(i), 0);
                (void)fresh;
                ++slot->second.second;
            }
            it = cache.labels.find(d.name);
        }
        auto found = it->second.find(label);
        return found == it->second.end() ? std::pair<long long, long long>{-1, 0} : found->second;
    }
    // The scan goes on past the first match because the caller must be able to tell a unique label
    // from a repeated one. No match leaves (-1, 0).
    std::pair<long long, long long> r{-1, 0};
    for (std::size_t i = 0; i < d.states.size(); ++i) {
        if (d.states[i].label == label) {
            if (r.second == 0) {
                r.first = static_cast<long long>(i);
            }
            ++r.second;
        }
    }
    return r;
}

// Any Util::Error raised by the load counts as "not found", and that answer is cached too. Other
// exceptions pass through and leave nothing in the cache.
bool external_found(Load::game& game, const std::string& name, phase_cache& cache) {
    auto it = cache.external_found.find(name);
    if (it != cache.external_found.end()) {
        return it->second;
    }
    bool found = true;
    try {
        Load::load_resource("just_a_check", game, true, name, "DLG", Load::if_absent::quiet);
    } catch (const Util::Error&) {
        found = false;
    }
    cache.external_found.emplace(name, found);
    return found;
}

}  // namespace

// A label that matches a state wins over its reading as a number: if state 3 of a table dialogue
// is labelled "12", the label "12" gives 3. Only when no state bears the label is "12" taken as
// state number 12.
long long resolve_label(const compilation& c, const std::pair<std::string, std::string>& target,
                        Load::game& game, phase_cache& cache) {
    const auto& [name, label] = target;
    long long number = 0;
    const auto& table = c.dialogues;
    auto it = table.find(name);
    if (it != table.end()) {
        const Dlg::dlg& d = it->second;
        auto [first, count] = find_label(d, label, cache);
        if (count == 1) {
            return first;
        }
        // With two or more bearers there is no telling which state was meant, so this fails even
        // when the label is also a number.
        if (count > 1) {
            Util::log_and_print(
                "ERROR: internal label [%s] appears %lld times in processed DLG [%s]\n",
                label.c_str(), count, name.c_str());
            cannot_resolve();
        }
        // The number is returned as written, with a warning and without a range check; a caller
        // that indexes with it must check it first.
        if (Util::int_of_string_opt(label, number)) {
            Util::log_and_print("WARNING: internal label [%s] not found in processed DLG [%s]\n",
                                label.c_str(), name.c_str());
            return number;
        }
        std::string known;
        for (const Dlg::state& s : d.states) {
            known += " " + s.label;
        }
        Util::log_and_print(
            "ERROR: Cannot resolve internal symbolic label [%s] for DLG [%s]\nKnown labels:%s\n",
            label.c_str(), name.c_str(), known.c_str());
        cannot_resolve();
    }
    // Only modder mode says anything about a missing dialogue, so only then is
    // the game asked.
    if (Util::modder_mode() && !external_found(game, name, cache)) {
        Util::log_and_print_modder("WARNING: couldn't find the file %s.DLG for EXTERN\n",
                                   name.c_str());
    }
    // The states of a dialogue outside the table are not searched, so only a number can be
    // resolved here, whether or not the game has the dialogue.
    if (Util::int_of_string_opt(label, number)) {
        return number;
    }
    Util::log_and_print("ERROR: Cannot resolve external symbolic label [%s] for DLG [%s]\n",
                        label.c_str(), name.c_str());
    cannot_resolve();
}

// A record shared by several states is resolved at the first state that holds it; later visits
// find an Absolute target and pass over it.
void resolve_symbolic_labels(const compilation& c, Dlg::dlg& d, Load::game& game,
                             phase_cache& cache) {
    for (Dlg::state& s : d.states) {
        for (const Dlg::trans_ptr& t : s.trans) {
            if (const auto* sym = std::get_if<Dlg::Symbolic>(&t->next)) {
                long long n = resolve_label(c, {sym->dlg, sym->label}, game, cache);
                // The new target is built in full before the assignment destroys the Symbolic that
                // sym points into.
                t->next = Dlg::Absolute{sym->dlg, n};
            }
        }
    }
}

namespace {

// The table comes before the cache, so a dialogue being compiled is seen in its present state. The
// reference stays valid while other dialogues are added, because a std::map does not move its
// elements.
const Dlg::dlg& locate(const compilation& comp, Load::game& game, const std::string& name,
                       phase_cache& cache) {
    const auto& table = comp.dialogues;
    auto it = table.find(name);
    if (it != table.end()) {
        return it->second;
    }
    auto c = cache.game_dlgs.find(name);
    if (c == cache.game_dlgs.end()) {
        c = cache.game_dlgs.emplace(name, locate_dlg(comp, game, name)).first;
    }
    return c->second;
}

}  // namespace

// Order is kept, and each placeholder gives way in place to as many transitions as its source
// state has: a plain one, a placeholder for a state with two, and another plain one make four. A
// source state without transitions makes the placeholder vanish. The expansion is one level deep:
// a copied transition that is itself a placeholder is not expanded here.
std::vector<Dlg::trans_ptr> pctta(const compilation& comp, Load::game& game,
                                  const std::vector<Dlg::trans_ptr>& ts, phase_cache& cache) {
    std::vector<Dlg::trans_ptr> out;
    out.reserve(ts.size());
    try {
        for (const Dlg::trans_ptr& t : ts) {
            const auto* c = std::get_if<Dlg::Copy>(&t->next);
            if (c == nullptr) {
                out.push_back(t);
                continue;
            }
            const Dlg::dlg& d = locate(comp, game, c->dlg, cache);
            long long n = resolve_label(comp, {c->dlg, c->label}, game, cache);
            // resolve_label lets numbers through unchecked, so this guards the index below: for a
            // dialogue of 5 states, 4 passes and 5 fails. The negative test must come before the
            // cast to an unsigned type.
            if (n < 0 || n >= static_cast<long long>(d.states.size())) {
                Util::log_and_print(
                    "ERROR: COPY_TRANS %s state #%lld out of range 0-%lld, SKIPPED\n",
                    c->dlg.c_str(), n, static_cast<long long>(d.states.size()));
                throw Util::Failure("COPY_TRANS out of range");
            }
            for (const Dlg::trans_ptr& copied : d.states[static_cast<std::size_t>(n)].trans) {
                // Each copy is a record of its own, so a later change to it does not reach the
                // state it came from. Transitions that were no placeholder keep their shared
                // record.
                out.push_back(Dlg::duplicate_trans(*copied));
            }
        }
    } catch (const std::exception&) {
        // Adds the name of the failed step to whatever was printed before, then raises the same
        // exception again. This also covers a dialogue that could not be loaded.
        Util::log_and_print("ERROR: Cannot process COPY_TRANS\n");
        throw;
    }
    return out;
}

// The flag is tested before the game is asked, so a transition without it stays even if its
// dialogue is missing. What stays is the same shared record, in the same order.
std::vector<Dlg::trans_ptr> prife(Load::game& game, const std::vector<Dlg::trans_ptr>& ts,
                                  phase_cache& cache) {
    std::vector<Dlg::trans_ptr> out;
    out.reserve(ts.size());
    for (const Dlg::trans_ptr& t : ts) {
        const auto* s = std::get_if<Dlg::Symbolic>(&t->next);
        if (s != nullptr && s->if_file_exists && !d_file_exists(game, s->dlg, cache)) {
            continue;
        }
        out.push_back(t);
    }
    return out;
}

}  // namespace detail

// Returns by value, so changes to the result do not reach the table.
Dlg::dlg locate_dlg(const compilation& c, Load::game& game, const std::string& name) {
    const auto& table = c.dialogues;
    auto it = table.find(name);
    if (it != table.end()) {
        return it->second;
    }
    // Only read, never written back: the lenient reader will do.
    Load::resource r = Load::load_resource("copy_trans", game, true, name, "DLG");
    return Dlg::load_dlg(name, r.contents);
}

bool d_file_exists(Load::game& game, const std::string& name) {
    return Load::file_exists_in_game(game, name + ".DLG");
}

// A fresh cache has index_labels off, so the states are scanned as they are now and nothing is
// remembered between calls. That makes this form right while states are still changing.
long long resolve_label(const compilation& c, const std::pair<std::string, std::string>& target,
                        Load::game& game) {
    detail::phase_cache cache;
    return detail::resolve_label(c, target, game, cache);
}

void resolve_symbolic_labels(const compilation& c, Dlg::dlg& d, Load::game& game) {
    detail::phase_cache cache;
    detail::resolve_symbolic_labels(c, d, game, cache);
}

// The result holds t itself when it is no placeholder; otherwise it may hold any number of copies,
// including none.
std::vector<Dlg::trans_ptr> expand_copy_trans(const compilation& c, Load::game& game,
                                              const Dlg::trans_ptr& t) {
    detail::phase_cache cache;
    return detail::pctta(c, game, {t}, cache);
}

std::vector<Dlg::trans_ptr> pctta(const compilation& c, Load::game& game,
                                  const std::vector<Dlg::trans_ptr>& ts) {
    detail::phase_cache cache;
    return detail::pctta(c, game, ts, cache);
}

// The result is either t alone or empty.
std::vector<Dlg::trans_ptr> filter_ife_trans(Load::game& game, const Dlg::trans_ptr& t) {
    detail::phase_cache cache;
    return detail::prife(game, {t}, cache);
}

// One cache serves the whole list, so a dialogue named by several transitions is asked for once.
std::vector<Dlg::trans_ptr> prife(Load::game& game, const std::vector<Dlg::trans_ptr>& ts) {
    detail::phase_cache cache;
    return detail::prife(game, ts, cache);
}

}  // namespace Dc
