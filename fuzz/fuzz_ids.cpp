// Arbitrary bytes as the contents of an IDS file, read by either lexer and the
// IDS grammar and made into a map: every input gives entries or a failure of
// the reader's own kinds, the parse context and the parser engine are left as
// they were, and every entry is found again by its number and its symbol.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/parsing.h"
#include "foundation/util.h"
#include "scripts/bcs_ids.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        Util::set_screen(std::fopen("/dev/null", "w"));
        Util::set_log_channel(nullptr);
        return true;
    }();
    (void)ready;
    if (size == 0) {
        return 0;
    }
    // The first byte picks the lexer: IWD symbol files allow parentheses in names.
    const Load::script_style style =
        (data[0] & 1) != 0 ? Load::script_style::IWD2 : Load::script_style::BG;
    const std::string contents(data + 1, data + size);
    try {
        auto map = Bcs::make_ids_map(Bcs::read_ids("FUZZ", contents, style, Util::flags{}));
        for (const Ids::ids_entry& e : map->entries()) {
            const Ids::ids_entry* by_int = map->of_int(e.number);
            const Ids::ids_entry* by_sym = map->of_sym(e.symbol);
            if (by_int == nullptr || by_int->number != e.number || by_sym == nullptr ||
                by_sym->symbol != e.symbol || map->every_of_int(e.number).empty()) {
                std::abort();
            }
        }
    } catch (const Parsing::Parse_error&) {
    } catch (const Util::Not_found&) {
    } catch (const Util::Failure&) {
    }
    if (Util::context_depth() != 0 || Parsing::depth() != 0) {
        std::abort();
    }
    return 0;
}
