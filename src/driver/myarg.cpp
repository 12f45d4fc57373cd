/*
 * Walks the words of a command line, looks up those that start with a dash in the option table,
 * and runs the action or sets the flag found there; other words go to the caller's handler. The
 * position is kept in the caller's command_line and moves as words are consumed. Errors are thrown
 * as one private type and caught in a single place, which prints the message and the usage and
 * then exits. The line reader used for pauses in the usage also serves prompts elsewhere.
 */
#include "driver/myarg.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/stop.h"

namespace Myarg {

namespace {

// A lone "-" and a negative number such as -5 count as well, so a List ends before them, while
// String, Int and Float take the next word without asking.
bool dash(const std::string& w) {
    return !w.empty() && w[0] == '-';
}

// Carries an error to the catch at the end of parse. a holds the option, or the whole text for
// message; b, the refused word, and c, what was expected, are filled for wrong only.
struct stop {
    enum kind { unrecognised, wrong, missing, message } k;
    std::string a, b, c;
};

}  // namespace

// A null term becomes an empty one, since a std::string cannot be built from a null pointer.
command_line command_line_of(std::vector<std::string> words, const char* term) {
    command_line cl;
    cl.words = std::move(words);
    cl.term = term != nullptr ? term : "";
    return cl;
}

std::string read_line() {
    // One byte at a time from the descriptor: nothing past the line is taken
    // from standard input, so a program run after us (the prompt's re-run, a
    // shell command) still reads the answers that follow.
    std::string line;
    char c;
    for (;;) {
        ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) {
            // Ctrl-C at a pause ends the wait, as Enter would.
            if (Util::stop_signal() != 0) {
                break;
            }
            // Some other signal broke into the read before a byte arrived, so the wait resumes.
            continue;
        }
        // End of input and read errors also end the line and keep what was gathered, so an empty
        // result means either a bare Enter or no input.
        if (n <= 0 || c == '\n') {
            break;
        }
        line += c;
    }
    return line;
}

// The match is exact, case included, and the first of two equal keys wins. Entries with an empty
// key are skipped, so an empty word finds nothing. The pointer leads into t and is good only while
// the table stays unchanged.
const spec* assoc3(const std::string& key, const table& t) {
    for (const entry& e : t) {
        if (!e.key.empty() && e.key == key) {
            return &e.kind;
        }
    }
    return nullptr;
}

void usage(const table& t, const std::string& usage_text, const std::string& term) {
    std::fprintf(stderr, "%s\n", usage_text.c_str());
    int counter = 0;
    for (const entry& e : t) {
        ++counter;
        // The reset comes before the current entry is printed, so that entry is not counted on its
        // page: pauses fall before entries 11, 22 and 33.
        if (counter > 10 && term != "xterm") {
            std::fputs("\n\t\tPress Enter For More Options\n", stderr);
            std::fflush(nullptr);
            read_line();
            counter = 0;
        }
        std::fprintf(stderr, "  %s %s\n", e.key.c_str(), e.help.c_str());
    }
    // These lines stand for the help words that parse answers itself when the table has no entry
    // for them.
    if (assoc3("-help", t) == nullptr) {
        std::fputs("  -help\t\tdisplay this list of options\n", stderr);
        if (assoc3("--help", t) == nullptr) {
            std::fputs("  --help\tdisplay this list of options\n", stderr);
        }
    }
    std::fflush(stderr);
}

