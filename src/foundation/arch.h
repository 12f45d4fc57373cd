#pragma once
// What differs between platforms, gathered in one place: path conversion, the
// command that shows a file, the separator inside archive paths, the default
// game folders, the CD-folder pattern, file-pattern expansion (Arch), and the
// platform variables TP2 code sees (Arch2). This is the Linux form.

#include <functional>
#include <string>
#include <vector>

namespace Arch {

// Opens a file for viewing with the desktop's chosen program.
inline constexpr const char* view_command = "xdg-open";
// Between the folder parts of archive paths inside KEY files: the games' own
// separator, so a KEY written here stays readable by the games.
inline constexpr const char* biff_path_separator = "\\";
// The CD folder entries of the game's .INI file (a TP2-syntax pattern).
inline constexpr const char* cd_regexp = "\\(CD[0-9]\\)";
// Game folders tried after the current one: none here.
const std::vector<std::string>& default_game_paths();

std::string backslash_to_slash(std::string text);

// A command beginning VIEW, NOTEPAD or EXPLORER (any letter case) gets that word
// replaced by the view command and the backslashes of the rest turned into
// slashes; with skip, such a command becomes "".
std::string handle_view_command(const std::string& command, bool skip);

// Expands a file pattern with glob(3) and calls action for each match that is
// not a folder, in glob's (sorted) order. Returns glob's result code; 1 without
// expanding for a pattern longer than 1,023 characters.
int glob(const std::string& pattern, const std::function<void(const std::string&)>& action);

}  // namespace Arch

namespace Var {
class store;
}

namespace Arch2 {

// QUENK_OS is "unix"; QUENK_ARCH is "x86" on x86 and x86-64 machines, the
// machine's own architecture name elsewhere.
std::string quenk_arch();
inline constexpr const char* quenk_os = "unix";

// Sets %QUENK_ARCH% and %QUENK_OS% in vars (the run's, when it is made, and
// again after CLEAR_MEMORY).
void associate_these(Var::store& vars);

}  // namespace Arch2
