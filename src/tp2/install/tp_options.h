#pragma once
// The installer's option cells: set by the command line (and reset per line of
// an installation script), read while TP2 components are chosen and installed.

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

inline install_options& install_opts() {
    static install_options o;
    return o;
}
inline void reset_install_options() {
    install_opts() = install_options{};
}

}  // namespace Tp
