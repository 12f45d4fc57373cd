/*
 * Resolves translatable texts to string references and text. An @N is first followed through the
 * top translation table by translation_of, which leaves either a #N or a literal text. A literal
 * is then searched for in the game's dialog table and after that among the new texts of the run,
 * where it takes next_strref if adding is allowed. A reference is a position in the table, so
 * next_strref and strings_to_add have to move together, both when a text is added and when
 * drop_strings_since takes texts back.
 */
#include "strings/dc.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/load.h"

namespace Dc {

namespace {

// "@1 -> @2 -> @1", shortened in the middle when the chain is long.
std::string chain_text(const std::vector<long long>& chain) {
    // A chain of up to 20 numbers prints whole. With 25, numbers 0 to 9 are printed, then at i =
    // 10 the index jumps to 15 and the last ten follow, so the number that closes the loop stays
    // visible.
    constexpr std::size_t shown = 10;
    std::string out;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (chain.size() > 2 * shown && i == shown) {
            out += " -> ...";
            i = chain.size() - shown;
        }
        out += Util::sprintf("%s@%lld", i == 0 ? "" : " -> ", chain[i]);
    }
    return out;
}

// Numbers already passed on one chain: a short list first, a set for the
// long chains that generated translations can make.
class chain_marks {
public:
    // The set stays empty until the list has passed 32 numbers, so an empty set means the list is
    // the one to search.
    bool seen(long long n) const {
        if (!set_.empty()) {
            return set_.count(n) != 0;
        }
        return std::find(list_.begin(), list_.end(), n) != list_.end();
    }
    void add(long long n) {
        list_.push_back(n);
        if (!set_.empty()) {
            set_.insert(n);
        } else if (list_.size() > 32) {
            set_.insert(list_.begin(), list_.end());
        }
    }
    const std::vector<long long>& list() const { return list_; }

private:
    std::vector<long long> list_;
    std::unordered_set<long long> set_;
};

}  // namespace

// Points into the top table, so the result must not be kept across a push, a pop or a new binding.
// Lower tables are not tried when the top one lacks the number.
const Dlg::tlk_string* strings::bound(long long n) const {
    if (trans_strings.empty()) {
        return nullptr;
    }
    const trans_table& top = trans_strings.back();
    auto it = top.find(n);
    return it == top.end() ? nullptr : &it->second;
}

void strings::push_trans() {
    trans_strings.emplace_back();
}

void strings::push_copy_trans() {
    if (trans_strings.empty()) {
        trans_strings.emplace_back();
    } else {
        // The copy is made first: growing the stack may move the table it reads.
        trans_table copy = trans_strings.back();
        trans_strings.push_back(std::move(copy));
    }
}

void strings::pop_trans() {
    if (trans_strings.empty()) {
        throw Util::Failure("cannot pop the translation stack: it is empty");
    }
    trans_strings.pop_back();
}

// The whole batch is refused when there is no table. Numbers that the top table already binds are
// overwritten and its other bindings stay.
void strings::add_trans_strings(const trans_pairs& pairs) {
    if (trans_strings.empty()) {
        throw Util::Failure("cannot add translations: the translation stack is empty");
    }
    trans_table& top = trans_strings.back();
    for (const auto& [n, value] : pairs) {
        top.insert_or_assign(n, value);
    }
}

// The value returned is a #N or a literal text, never another @N, and callers rely on that when
// they take the remaining alternative with std::get. It refers into the top table, so it lasts no
// longer than that binding.
const Dlg::tlk_string& strings::translation_of(long long n, bool report_missing) const {
    chain_marks marks;
    long long cur = n;
    for (;;) {
        const Dlg::tlk_string* v = bound(cur);
        if (v == nullptr) {
            if (report_missing) {
                Util::log_and_print("ERROR: No translation provided for @%lld\n", cur);
            }
            throw Util::Not_found();
        }
        const auto* next = std::get_if<Dlg::Trans_string>(v);
        if (next == nullptr) {
            return *v;
        }
        // The current number is marked before the next one is tested, so that a number bound to
        // itself is caught at once. With @1 -> @2 and @2 -> @1, marking 2 and then testing 1 finds
        // the loop, and the chain printed is @1 -> @2 -> @1.
        marks.add(cur);
        if (marks.seen(next->number)) {
            // Following it would never end: the number counts as untranslated.
            std::vector<long long> chain = marks.list();
            chain.push_back(next->number);
            Util::log_and_print(
                "ERROR: No translation provided for @%lld: the translations loop (%s)\n", n,
                chain_text(chain).c_str());
            throw Util::Not_found();
        }
        cur = next->number;
    }
}

