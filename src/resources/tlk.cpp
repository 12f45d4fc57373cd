/*
 * Renders string-table entries as delimited text and builds entry pairs from a text given in
 * source. The strref printers go through pretty_print_q, which checks the range, while short_print
 * takes an entry directly. Quoting rests on quenk_quotify, which throws when no delimiter fits.
 */
#include "resources/tlk.h"

#include "foundation/failure.h"
#include "foundation/util.h"

namespace Tlk {

const tlk_entry blank_entry{};

std::string quenk_quotify(const std::string& text) {
    // An empty text leaves here as ~~, so back() below has a character to read.
    if (text.find('~') == std::string::npos) {
        return "~" + text + "~";
    }
    if (text.find('"') == std::string::npos) {
        return "\"" + text + "\"";
    }
    if (text.find('%') == std::string::npos) {
        return "%" + text + "%";
    }
    // A text ending in a tilde would run into the closing delimiter and read
    // back shorter, with a stray tilde after it.
    if (text.find("~~~~~") == std::string::npos && text.back() != '~') {
        return "~~~~~" + text + "~~~~~";
    }
    throw Util::Failure("cannot put Quenk quotes around " + text);
}

std::string pretty_print_q(const table& t, long long strref, bool quote) {
    // A strref out of range gives a placeholder, unquoted even when quote is set, rather than a
    // failure.
    if (strref < 0 || strref >= static_cast<long long>(t.size())) {
        return Util::sprintf("<Invalid Strref %lld>", strref);
    }
    const tlk_entry& e = t[static_cast<std::size_t>(strref)];
    if (!quote) {
        return e.text;
    }
    std::string out = quenk_quotify(e.text);
    if (!e.sound.empty()) {
        out += " [" + e.sound + "]";
    }
    return out;
}

std::string one_line_pretty_print(const table& t, long long strref) {
    std::string s = pretty_print(t, strref);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

std::string pretty_print_opt(const table* t, long long strref) {
    return t == nullptr ? std::string() : pretty_print_q(*t, strref, true);
}

std::string short_print(const tlk_entry& e, long long n) {
    std::string text = e.text;
    if (static_cast<long long>(text.size()) > n) {
        // The dots count towards n: with n = 10, a 12-byte text keeps 7 bytes plus "...". For n of
        // 3 or less only the dots remain. Delimiters come on top.
        text = text.substr(0, static_cast<std::size_t>(n > 3 ? n - 3 : 0)) + "...";
    }
    return quenk_quotify(text);
}

std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& l) {
    tlk_entry male;
    male.flags = 7;
    male.sound = l.lse_male_sound;
    male.text = l.lse_male;
    tlk_entry female;
    female.flags = 7;
    female.sound = l.lse_female_sound;
    female.text = l.lse_female;
    return {std::move(male), std::move(female)};
}

}  // namespace Tlk
