#pragma once
// The run's option cells and the option table that fills them.

#include <optional>
#include <string>
#include <vector>

#include "driver/myarg.h"

namespace Main {

// One cell per option, created fresh for each run.
struct cells {
    bool nogame = false;
    bool update_all = false;
    std::optional<std::string> tlkout;
    std::optional<std::string> ftlkout;
    std::string process_script;

    // File arguments sorted by extension.
    std::vector<std::string> tp2_files;
};

// The table in listing order; its actions record into c.
Myarg::table option_table(cells& c);

}  // namespace Main