void parse(command_line& s, const table& t, const std::function<void(const std::string&)>& anon,
           const std::string& usage_text) {
    // The word at the current position is taken as the program's name for messages, so options are
    // read from the one after it.
    const std::size_t start = s.current;
    const std::size_t n = s.words.size();
    s.current += 1;
    try {
        while (s.current < n) {
            const std::string w = s.words[s.current];
            try {
                if (dash(w)) {
                    const spec* k = assoc3(w, t);
                    if (k == nullptr) {
                        throw stop{stop::unrecognised, w, "", ""};
                    }
                    std::visit(
                        [&](const auto& kind) {
                            using K = std::decay_t<decltype(kind)>;
                            if constexpr (std::is_same_v<K, Unit>) {
                                kind.act();
                            } else if constexpr (std::is_same_v<K, Set>) {
                                *kind.flag = true;
                            } else if constexpr (std::is_same_v<K, Clear>) {
                                *kind.flag = false;
                            } else if constexpr (std::is_same_v<K, String>) {
                                if (s.current + 1 >= n) {
                                    throw stop{stop::missing, w, "", ""};
                                }
                                // The action runs before the position moves, so if it throws,
                                // s.current still points at the option.
                                kind.act(s.words[s.current + 1]);
                                s.current += 1;
                            } else if constexpr (std::is_same_v<K, Int>) {
                                if (s.current + 1 >= n) {
                                    throw stop{stop::missing, w, "", ""};
                                }
                                const std::string& arg = s.words[s.current + 1];
                                // The reading and the action are guarded together:
                                // a conversion failure inside the action reads the same.
                                try {
                                    kind.act(Util::int_of_string(arg));
                                } catch (const Util::Failure&) {
                                    throw stop{stop::wrong, w, arg, "an integer"};
                                }
                                s.current += 1;
                            } else if constexpr (std::is_same_v<K, Float>) {
                                if (s.current + 1 >= n) {
                                    throw stop{stop::missing, w, "", ""};
                                }
                                const std::string& arg = s.words[s.current + 1];
                                char* end = nullptr;
                                double v = std::strtod(arg.c_str(), &end);
                                // strtod stops at the first character it cannot use: 1.5x leaves
                                // end at the x and is refused. An empty word leaves end on the
                                // terminator, so it needs its own test.
                                if (arg.empty() || *end != '\0') {
                                    throw stop{stop::wrong, w, arg, "a float"};
                                }
                                kind.act(v);
                                s.current += 1;
                            } else if constexpr (std::is_same_v<K, Rest>) {
                                // Takes all that is left, dash words included, so no option after
                                // this one is parsed.
                                while (s.current + 1 < n) {
                                    kind.act(s.words[s.current + 1]);
                                    s.current += 1;
                                }
                            } else if constexpr (std::is_same_v<K, List>) {
                                // The dash word that ends the list is left for the outer loop to
                                // read as an option. A list with no items is accepted and makes no
                                // call.
                                while (s.current + 1 < n && !dash(s.words[s.current + 1])) {
                                    // An empty word cannot be a list item: refuse it
                                    // rather than pass it on as a file name.
                                    if (s.words[s.current + 1].empty()) {
                                        throw stop{stop::wrong, w, "", "a word that is not empty"};
                                    }
                                    kind.act(s.words[s.current + 1]);
                                    s.current += 1;
                                }
                            }
                        },
                        *k);
                } else {
                    anon(w);
                }
            } catch (const Bad& b) {
                // An action or the handler can refuse a word in its own text this way and still
                // get the usual message, usage and exit.
                throw stop{stop::message, b.text, "", ""};
            }
            // Steps past the option or plain word itself; the branches above count only the values
            // they took. With an Int option at index 1 of three words, the branch moves to 2 and
            // this to 3, which ends the loop.
            s.current += 1;
        }
    } catch (const stop& e) {
        // With no words at all there is no name to read, hence the fallback.
        const std::string prog = start < n ? s.words[start] : "(?)";
        // A help word gets here only if the table lacks it. It is a request rather than an error,
        // so it prints no complaint and exits with 0 instead of 2.
        const bool help = e.k == stop::unrecognised && (e.a == "-help" || e.a == "--help");
        switch (e.k) {
            case stop::unrecognised:
                if (!help) {
                    std::fprintf(stderr, "%s: unknown option `%s'.\n", prog.c_str(), e.a.c_str());
                }
                break;
            case stop::wrong:
                std::fprintf(stderr, "%s: wrong argument `%s'; option `%s' expects %s.\n",
                             prog.c_str(), e.b.c_str(), e.a.c_str(), e.c.c_str());
                break;
            case stop::missing:
                std::fprintf(stderr, "%s: option `%s' needs an argument.\n", prog.c_str(),
                             e.a.c_str());
                break;
            case stop::message:
                std::fprintf(stderr, "%s: %s.\n", prog.c_str(), e.a.c_str());
                break;
        }
        usage(t, usage_text, s.term);
        throw Util::Exit{help ? 0 : 2};
    }
}

}  // namespace Myarg
