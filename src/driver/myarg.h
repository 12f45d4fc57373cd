#pragma once
// The command-line parser: options are matched against a table of (key, kind,
// help) entries; every other word goes to the anonymous-argument handler. It is
// the one module that writes to standard error, and it ends the run itself on a
// bad command line (status 2, or 0 for -help and --help).

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace Myarg {

struct Unit {
    std::function<void()> act;
};
struct Set {
    bool* flag;
};
struct Clear {
    bool* flag;
};
struct String {
    std::function<void(const std::string&)> act;
};
struct Int {
    std::function<void(long long)> act;
};
struct Float {
    std::function<void(double)> act;
};
struct Rest {
    std::function<void(const std::string&)> act;
};
struct List {
    std::function<void(const std::string&)> act;
};
using spec = std::variant<Unit, Set, Clear, String, Int, Float, Rest, List>;

struct entry {
    std::string key;
    spec kind;
    std::string help;
};
using table = std::vector<entry>;

// Raised by an action or the anonymous handler to reject a word.
struct Bad {
    std::string text;
};

// The command line a run reads, with TERM (which decides whether the usage
// pauses between pages), and how far the parse has read it. The run holds it.
struct command_line {
    std::vector<std::string> words;  // the whole command line, word 0 the program
    std::size_t current = 0;
    std::string term;  // TERM, or "" when unset
};
// The command line of words and TERM, nothing read yet.
command_line command_line_of(std::vector<std::string> words, const char* term);

void parse(command_line& cl, const table& t, const std::function<void(const std::string&)>& anon,
           const std::string& usage_text);
// The listing pages after every ten entries unless term is "xterm".
void usage(const table& t, const std::string& usage_text, const std::string& term);
// The kind of the first entry with exactly this key; nullptr when none.
const spec* assoc3(const std::string& key, const table& t);

// Reads one line from standard input; end of input reads as an empty line.
std::string read_line();

}  // namespace Myarg
