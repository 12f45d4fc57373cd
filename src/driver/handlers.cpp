/*
 * Queues a word with extension TP or TP2, in either case, exactly as typed; any other word prints
 * the usage and throws exit status 4.
 */
#include "driver/handlers.h"

#include "foundation/fields.h"
#include "foundation/failure.h"
#include "foundation/util.h"

namespace Main {

void handleArg(run& r, const std::string& word) {
    auto [base, ext] = Util::split(Util::uppercase(word));
    (void)base;
    if (ext == "TP2" || ext == "TP") {
        r.c.tp2_files.push_back(word);
        return;
    }
    Util::log_and_print("Unknown argument: [%s]\n\n", word.c_str());
    Myarg::usage(r.table, r.usage_text);
    throw Util::Exit{4};
}

}  // namespace Main
