#pragma once
// The script compiler's option cell: with debug_presence on, compiling BAF
// checks that the files a script names exist.

namespace Bcs {

struct presence_options {
    bool debug_presence = false;
};

inline presence_options& presence_opts() {
    static presence_options o;
    return o;
}
inline void reset_presence_options() {
    presence_opts() = presence_options{};
}

}  // namespace Bcs
