/*
 * Supplies the texts the installer asks with and turns typed lines into answers.
 * init_default_strings binds the prompts to negative numbers, and get_trans later fetches whatever
 * text is then bound to a number. Typed lines come in through read_answer, which also decides how
 * the end of input is treated; answer_of sorts such a line into a choice, while ask_language reads
 * it as a menu index.
 */
#include "tp2/install/tp_questions.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>

#include "foundation/util.h"
#include "strings/dc.h"
#include "tp2/patch/engine.h"

namespace Tp {

namespace {

// The standard reader, noticing the end of input, which the engine's reader
// returns as an empty line.
std::string read_stdin_answer() {
    std::optional<std::string> line = read_stdin_line_or_end();
    if (!line) {
        throw answers_ended();
    }
    return std::move(*line);
}

// Accepts a line only if the whole of it is one decimal number: "12" passes, "12x", "1 " and an
// empty line do not. A minus sign is accepted, so the caller checks the range. On false, out may
// still have been overwritten.
bool parse_index(const std::string& line, long long& out) {
    if (line.empty()) {
        return false;
    }
    // strtoll sets errno when the number overflows but does not clear it on success, so an old
    // error would otherwise reject a good line.
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(line.c_str(), &end, 10);
    return errno == 0 && end == line.c_str() + line.size();
}

}  // namespace

// Keep in sync with the prompt numbers in tp_questions.h.
const std::vector<std::string>& default_prompts() {
    // A text's position is its number: the first is -1000, and "Install Component [", at offset 6,
    // is -1006. Inserting anywhere but at the end shifts every later number. Many entries are
    // fragments that a name is placed between, so their brackets and spaces matter.
    static const std::vector<std::string> prompts = {
        "The %TP2_FILE_NAME% mod has",
        "distinct optional components.\nTo save time, you can choose what to do with them at a "
        "high level rather\nthan being asked about each one.\n",
        "What should be done with all components that are NOT YET installed?\n[I]nstall them, "
        "[S]kip them, [A]sk about each one? ",
        "What should be done with all components that are ALREADY installed?\n[R]e-install "
        "them, [U]ninstall them, [S]kip them, [A]sk about each one? ",
        "PLEASE email the file",
        "to",
        "Install Component [",
        "]?\n[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ",
        "]?\n[I]nstall, or [N]ot Install or [Q]uit? ",
        "Enter part of a module name: ",
        "Re-Installing [",
        "] component ",
        "Re-Installing Using Language",
        "Removing old installation of [",
        "] first ...",
        "SUCCESSFULLY REMOVED OLD",
        "Installing",
        "ERROR Installing [",
        "], rolling back to previous state",
        "SUCCESSFULLY INSTALLED",
        "Skipping",
        "Removing [",
        "] (component #",
        ")",
        "SUCCESSFULLY REMOVED [",
        "]?\n[R]e-install, [N]o Change, [U]ninstall, [Q]uit or choose one:",
        "]?\n[N]o, [Q]uit or choose one:",
        " (currently installed)",
        "Would you like to display the components from [",
        "]?\n[Y]es, [N]o? ",
        "]?\nchoose one:",
        "]?\n[R]e-install, [N]o Change, [Q]uit or choose one:",
    };
    return prompts;
}

void init_default_strings(Dc::strings& strings) {
    Dc::trans_pairs pairs;
    long long n = -1000;
    for (const std::string& text : default_prompts()) {
        // Male and female text are the same and the sounds empty. The decrement comes after use,
        // so the first prompt gets -1000.
        pairs.emplace_back(n--, Dlg::Local_string{Tlk::lse{text, "", text, ""}});
    }
    strings.add_trans_strings(pairs);
}

std::string get_trans(const Dc::strings& strings, Load::game& game, long long n) {
    return strings.single_string_of_tlk_string(game, Dlg::Trans_string{n});
}

std::string text_of(const Dc::strings& strings, Load::game& game, const Dlg::tlk_string& s) {
    return strings.single_string_of_tlk_string(game, s);
}

std::string read_answer(const engine_state& engine) {
    std::string line;
    const auto& reader = engine.read_line;
    // target gives null unless the reader holds a plain function of this type, so a lambda or
    // other callable counts as a custom reader. An unset reader or the standard one goes through
    // read_stdin_answer, which can tell the end of input from an empty line; a custom one is
    // called as it is.
    auto* const* plain = reader.target<std::string (*)()>();
    if (!reader || (plain != nullptr && *plain == &read_stdin_line)) {
        line = read_stdin_answer();
    } else {
        line = reader();
    }
    // With input lines ending in carriage return and line feed, the "\r" left over would make "I"
    // an unknown answer and "0" an invalid index.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

answer answer_of(const std::string& typed) {
    // The whole line is compared, so "i" is install, but "install" and " i" are other.
    const std::string upper = Util::uppercase(typed);
    if (upper == "I") {
        return answer::install;
    }
    if (upper == "Y") {
        return answer::yes;
    }
    if (upper == "R") {
        return answer::reinstall;
    }
    if (upper == "N") {
        return answer::no;
    }
    if (upper == "Q") {
        return answer::quit;
    }
    if (upper == "U") {
        return answer::uninstall;
    }
    return answer::other;
}

// Shows the menu again after every line that is not accepted: with two languages, "1" returns 1,
// while "2", "-1" and an empty line repeat it. The list must not be empty, since no index could
// then be in range. An answers_ended from read_answer passes through and ends the loop.
long long ask_language(const engine_state& engine, const std::vector<tp_lang>& languages) {
    const long long count = static_cast<long long>(languages.size());
    for (;;) {
        Util::log_and_print("\nChoose your language:\n");
        for (long long i = 0; i < count; ++i) {
            Util::log_and_print("%2lld [%s]\n", i,
                                languages[static_cast<std::size_t>(i)].lang_name.c_str());
        }
        long long index = 0;
        if (parse_index(read_answer(engine), index) && index >= 0 && index < count) {
            return index;
        }
    }
}

}  // namespace Tp
