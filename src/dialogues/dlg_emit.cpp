#include "dialogues/dlg_emit.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogues/emit_options.h"
#include "dialogues/origins.h"
#include "foundation/failure.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "resources/resref.h"

namespace Dlg {

namespace {

using namespace std::string_view_literals;

using target = std::pair<std::string, long long>;

void append_number(std::string& out, long long n) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr);
}
// Trigger and action texts and dialogue names go between D string delimiters:
// a tilde, or the next delimiter the text does not hold, so a text with a
// tilde in it still reads back as it was.
std::string d_string(std::string_view text) {
    return Tlk::quenk_quotify(std::string(text));
}
void append_d_string(std::string& out, std::string_view text) {
    if (text.find('~') == std::string_view::npos) {
        out += '~';
        out += text;
        out += '~';
    } else {
        out += d_string(text);
    }
}

// What Tlk::pretty_print_q gives for a reference inside the table: the text
// quoted, and its sound in brackets.
void append_entry(std::string& out, std::string_view text, std::string_view sound) {
    append_d_string(out, text);
    if (!sound.empty()) {
        out += " ["sv;
        out += sound;
        out += ']';
    }
}

// A trigger or action text as D source: the variables substituted, every ")"
// plus white space made ")" LF (which adds or removes no tilde), quoted.
void append_script_text(const Var::store& vars, std::string& out, std::string_view text,
                        std::string& scratch) {
    const std::string_view substituted = vars.substitute(text, scratch);
    if (substituted.find('~') == std::string_view::npos) {
        out += '~';
        append_converted_out(out, substituted);
        out += '~';
    } else {
        std::string converted;
        append_converted_out(converted, substituted);
        out += Tlk::quenk_quotify(converted);
    }
}

// D comments nest, so a text shown inside one must neither open nor close
// one: a blank goes between the two characters of every "/*" and "*/". Each
// such pair holds a star, so only the stars are looked at.
void append_comment_safe(std::string& out, std::string_view text) {
    std::size_t copied = 0;
    for (std::size_t p = text.find('*'); p != std::string_view::npos; p = text.find('*', p + 1)) {
        if (p > 0 && text[p - 1] == '/') {
            out.append(text.substr(copied, p - copied));
            out += ' ';
            copied = p;
        }
        if (p + 1 < text.size() && text[p + 1] == '/') {
            out.append(text.substr(copied, p + 1 - copied));
            out += ' ';
            copied = p + 1;
        }
    }
    out.append(text.substr(copied));
}

// A number where D reads a word (the flags, a FLAGS value, a target state): a
// word cannot begin with "-", so a negative one goes between tildes.
void append_word(std::string& out, long long n) {
    if (n < 0) {
        out += '~';
        append_number(out, n);
        out += '~';
    } else {
        append_number(out, n);
    }
}
std::string word_of(long long n) {
    std::string out;
    append_word(out, n);
    return out;
}

// Turns the emitter's comments off while it lives, and back to what they were
// after.
class comments_off {
public:
    explicit comments_off(emit_options& o) : o_(o), saved_(o.comments) { o.comments = false; }
    ~comments_off() { o_.comments = saved_; }
    comments_off(const comments_off&) = delete;
    comments_off& operator=(const comments_off&) = delete;

private:
    emit_options& o_;
    bool saved_;
};

// Finds the states after a given one whose trigger has a smaller weight, each
// in logarithmic time, so a long dialogue with one heavy state early on does
// not cost the square of its length.
class lower_weights {
public:
    explicit lower_weights(const dlg& d) : n_(d.states.size()) {
        while (leaves_ < n_) {
            leaves_ *= 2;
        }
        min_.assign(2 * leaves_, std::numeric_limits<long long>::max());
        for (std::size_t i = 0; i < n_; ++i) {
            const state& s = d.states[i];
            if (!s.trigger.empty() && s.weight) {
                min_[leaves_ + i] = *s.weight;
            }
        }
        for (std::size_t k = leaves_ - 1; k >= 1; --k) {
            min_[k] = std::min(min_[2 * k], min_[2 * k + 1]);
        }
    }

