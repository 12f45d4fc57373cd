#include "driver/file_args.h"

#include <climits>
#include <optional>

#include "dialogues/emit_options.h"
#include "foundation/failure.h"
#include "foundation/fields.h"
#include "foundation/util.h"

namespace Main {

namespace {

// A decimal integer at the front of text from pos, with an optional sign, as
// scanf's %d reads it (white space before it skipped); advances pos past it.
// Values beyond 32 bits are not state numbers and read as no number.
std::optional<long long> read_decimal(const std::string& text, std::size_t& pos) {
    std::size_t i = pos;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        neg = text[i] == '-';
        ++i;
    }
    const std::size_t digits = i;
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i] - '0');
        if (v > INT_MAX) {
            return std::nullopt;
        }
        ++i;
    }
    if (i == digits) {
        return std::nullopt;
    }
    pos = i;
    return neg ? -v : v;
}

// Dialogue states given as N or N-M; false when the word is neither.
bool select_states(Dlg::emit_options& dlg, const std::string& word) {
    std::size_t pos = 0;
    std::optional<long long> a = read_decimal(word, pos);
    if (!a) {
        return false;
    }
    dlg.only_selected_states = true;
    std::size_t after = pos + 1;
    if (pos < word.size() && word[pos] == '-') {
        if (std::optional<long long> b = read_decimal(word, after)) {
            if (*a <= *b) {
                dlg.selected_states.emplace_back(*a, *b);
            }
            return true;
        }
    }
    // Text after the number is ignored: 7x selects state 7.
    dlg.selected_states.emplace_back(*a, *a);
    return true;
}

[[noreturn]] void reject(const run& r, const std::string& word) {
    Util::log_and_print("Unknown argument: [%s]\n\n", word.c_str());
    Myarg::usage(r.table, r.usage_text, r.command_line.term);
    throw Util::Exit{4};
}

}  // namespace

void handle_arg(run& r, const std::string& word) {
    auto [base, ext] = Util::split(Util::uppercase(word));
    cells& c = r.c;
    if (ext.empty()) {
        if (!select_states(r.opts.emit, word)) {
            reject(r, word);
        }
    } else if (ext == "BAF") {
        c.baf_files.push_back(word);
    } else if (ext == "BCS" || ext == "BS") {
        c.bcs_files.push_back(word);
    } else if (ext == "D") {
        c.d_files.insert(c.d_files.begin(), word);
    } else if (ext == "DLG") {
        c.dlg_files.emplace_back(base, "DLG");
    } else if (ext == "EFF" || ext == "ITM" || ext == "SPL") {
        c.effect_files.push_back(word);
    } else if (ext == "TP" || ext == "TP2") {
        c.tp2_files.push_back(word);
    } else if (ext == "TRA" || ext == "TRB") {
        c.tra_files.push_back(word);
    } else if (ext == "TLK") {
        c.dialog_tlk_path = word;
    } else {
        reject(r, word);
    }
}

}  // namespace Main
