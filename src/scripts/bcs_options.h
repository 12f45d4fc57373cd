#pragma once
// The script compiler's options, handed to each script written: with
// debug_presence on, compiling BAF checks that the files a script names exist.

namespace Bcs {

struct presence_options {
    bool debug_presence = false;
};

}  // namespace Bcs