strings_mark strings::mark_strings() const {
    return strings_mark{next_strref};
}

void strings::drop_strings_since(const strings_mark& mark, Load::game& game) {
    const long long keep = mark.next_strref;
    // No number was given out since the mark, so neither the queue nor the tables hold anything to
    // take back.
    if (next_strref <= keep) {
        return;
    }
    // A number from the mark on is in the queue, or in the tables when the
    // queue was appended to them since.
    const auto table_size = static_cast<long long>(game.dialog.size());
    // Needed whether or not the queue was saved: a forgotten text left searchable would later
    // resolve to a number that another text may have taken. With the mark at 100 and next_strref
    // at 105, texts 100 to 104 go.
    strings_to_add.forget_from(keep);
    if (table_size > keep) {
        game.dialog.resize(static_cast<std::size_t>(keep));
        // The female table is measured by itself, as it may be shorter than the dialog table;
        // resizing it blindly could add empty entries.
        if (game.dialogf && static_cast<long long>(game.dialogf->size()) > keep) {
            game.dialogf->resize(static_cast<std::size_t>(keep));
            game.dialogf_mod = true;
        }
        game.dialog_mod = true;
        // Not bound again from the table: that would find the texts that
        // STRING_SET changed.
        game.dialog_search.forget_from(static_cast<std::size_t>(keep));
        // The dialog table now ends exactly at the mark, so a text still queued under a lower
        // number could not be appended at its own position.
        strings_to_add.drop_queue();
    }
    // Without this the next new text would leave a gap in the numbering, and appending the queue
    // would put it at a position below its reference.
    next_strref = keep;
}

// The hash is computed once and serves both the search and the insertion.
long long strings::queued_strref(const Tlk::lse& l, bool may_add) {
    const std::size_t hash = new_strings::hash(l);
    if (std::optional<long long> r = strings_to_add.find(l, hash)) {
        return *r;
    }
    if (!may_add) {
        throw Util::Not_found();
    }
    const long long r = next_strref;
    // The text is stored before the counter moves, so a text that add refuses, such as one too
    // long, uses up no number.
    strings_to_add.add(l, hash, r);
    ++next_strref;
    return r;
}

// Order matters here: translation first, then the game's table, then the run's new texts. A text
// the game already has therefore does not get a second reference.
Dlg::Tlk_index strings::resolve_in(const string_tables& g, bool may_add, bool report_missing,
                                   const Dlg::tlk_string& text) {
    const Dlg::tlk_string* t = &text;
    if (const auto* ts = std::get_if<Dlg::Trans_string>(t)) {
        t = &translation_of(ts->number, report_missing);
    }
    if (const auto* i = std::get_if<Dlg::Tlk_index>(t)) {
        // A #N is passed on without a range check; callers that index a table with it have to
        // check it themselves.
        return *i;
    }
    const Tlk::lse& l = std::get<Dlg::Local_string>(*t).lse;
    // Most texts of a mod are new: a text the search table lacks is not
    // looked for, since a failed search costs a thrown exception. No timer of
    // its own: a text takes less time than reading the clock twice.
    if (g.dialog_search.any_newest_first(l.lse_male, [](int) { return true; })) {
        try {
            return Dlg::Tlk_index{Tlk::find_string_fast(l, g.dialog, g.dialogf, g.dialog_search)};
        } catch (const Util::Not_found&) {
        }
    }
    return Dlg::Tlk_index{queued_strref(l, may_add)};
}

