#pragma once
// The installer's options: a value of the run's options that the command line
// fills (and each line of an installation script starts afresh from), handed
// to the installer with its handlers and read while TP2 components are chosen
// and installed.

#include <vector>

namespace Tp {

struct install_options {
    bool always_yes = false;
    bool always_uninstall = false;
    bool always_reinstall = false;
    bool ask_every = false;
    long long forced_language = -1;  // used without the menu when in range
    std::vector<long long> force_install_list;
    std::vector<long long> force_uninstall_list;
    bool specified_components = false;
    bool skip_at_view = false;
    bool quick_log = false;
    bool debug_boiic = false;
    bool debug_change = false;
    bool continue_on_error = false;
};

}  // namespace Tp