    // The first state from `from` on with a trigger weighing less than w; the
    // number of states when there is none.
    std::size_t first_below(std::size_t from, long long w) const {
        std::size_t found = find(1, 0, leaves_, from, w);
        return found < n_ ? found : n_;
    }

private:
    std::size_t find(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from,
                     long long w) const {
        if (hi <= from || min_[node] >= w) {
            return n_;
        }
        if (hi - lo == 1) {
            return lo;
        }
        const std::size_t mid = lo + (hi - lo) / 2;
        std::size_t left = find(2 * node, lo, mid, from, w);
        return left < n_ ? left : find(2 * node + 1, mid, hi, from, w);
    }

    std::size_t n_;
    std::size_t leaves_ = 1;
    std::vector<long long> min_;
};

// Texts are bytes and may hold NUL: they are joined into the D text, never
// passed through %s.
class emitter {
public:
    emitter(const emit_options& options, const Var::store& variables, const dlg& main,
            const Tlk::table& dialog, const Tlk::table* dialogf, std::string& out, tra_out* tra,
            std::optional<long long> single_state, const action_rewriter& reprint, bool transitive,
            bool toplevel, const dlg_loader& load, const origins* from)
        : options_(options),
          variables_(variables),
          main_(main),
          dialog_(dialog),
          dialogf_(dialogf),
          out_(out),
          tra_(tra != nullptr ? &tra->text : nullptr),
          numbers_(tra != nullptr ? &tra->numbers : nullptr),
          from_(from),
          single_state_(single_state),
          reprint_(reprint),
          transitive_(transitive),
          toplevel_(toplevel),
          load_(load) {}

    void run() {
        const emit_options& o = options_;
        if (tra_ != nullptr && o.comments) {
            *tra_ += "// " + main_.name + " translation file\n";
        }
        trivial_weights_ = weights_are_trivial(main_);
        if (!single_state_) {
            // A comparison prints one state at a time: only a whole dialogue asks ahead.
            prefetch_texts(main_);
            if (main_.flags == 0) {
                out_ += "BEGIN " + d_string(main_.name) + "\n";
            } else if (o.comments) {
                out_ += "BEGIN " + d_string(main_.name) + " " + word_of(main_.flags) +
                        " // non-zero flags may indicate non-pausing dialogue\n";
            } else {
                out_ += "BEGIN " + d_string(main_.name) + " " + word_of(main_.flags) + "\n";
            }
            if (o.comments && !trivial_weights_) {
                out_ +=
                    "//////////////////////////////////////////////////\n"
                    "// WARNING: this file contains non-trivial WEIGHTs\n"
                    "//////////////////////////////////////////////////\n";
            }
        }
        for (std::size_t i = 0; i < main_.states.size(); ++i) {
            print_state(main_, static_cast<long long>(i), "");
            follow_queue();
        }
    }

private:
    // The texts a dialogue refers to lie scattered over the string tables, so
    // printing them one after another waits on memory for each. Asking for
    // all of them first, in a loop whose reads do not wait on each other, lets
    // the waits overlap.
    void prefetch_texts(const dlg& d) const {
        const auto ask = [this](const tlk_string& text) {
            const auto* index = std::get_if<Tlk_index>(&text);
            if (index == nullptr || index->index < 0) {
                return;
            }
            const auto i = static_cast<std::size_t>(index->index);
            for (const Tlk::table* t : {&dialog_, dialogf_}) {
                if (t != nullptr && i < t->size()) {
                    const std::string_view text_bytes = t->text_and_sound(i).first;
                    for (std::size_t at = 0; at < text_bytes.size(); at += 64) {
                        __builtin_prefetch(text_bytes.data() + at);
                    }
                }
            }
        };
        for (const state& s : d.states) {
            ask(s.say);
            for (const trans_ptr& t : s.trans) {
                if (t->reply) {
                    ask(*t->reply);
                }
                if (t->journal) {
                    ask(t->journal->second);
                }
            }
        }
    }

