#pragma once
// What the installer says and asks. Every question and progress line is built
// from default prompts kept as translatable strings under negative numbers, so
// a mod's TRA files can replace them: they are bound in the top translation
// table before the language's TRA files, and the later binding wins.

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "tp2/language/tp.h"
#include "tp2/patch/engine.h"

namespace Load {
struct game;
}

namespace Tp {

// The default prompts, numbers -1000 to -1031 in order; their numbers by use.
// Keep in sync with the list in tp_questions.cpp.
const std::vector<std::string>& default_prompts();
inline constexpr long long prompt_mod_has = -1000;              // The %TP2_FILE_NAME% mod has
inline constexpr long long prompt_distinct_components = -1001;  // distinct optional components...
inline constexpr long long prompt_what_with_not_installed = -1002;  // ... NOT YET installed? ...
inline constexpr long long prompt_what_with_installed = -1003;      // ... ALREADY installed? ...
inline constexpr long long prompt_please_email = -1004;             // PLEASE email the file
inline constexpr long long prompt_email_to = -1005;                 // to
inline constexpr long long prompt_install_component = -1006;        // Install Component [
inline constexpr long long prompt_installed_choices = -1007;  // ]? [R]e-Install, [N]o Change ...
inline constexpr long long prompt_not_installed_choices =
    -1008;                                               // ]? [I]nstall, or [N]ot Install ...
inline constexpr long long prompt_module_name = -1009;   // Enter part of a module name:
inline constexpr long long prompt_reinstalling = -1010;  // Re-Installing [
inline constexpr long long prompt_reinstalling_component = -1011;  // ] component
inline constexpr long long prompt_reinstalling_language = -1012;   // Re-Installing Using Language
inline constexpr long long prompt_removing_old = -1013;            // Removing old installation of [
inline constexpr long long prompt_removing_old_first = -1014;      // ] first ...
inline constexpr long long prompt_removed_old = -1015;             // SUCCESSFULLY REMOVED OLD
inline constexpr long long prompt_installing = -1016;              // Installing
inline constexpr long long prompt_error_installing = -1017;        // ERROR Installing [
inline constexpr long long prompt_rolling_back = -1018;      // ], rolling back to previous state
inline constexpr long long prompt_installed = -1019;         // SUCCESSFULLY INSTALLED
inline constexpr long long prompt_skipping = -1020;          // Skipping
inline constexpr long long prompt_removing = -1021;          // Removing [
inline constexpr long long prompt_component_number = -1022;  // ] (component #
inline constexpr long long prompt_component_number_end = -1023;  // )
inline constexpr long long prompt_removed = -1024;               // SUCCESSFULLY REMOVED [
inline constexpr long long prompt_group_installed_choices =
    -1025;                                                // ]? [R]e-install, ... [U]ninstall ...
inline constexpr long long prompt_group_choices = -1026;  // ]? [N]o, [Q]uit or choose one:
inline constexpr long long prompt_currently_installed = -1027;    //  (currently installed)
inline constexpr long long prompt_display_group = -1028;          // Would you like to display ... [
inline constexpr long long prompt_display_group_choices = -1029;  // ]? [Y]es, [N]o?
inline constexpr long long prompt_forced_group_choices = -1030;   // ]? choose one:
inline constexpr long long prompt_forced_group_installed_choices =
    -1031;  // ]? [R]e-install, ... no [U]
// Binds every default prompt in the top translation table.
void init_default_strings(Dc::strings& strings);
// The text of translation number n in the current translation.
std::string get_trans(const Dc::strings& strings, Load::game& game, long long n);
// A translatable text of the mod (a component's name, a group, a message)
// as the player reads it.
std::string text_of(const Dc::strings& strings, Load::game& game, const Dlg::tlk_string& s);

// Standard input ran out while a question waited for its answer. Questions
// repeat until they get an accepted answer, so this ends them instead of
// looping; it is not a failure of the component being asked about.
class answers_ended : public Util::Error {
public:
    answers_ended() : Util::Error("End_of_file") {}
};

// One answer line from standard input (engine.read_line, the run's), without
// a trailing carriage return. answers_ended when the standard reader meets the
// end of input before any byte.
std::string read_answer(const engine_state& engine);

// The language menu until a line holds an index of languages.
long long ask_language(const engine_state& engine, const std::vector<tp_lang>& languages);

// An answer to a component question, read once from the typed line: its
// first letter upper-cased when the line is that letter alone.
enum class answer {
    install,    // I
    yes,        // Y
    reinstall,  // R
    no,         // N
    quit,       // Q
    uninstall,  // U
    other,      // anything else (asked again)
};
answer answer_of(const std::string& typed);

}  // namespace Tp
