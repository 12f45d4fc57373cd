// Chains: conversations in which several speakers talk in turn. Each line
// becomes a state of its speaker's dialogue, linked to the next line's state
// by generated labels; the labels are resolved with all the others at the end
// of the compilation.
#include <string>
#include <utility>
#include <vector>

#include "dialogues/dc_compile.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/load.h"

namespace Dc {

void process_chain(compilation& comp, chain_info c) {
    std::string label = c.label;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        auto& [speaker, text] = c.lines[i];
        std::string next_dlg = c.exit_dlg;
        std::string next_label = c.exit_label;
        if (i + 1 < c.lines.size()) {
            next_dlg = c.lines[i + 1].first;
            next_label = comp.labels().chain_label();
        }
        append_state(comp, speaker, Dlg::make_state(std::move(text), label, next_dlg, next_label));
        label = std::move(next_label);
    }
}

namespace {

std::string shown(const std::optional<std::string>& action) {
    return action ? *action : "\"\"";
}

// One action after the other, joined by a line feed; either may be missing.
std::optional<std::string> join_lf(const std::optional<std::string>& first,
                                   const std::optional<std::string>& second) {
    if (first && second) {
        return *first + "\n" + *second;
    }
    return first ? first : second;
}

// Takes the lines' texts out of c.
void process_one_chain3(compilation& comp, Load::game& game, chain3_info& c) {
    // Lines of speakers whose dialogue the game lacks are left out.
    std::vector<chain_line> lines;
    for (chain_line& l : c.lines) {
        if (l.speaker_if_file_exists && !d_file_exists(game, l.speaker)) {
            continue;
        }
        lines.push_back(std::move(l));
    }
    // Nothing left to say: no state, and no entry that would lead nowhere.
    if (lines.empty()) {
        return;
    }

    std::vector<std::pair<std::string, std::string>> targets;
    targets.reserve(lines.size());
    for (const chain_line& l : lines) {
        targets.emplace_back(l.speaker, comp.labels().chain_label());
    }
    if (!c.variable) {
        targets.front() = {c.dlg, c.label};
    }

    // The endings, each a record of its own: the transitions of an
    // INTERJECT_COPY_TRANS are shared by the tails of its line list.
    std::vector<Dlg::trans_ptr> endings;
    endings.reserve(c.ending.size());
    for (const Dlg::trans_ptr& t : c.ending) {
        endings.push_back(Dlg::duplicate_trans(*t));
    }
    std::optional<std::string> first_do;
    if (c.keep_first_do) {
        if (endings.empty()) {
            throw Util::Failure(
                "ERROR: CHAIN3: 'keep first do with first speaker' requires that you have at "
                "least one exit transition");
        }
        first_do = endings.front()->action;
        for (const Dlg::trans_ptr& t : endings) {
            if (t->action != first_do) {
                Util::log_or_print(
                    "WARNING: I_C_T2: the interjection point (%s %s) has multiple exit "
                    "transitions that have different actions!\nFirst Action: %s\nOther Action: "
                    "%s\n",
                    c.dlg.c_str(), c.label.c_str(), shown(first_do).c_str(),
                    shown(t->action).c_str());
            }
            t->action.reset();
        }
    }

    for (std::size_t i = 0; i < lines.size(); ++i) {
        chain_line& line = lines[i];
        std::vector<Dlg::trans_ptr> onward;
        bool reaches_end = true;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            Dlg::trans_ptr t =
                Dlg::make_trans_of_next(Dlg::Symbolic{targets[j].first, targets[j].second, false});
            t->trigger = lines[j].condition;
            t->action = line.action;
            onward.push_back(std::move(t));
            if (!lines[j].condition) {
                reaches_end = false;
                break;
            }
        }
        std::vector<Dlg::trans_ptr> trans;
        if (reaches_end) {
            for (const Dlg::trans_ptr& e : endings) {
                Dlg::trans_ptr t = Dlg::duplicate_trans(*e);
                t->action = join_lf(e->action, line.action);
                trans.push_back(std::move(t));
            }
        }
        trans.insert(trans.end(), onward.rbegin(), onward.rend());

        Dlg::state s =
            Dlg::make_state_trans(std::move(line.text), targets[i].second, std::move(trans));
        if (i == 0 && c.trigger) {
            s.trigger = *c.trigger;
            s.weight = c.weight;
        }
        append_state(comp, line.speaker, std::move(s));
    }

    if (c.variable) {
        const std::string& v = *c.variable;
        Dlg::trans_ptr entry = Dlg::make_trans_of_next(
            Dlg::Symbolic{targets.front().first, targets.front().second, false});
        const std::optional<std::string>& cond = lines.front().condition;
        const std::string also = cond ? " " + *cond : std::string();
        entry->trigger = Util::sprintf("Global(\"%s\",\"GLOBAL\",0)%s", v.c_str(), also.c_str());
        entry->action =
            join_lf(Util::sprintf("SetGlobal(\"%s\",\"GLOBAL\",1)", v.c_str()), first_do);
        extend_states(comp, game, false, c.dlg, {c.label}, 0, {entry});
    }
}

}  // namespace

void process_chain3(compilation& comp, Load::game& game, chain3_info c) {
    if (!c.all_suffixes) {
        process_one_chain3(comp, game, c);
        return;
    }
    // Every tail of the line list, the shortest first, as a chain of its own;
    // the last, all the lines, is the chain itself.
    const std::size_t n = c.lines.size();
    if (game.flags->debug_vexil) {
        for (std::size_t k = 1; k <= n; ++k) {
            Util::log_and_print("%lld appended has have %lld entries\n",
                                static_cast<long long>(n - k), static_cast<long long>(k));
        }
    }
    c.all_suffixes = false;
    for (std::size_t k = 1; k <= n; ++k) {
        if (game.flags->debug_vexil) {
            Util::log_and_print("Processing the one long %lld\n", static_cast<long long>(k));
        }
        if (k == n) {
            process_one_chain3(comp, game, c);
            break;
        }
        chain3_info tail = c;
        tail.lines.assign(c.lines.begin() + static_cast<std::ptrdiff_t>(n - k), c.lines.end());
        process_one_chain3(comp, game, tail);
    }
}

}  // namespace Dc