// Both entries are returned as copies, so the caller may overwrite the tables, even entry M
// itself, while it holds them.
std::pair<Tlk::tlk_entry, Tlk::tlk_entry> strings::entries_of(const string_tables& g,
                                                              const Dlg::tlk_string& text,
                                                              bool allow_reference) const {
    const Dlg::tlk_string* t = &text;
    if (const auto* ts = std::get_if<Dlg::Trans_string>(t)) {
        t = &translation_of(ts->number, true);
    }
    if (const auto* ls = std::get_if<Dlg::Local_string>(t)) {
        return Tlk::lse_to_tlk_string(ls->lse);
    }
    const long long m = std::get<Dlg::Tlk_index>(*t).index;
    if (!allow_reference) {
        throw Util::Failure("SET_STRING does not allow #strrefs");
    }
    check_set_string_range(g.dialog, m);
    const Tlk::tlk_entry& male = g.dialog[static_cast<std::size_t>(m)];
    const bool has_female = g.dialogf != nullptr && static_cast<std::size_t>(m) < g.dialogf->size();
    // Where the female table is absent or too short, the male entry stands in for both.
    return {male, has_female ? (*g.dialogf)[static_cast<std::size_t>(m)] : male};
}

void check_set_string_range(const Tlk::table& dialog, long long n) {
    const long long size = static_cast<long long>(dialog.size());
    // An n equal to the size already fails, and an empty table refuses every number.
    if (n < 0 || n >= size) {
        Util::log_and_print("SET_STRING %lld out of range 0 -- %lld\n", n, size);
        throw Util::Failure("SET_STRING out of range");
    }
}

std::string strings::single_string_in(const string_tables& g, const Dlg::tlk_string& text) const {
    const Dlg::tlk_string* t = &text;
    if (const auto* ts = std::get_if<Dlg::Trans_string>(t)) {
        // A missing translation prints nothing here, but Not_found still reaches the caller.
        t = &translation_of(ts->number, false);
    }
    if (const auto* ls = std::get_if<Dlg::Local_string>(t)) {
        return std::string(ls->lse.male());
    }
    return Tlk::pretty_print_q(g.dialog, std::get<Dlg::Tlk_index>(*t).index, true);
}

// Resolves with may_add set, so listing has a side effect: a text found nowhere takes a new
// reference and joins the queue. A binding that leads to an unbound number or a loop throws
// Not_found and ends the listing there.
void strings::test_trans_in(const std::function<void(const std::string&)>& out,
                            const string_tables& g) {
    if (trans_strings.empty()) {
        return;
    }
    // Resolving never changes the translation tables, but the bindings are
    // listed in increasing number so the output does not depend on hashing.
    std::vector<long long> numbers;
    numbers.reserve(trans_strings.back().size());
    for (const auto& binding : trans_strings.back()) {
        numbers.push_back(binding.first);
    }
    std::sort(numbers.begin(), numbers.end());
    for (long long n : numbers) {
        const Dlg::tlk_string value = trans_strings.back().at(n);
        const long long r = resolve_in(g, true, true, value).index;
        // References outside the dialog table, such as those of texts still queued, are not
        // listed.
        if (r >= 0 && r < static_cast<long long>(g.dialog.size())) {
            out(Util::sprintf("@%lld is #%lld\n", n, r));
        }
    }
}

std::string strings::pretty_print_no_quote(const Tlk::table& dialog, long long n) const {
    if (n >= 0 && n < static_cast<long long>(dialog.size())) {
        return Tlk::pretty_print_q(dialog, n, false);
    }
    // The table is asked first, so the queued text serves only for numbers the table does not
    // reach yet.
    if (std::optional<std::string_view> male = strings_to_add.male_of(n)) {
        return std::string(*male);
    }
    return Tlk::pretty_print_q(dialog, n, false);
}

}  // namespace Dc
