#pragma once
// What the installer says and asks. Every question and progress line is built
// from default prompts kept as translatable strings under negative numbers, so
// a mod's TRA files can replace them: they are bound in the top translation
// table before the language's TRA files, and the later binding wins.

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "tp2/language/tp.h"

namespace Load {
struct game;
}

namespace Tp {

// The default prompts, numbers -1000 to -1031 in order.
const std::vector<std::string>& default_prompts();
// Binds every default prompt in the top translation table.
void init_default_strings();
// The text of translation number n in the current translation.
std::string get_trans(Load::game& game, long long n);

// Standard input ran out while a question waited for its answer. Questions
// repeat until they get an accepted answer, so this ends them instead of
// looping; it is not a failure of the component being asked about.
class answers_ended : public Util::Error {
public:
    answers_ended() : Util::Error("End_of_file") {}
};

// One answer line from standard input (Tp::engine().read_line), without a
// trailing carriage return. answers_ended when the standard reader meets the
// end of input before any byte.
std::string read_answer();

// The language menu until a line holds an index of languages.
long long ask_language(const std::vector<tp_lang>& languages);

}  // namespace Tp
