#include "tools/reprint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "scripts/bafparser.h"
#include "scripts/bcs_print.h"

namespace Main {

namespace {

std::string reprint_d_action(Load::game& g, Bcs::ids_cache& ids, const std::string& text,
                             const Dlg::string_printer& printer) {
    std::unique_ptr<Util::lexbuf> lb = Util::lex_init_from_string("printing DLG", text);
    Util::context_guard pop;
    try {
        std::vector<Bcs::action> actions = Bafparser::action_list(g, ids, *lb, {});
        std::string out;
        Bcs::out_target target(out);
        Bcs::strref_printer p;
        if (printer) {
            p = [&printer](std::int32_t n) { return printer(n); };
        }
        Bcs::print_script_text(g, ids, target, &actions, false, p);
        return out;
    } catch (...) {
        Util::rethrow_unless_failure(Util::controls::handled);
        return text;
    }
}

}  // namespace

Dlg::action_rewriter reprint_d_action_for(Load::game& g, Bcs::ids_cache& ids) {
    return [&g, &ids](const std::string& text, const Dlg::string_printer& printer) {
        return reprint_d_action(g, ids, text, printer);
    };
}

}  // namespace Main
