// The string operations on the loaded game.
#include "foundation/failure.h"
#include "resources/load.h"
#include "strings/dc.h"

namespace Dc {

namespace {

string_tables tables_of(const Load::game& g) {
    return {g.dialog, g.dialog_search, g.dialogf ? &*g.dialogf : nullptr};
}

// The tables have one length after loading, but one may have been replaced
// since: a female entry is used only where it exists.
Tlk::tlk_entry* female_at(Load::game& g, std::size_t i) {
    return g.dialogf && i < g.dialogf->size() ? &(*g.dialogf)[i] : nullptr;
}

}  // namespace

Dlg::Tlk_index strings::resolve_tlk_string_internal(bool may_add, bool report_missing,
                                                    Load::game& game, const Dlg::tlk_string& text) {
    return resolve_in(tables_of(game), may_add, report_missing, text);
}

std::optional<Dlg::Tlk_index> strings::resolve_tlk_string_opt(
    Load::game& game, const std::optional<Dlg::tlk_string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return resolve_tlk_string(game, *text);
}

Dlg::tlk_string text_target::resolve(const Dlg::tlk_string& text) const {
    if (strings_ == nullptr) {
        return text;
    }
    return strings_->resolve_tlk_string(*game_, text);
}

std::string strings::single_string_of_tlk_string(Load::game& game,
                                                 const Dlg::tlk_string& text) const {
    return single_string_in(tables_of(game), text);
}

void strings::set_string(Load::game& game, long long n, const Dlg::tlk_string& text,
                         bool allow_reference) const {
    auto [male, female] = entries_of(tables_of(game), text, allow_reference);
    check_set_string_range(game.dialog, n);
    const auto i = static_cast<std::size_t>(n);
    // The undo record, newest first; without a female table the old dialog
    // entry stands in both places.
    Load::str_set undo{static_cast<int>(n), game.dialog[i],
                       female_at(game, i) ? *female_at(game, i) : game.dialog[i]};
    game.str_sets.insert(game.str_sets.begin(), std::move(undo));
    if (game.dialogf) {
        if (Tlk::tlk_entry* f = female_at(game, i)) {
            *f = std::move(female);
        }
        game.dialogf_mod = true;
    }
    // The search table is left alone: a search checks each candidate against
    // the table, so the old text is no longer found at n, and the new text is
    // not found there either, so a text used elsewhere never shares a string
    // that uninstalling this change gives back its old text.
    game.dialog[i] = std::move(male);
    game.dialog_mod = true;
}

void text_target::set_string(long long n, const Dlg::tlk_string& text) const {
    if (strings_ == nullptr) {
        throw Util::Failure("cannot set strings at this point: no game loaded");
    }
    strings_->set_string(*game_, n, text, true);
}

void strings::test_trans(const std::function<void(const std::string&)>& out, Load::game& game) {
    test_trans_in(out, tables_of(game));
}

}  // namespace Dc
