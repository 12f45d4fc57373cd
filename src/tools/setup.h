#pragma once
// Setup-program mode: a copy of the program whose name contains "setup" (say
// Setup-MyMod) is that mod's installer. It logs to <NAME>.DEBUG, saves new
// strings into the game's own dialog.tlk and dialogf.tlk, waits for Enter at
// exit, and finds the mod's TP2 file from its own name when none was given.

#include <optional>
#include <string>
#include <vector>

namespace Case_ins {
class resolver;
}

namespace Main {

// The second "-"-separated part of a program name: MYMOD for SETUP-MYMOD, MY
// for SETUP-MY-MOD, empty without a "-". One "-" at the very start is ignored.
std::string mod_name_of(const std::string& program_name);
// The TP2 files a setup program looks for, in the order it tries them.
std::vector<std::string> setup_tp2_candidates(const std::string& program_name);

// What setup-program mode sets in the run's option cells.
struct setup_settings {
    // New strings always go back into the game's own tables.
    std::string tlkout = "dialog.tlk";
    std::string ftlkout = "dialogf.tlk";
    std::string dialog_tlk_path = "dialog.tlk";
    std::string dialogf_tlk_path = "dialogf.tlk";
    // The first of the candidates that exists, when no word of the command
    // line names a TP2 file.
    std::optional<std::string> tp2_file;
};

// Setup-program mode for the program name and the command line's words:
// asks for the pause at exit, opens the log (appended to when log_append) and
// prints the notice (exit status 2 when that fails), then looks for the mod's
// TP2 file.
setup_settings setup_mode(Case_ins::resolver& paths, const std::string& program_name,
                          const std::vector<std::string>& words, bool log_append,
                          bool& pause_at_exit);

}  // namespace Main