    // The weights present, in state order, never decrease (from 0).
    static bool weights_are_trivial(const dlg& d) {
        long long last = 0;
        for (const state& s : d.states) {
            if (s.weight) {
                if (*s.weight < last) {
                    return false;
                }
                last = *s.weight;
            }
        }
        return true;
    }

    // Prints the states of other dialogues that the state just printed leads
    // to, newest first. A pair already printed is not printed again, so
    // dialogues that lead to each other do not print without end.
    void follow_queue() {
        while (!queue_.empty()) {
            target t = std::move(queue_.back());
            queue_.pop_back();
            waiting_.erase(t);
            if (!printed_.insert(t).second) {
                continue;
            }
            Resref::check_resource_name(t.first, main_.name + ".DLG");
            auto it = loaded_.find(t.first);
            if (it == loaded_.end()) {
                if (!load_) {
                    Util::failwith("no dialogue but [%s] can be read here", main_.name.c_str());
                }
                it = loaded_.emplace(t.first, load_(main_.name, t.first)).first;
            }
            const dlg& other = it->second;
            // A link to a state the other dialogue does not have is shown by
            // the EXTERN clause that makes it; there is nothing more to print.
            if (t.second < 0 || t.second >= static_cast<long long>(other.states.size())) {
                continue;
            }
            print_state(other, t.second, other.name + " ");
        }
    }

    void enqueue(const std::string& name, long long n) {
        target t{name, n};
        if (printed_.count(t) != 0 || !waiting_.insert(t).second) {
            return;
        }
        queue_.push_back(std::move(t));
    }

    const lower_weights& lower_weights_of(const dlg& d) {
        auto it = weights_.find(&d);
        if (it == weights_.end()) {
            it = weights_.emplace(&d, lower_weights(d)).first;
        }
        return it->second;
    }

    // Appends text to out as it is, unless the state is commented out, where
    // it must not open or close a comment either.
    void put_shown(std::string& out, std::string_view text) const {
        if (in_comment_) {
            append_comment_safe(out, text);
        } else {
            out += text;
        }
    }
    void put_script(std::string& out, std::string_view text) {
        if (in_comment_) {
            quoted_.clear();
            append_script_text(variables_, quoted_, text, vars_);
            append_comment_safe(out, quoted_);
        } else {
            append_script_text(variables_, out, text, vars_);
        }
    }

    // The @N number of a TRA value, writing its line when it is new. With
    // transref the value is the reference, the text only a comment beside it.
    long long tra_number(const std::string& value, long long n, const std::string& text) {
        const emit_options& o = options_;
        // Keyed by the whole entry, female text included, so two strings that
        // differ only in their female text keep their own entries; with
        // transref by the reference too, so each keeps its own.
        std::string keyed;
        if (o.emit_transref) {
            keyed = "#";
            append_number(keyed, n);
            keyed += ' ';
            keyed += value;
        }
        tra_numbers& numbers = *numbers_;
        auto [it, fresh] =
            numbers.tra_texts.try_emplace(o.emit_transref ? keyed : value, numbers.tra_counter + 1);
        const long long k = it->second;
        if (fresh) {
            numbers.tra_counter = k;
            *tra_ += Util::sprintf("@%-3lld = ", k);
            if (o.emit_transref) {
                *tra_ += '#';
                append_number(*tra_, n);
                *tra_ += " /* "sv;
                append_comment_safe(*tra_, text);
                *tra_ += " */"sv;
            } else {
                *tra_ += value;
            }
            *tra_ += "\n"sv;
        }
        return k;
    }

