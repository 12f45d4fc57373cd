/*
 * Overwrites existing game strings for three actions that differ in how they find the string
 * numbers: by number or matching text, by an evaluated expression, or by a numeric range. An
 * action first builds a tra_for_action guard, so its TRA texts are on top of the translation stack
 * while set_string runs, and the guard takes them off on return or on a throw. Entries are written
 * one by one, so those before a failing entry are already set when the action throws.
 */
#include "tp2/install/action_strings.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dialogues/tra_load.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "strings/dc.h"
#include "tp2/patch/eval.h"

namespace Tp {

namespace {

// A copy of the top translation table, loaded with one TRA file, for the
// guard's lifetime: the file's @N texts serve only the action that loaded it.
class tra_for_action {
public:
    tra_for_action(Case_ins::resolver& paths, Dc::strings& strings, const Var::store& vars,
                   const std::optional<std::string>& file)
        : strings_(strings) {
        if (!file) {
            return;
        }
        strings_.push_copy_trans();
        // Set after the push has returned, so a push that throws is not matched by a pop of
        // somebody else's table.
        pushed_ = true;
        try {
            // Variables in the file name are replaced first, then its slashes are adjusted.
            Dc::handle_tra_filename(paths, strings_, Util::slashes(vars.get_string(*file)));
        } catch (...) {
            // A throwing constructor gets no destructor call.
            pop();
            throw;
        }
    }
    ~tra_for_action() { pop(); }
    // A copied guard would pop the same table a second time.
    tra_for_action(const tra_for_action&) = delete;
    tra_for_action& operator=(const tra_for_action&) = delete;

private:
    void pop() noexcept {
        if (pushed_) {
            // Cleared before the pop, so a second call does nothing.
            pushed_ = false;
            try {
                strings_.pop_trans();
            } catch (...) {
                // Only an emptied stack fails, and our push is still on it.
            }
        }
    }
    Dc::strings& strings_;
    bool pushed_ = false;
};

// The number a text spells in decimal (an optional sign, then digits only).
std::optional<long long> decimal(const std::string& text) {
    // "-12" starts its digits at 1 and "12" at 0; an empty text or a lone sign has none left and
    // is refused below.
    std::size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) {
        return std::nullopt;
    }
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') {
            return std::nullopt;
        }
    }
    // strtoll leaves errno alone on success, so an old ERANGE would reject a good number.
    errno = 0;
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) {
        return std::nullopt;
    }
    return n;
}

// Every string of dialog.tlk whose text is exactly this one, newest first.
std::vector<long long> strings_saying(const Load::game& g, const std::string& text) {
    std::vector<long long> found;
    g.dialog_search.any_newest_first(text, [&](int r) {
        // A hit counts after its number is checked against the table and its text compared in
        // full.
        if (r >= 0 && static_cast<std::size_t>(r) < g.dialog.size() &&
            g.dialog[static_cast<std::size_t>(r)].text == text) {
            bool seen = false;
            for (long long f : found) {
                seen = seen || f == r;
            }
            if (!seen) {
                found.push_back(r);
            }
        }
        return false;
    });
    return found;
}

}  // namespace

void run_action(tp_run& run, const Act::STRING_SET& a) {
    tra_for_action tra(*run.game.paths, run.strings(), run.vars(), a.tra_file);
    for (const string_set_entry& e : a.entries) {
        std::vector<long long> targets;
        // A text that reads as a number is taken as one: "123" means string 123, even if some
        // string says "123".
        if (std::optional<long long> n = decimal(e.old_text)) {
            targets.push_back(*n);
        } else {
            targets = strings_saying(run.game, e.old_text);
            if (targets.empty()) {
                Util::log_and_print_text("ERROR: Cannot find string [" + e.old_text + "]\n");
                throw Util::Failure("ERROR: STRING_SET");
            }
        }
        for (long long n : targets) {
            run.strings().set_string(run.game, n, e.new_text, false);
        }
    }
}

void run_action(tp_run& run, const Act::STRING_SET_EVALUATE& a) {
    tra_for_action tra(*run.game.paths, run.strings(), run.vars(), a.tra_file);
    for (const strref_set_entry& e : a.entries) {
        const long long n = eval_pe(run, e.strref);
        // Printed while the guard is alive, so @N texts come from this action's TRA file.
        if (run.game.flags->debug_vexil) {
            Util::log_and_print_text(
                Util::sprintf("Setting %lld to \"", n) +
                run.strings().single_string_of_tlk_string(run.game, e.new_text) + "\"\n");
        }
        run.strings().set_string(run.game, n, e.new_text, false);
    }
}

void run_action(tp_run& run, const Act::STRING_SET_RANGE& a) {
    tra_for_action tra(*run.game.paths, run.strings(), run.vars(), a.tra_file);
    const long long first = eval_pe(run, a.first);
    const long long last = eval_pe(run, a.last);
    // The bounds are evaluated once and both are included: 100 and 102 set three strings, from
    // @100, @101 and @102. A first above last sets none.
    for (long long n = first; n <= last; ++n) {
        run.strings().set_string(run.game, n, Dlg::Trans_string{n}, false);
    }
}

}  // namespace Tp