    // Appends the text of a string reference to out, as D source.
    void ts(std::string& out, const tlk_string& text) {
        const auto* index = std::get_if<Tlk_index>(&text);
        if (index == nullptr) {
            throw Util::Failure(std::holds_alternative<Local_string>(text) ? "emit_d:ts: lse"
                                                                           : "emit_d:ts: ts");
        }
        const long long n = index->index;
        const emit_options& o = options_;
        // A reference past the table has no text that could stand for it: the
        // reference itself stands in the D and the TRA text, and the comment
        // says it is invalid.
        if (n < 0 || n >= static_cast<long long>(dialog_.size())) {
            std::string ref = "#";
            append_number(ref, n);
            const std::string invalid = Tlk::pretty_print_q(dialog_, n, true);
            if (tra_ != nullptr) {
                const long long k = tra_number(ref, n, invalid);
                out += '@';
                append_number(out, k);
                if (o.comments) {
                    out += " /* " + invalid + " " + ref + " */";
                }
                return;
            }
            out += o.comments ? ref + " /* " + invalid + " */" : ref;
            return;
        }
        // The male text, then a blank and the female one when there is one
        // that differs: a female table shorter than the dialog table has no
        // text for n. The texts are read where the tables hold them, so a
        // decompile of every dialogue does not copy the tables' entries.
        const auto [male_text, male_sound] = dialog_.text_and_sound(static_cast<std::size_t>(n));
        both_.clear();
        append_entry(both_, male_text, male_sound);
        const std::size_t male = both_.size();
        if (dialogf_ != nullptr && n < static_cast<long long>(dialogf_->size())) {
            // Most female texts are the male ones, and equal entries print
            // equal texts.
            const auto [female_text, female_sound] =
                dialogf_->text_and_sound(static_cast<std::size_t>(n));
            if (female_text != male_text || female_sound != male_sound) {
                female_.clear();
                append_entry(female_, female_text, female_sound);
                if (!female_.empty() && std::string_view(female_) != std::string_view(both_)) {
                    both_ += ' ';
                    both_ += female_;
                }
            }
        }
        if (tra_ != nullptr) {
            const long long k = tra_number(both_, n, both_);
            out += '@';
            append_number(out, k);
            if (o.comments) {
                out += " /* "sv;
                append_comment_safe(out, std::string_view(both_).substr(0, male));
                out += " #"sv;
                append_number(out, n);
                out += " */"sv;
            }
            return;
        }
        if (o.comments && o.emit_text) {
            put_shown(out, both_);
            out += " /* #"sv;
            append_number(out, n);
            out += " */"sv;
        } else if (o.comments) {
            out += '#';
            append_number(out, n);
            out += " /* "sv;
            append_comment_safe(out, both_);
            out += " */"sv;
        } else if (o.emit_text) {
            put_shown(out, both_);
        } else {
            out += '#';
            append_number(out, n);
        }
    }

    void print_state(const dlg& d, long long i, const std::string& prefix) {
        const emit_options& o = options_;
        const state& s = d.states[static_cast<std::size_t>(i)];
        if ((single_state_ && *single_state_ != i) ||
            (o.only_selected_states && !o.is_selected(i)) || (toplevel_ && s.trigger.empty())) {
            return;
        }
        // Printed straight into the D text: a failure ends the emission, and
        // emit_d cuts the text back.
        std::string& text = out_;
        try {
            const bool commented = !prefix.empty() && o.comments;
            in_comment_ = commented;
            text += "\n"sv;
            if (commented) {
                text += "/* "sv;
            }
            text += "IF "sv;
            if (!trivial_weights_ && !s.trigger.empty() && s.weight) {
                text += "WEIGHT #"sv;
                append_number(text, *s.weight);
                text += ' ';
                if (o.comments) {
                    std::string later;
                    const lower_weights& lw = lower_weights_of(d);
                    for (std::size_t j = lw.first_below(static_cast<std::size_t>(i) + 1, *s.weight);
                         j < d.states.size(); j = lw.first_below(j + 1, *s.weight)) {
                        later += ' ';
                        append_number(later, static_cast<long long>(j));
                    }
                    if (!later.empty()) {
                        text += "/* Triggers after states #:" + later +
                                " even though they appear after this state */\n";
                    }
                }
            }
            put_script(text, s.trigger);
            text += " THEN BEGIN "sv;
            text += prefix;
            append_number(text, i);
            if (o.emit_from && o.comments) {
                text += " // from:"sv;
                origins_.clear();
                if (from_ != nullptr) {
                    origins_once(*from_, d.name, i, origins_);
                }
                for (const origin_ref& f : origins_) {
                    text += ' ';
                    if (*f.dlg != d.name) {
                        put_shown(text, *f.dlg);
                        text += ':';
                    }
                    append_number(text, f.state);
                    text += '.';
                    append_number(text, f.trans);
                }
            }
            text += "\n  SAY "sv;
            ts(text, s.say);
            text += "\n"sv;
            for (std::size_t j = 0; j < s.trans.size(); ++j) {
                transition(d, static_cast<long long>(j), *s.trans[j]);
            }
            text += commented ? "END */\n"sv : "END\n"sv;
            in_comment_ = false;
        } catch (const Util::Error& e) {
            in_comment_ = false;
            std::FILE* screen = Util::screen();
            std::fprintf(screen, "ERROR: problem emitting state %lld: %s\n", i,
                         e.printable().c_str());
            std::fflush(screen);
            throw;
        }
    }

    void transition(const dlg& d, long long j, const trans& t) {
        try {
            // Worked out in this order so that the @N numbers go to the journal
            // text first, then the strings of the action, then the reply.
            next_.clear();
            if (std::holds_alternative<Exit>(t.next)) {
                next_ = " EXIT"sv;
            } else if (const auto* a = std::get_if<Absolute>(&t.next)) {
                if (a->dlg == d.name) {
                    next_ = " GOTO "sv;
                    append_word(next_, a->state);
                } else {
                    next_ = " EXTERN "sv;
                    if (in_comment_) {
                        append_comment_safe(next_, d_string(a->dlg));
                    } else {
                        append_d_string(next_, a->dlg);
                    }
                    next_ += ' ';
                    append_word(next_, a->state);
                    if (transitive_) {
                        enqueue(a->dlg, a->state);
                    }
                }
            } else if (std::holds_alternative<Symbolic>(t.next)) {
                throw Util::Failure("emit_d : symbolic next");
            } else {
                throw Util::Failure("emit_d : unresolved COPY_TRANS");
            }
            journal_.clear();
            if (t.journal) {
                static constexpr const char* words[] = {" JOURNAL ", " SOLVED_JOURNAL ",
                                                        " UNSOLVED_JOURNAL "};
                journal_ = words[static_cast<int>(t.journal->first)];
                ts(journal_, t.journal->second);
            }
            action_.clear();
            if (t.action) {
                action_ = " DO "sv;
                if (tra_ == nullptr) {
                    put_script(action_, *t.action);
                } else {
                    comments_off off(options_);
                    const std::string reprinted = reprint_(*t.action, [this](long long n) {
                        std::string text;
                        ts(text, Tlk_index{n});
                        return text;
                    });
                    if (in_comment_) {
                        append_comment_safe(action_, d_string(reprinted));
                    } else {
                        append_d_string(action_, reprinted);
                    }
                }
            }
            reply_.clear();
            if (t.reply) {
                reply_ = " REPLY "sv;
                ts(reply_, *t.reply);
            }
            std::string& text = out_;
            text += "  IF "sv;
            put_script(text, t.trigger ? std::string_view(*t.trigger) : std::string_view());
            text += " THEN"sv;
            text += reply_;
            text += action_;
            text += journal_;
            if (t.flags != 0) {
                text += " FLAGS "sv;
                append_word(text, t.flags);
            }
            text += next_;
            text += "\n"sv;
        } catch (const Util::Error& e) {
            std::FILE* screen = Util::screen();
            std::fprintf(screen, "ERROR: problem emitting trans %lld: %s\n", j,
                         e.printable().c_str());
            std::fflush(screen);
            throw;
        }
    }

    // A copy: the action texts of a translated dialogue are printed with the
    // comments off.
    emit_options options_;
    const Var::store& variables_;
    const dlg& main_;
    const Tlk::table& dialog_;
    const Tlk::table* dialogf_;
    std::string& out_;
    std::string* tra_;
    tra_numbers* numbers_;
    const origins* from_;
    std::optional<long long> single_state_;
    const action_rewriter& reprint_;
    bool transitive_;
    bool toplevel_;
    const dlg_loader& load_;
    bool trivial_weights_ = true;
    bool in_comment_ = false;    // printing a state that is commented out
    std::vector<target> queue_;  // newest last
    std::set<target> waiting_;   // what queue_ holds
    std::set<target> printed_;
    std::unordered_map<std::string, dlg> loaded_;  // node addresses stay put
    std::unordered_map<const dlg*, lower_weights> weights_;
    // Reused for every text, so that printing a state allocates nothing once
    // they have grown: the parts of a transition, worked out before they are
    // joined in another order; a string's male and female texts; a substituted
    // script text; a quoted one.
    std::string next_, journal_, action_, reply_;
    std::string both_, female_;
    std::string vars_, quoted_;
    std::vector<origin_ref> origins_;
};

}  // namespace

std::string keep_action_text(const std::string& action, const string_printer&) {
    return action;
}

dlg_loader loader_of(Load::game& game, origins* from) {
    return [&game, from](const std::string& requester, const std::string& name) {
        Load::resource r = Load::load_resource(requester, game, true, name, "DLG");
        return load_dlg(name, r.contents, from);
    };
}

void emit_d(const emit_options& options, const Var::store& vars, const dlg& d,
            const std::string& output_name, const Tlk::table& dialog, const Tlk::table* dialogf,
            std::string& buffer, tra_out* tra, std::optional<long long> single_state,
            const action_rewriter& reprint, bool transitive, bool toplevel, const dlg_loader& load,
            const origins* from) {
    Stats::timer timer("emit D");
    // Printed straight into the buffers, which are cut back on a failure.
    const std::size_t kept = buffer.size();
    const std::size_t kept_tra = tra == nullptr ? 0 : tra->text.size();
    try {
        emitter(options, vars, d, dialog, dialogf, buffer, tra, single_state, reprint, transitive,
                toplevel, load, from)
            .run();
    } catch (...) {
        buffer.resize(kept);
        if (tra != nullptr) {
            tra->text.resize(kept_tra);
        }
        throw;
    }
    if (!single_state) {
        Util::log_or_print("[%s] created from [%s.DLG]\n", output_name.c_str(), d.name.c_str());
    }
}

void dlg_compare(const emit_options& options, const Var::store& vars, std::string& buffer,
                 const dlg& first, const dlg& second, const Tlk::table& dialog,
                 const Tlk::table* dialogf, const action_rewriter& reprint, const origins* from) {
    if (first.states.size() != second.states.size()) {
        throw Util::Failure("different number of states");
    }
    std::string out = "REPLACE " + d_string(first.name) + "\n\n";
    for (std::size_t i = 0; i < first.states.size(); ++i) {
        if (!(first.states[i] == second.states[i])) {
            emit_d(options, vars, second, "", dialog, dialogf, out, nullptr,
                   static_cast<long long>(i), reprint, false, false, nullptr, from);
        }
    }
    out += "\nEND\n";
    buffer += out;
}

}  // namespace Dlg
