// TP2 text through the TP2 grammar. The first byte picks the entry point (a
// whole file, an action file or a patch file), the rest is the text. Every
// input must end in a tree or in a located parse error (or a plain failure,
// such as a forced string without a game), with the parse context popped and
// nothing left of the parse.
//
// Seeds: fuzz/corpus/tp2_grammar (first byte '0' file, '1' actions, '2'
// patches); keywords: -dict=fuzz/tp2_grammar.dict.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "strings/dc.h"
#include "strings/local_strings.h"
#include "tp2/language/tlexer.h"
#include "tp2/language/tparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        Util::set_screen(std::fopen("/dev/null", "w"));
        Tlexer::init();
        return true;
    }();
    (void)ready;
    if (size == 0) {
        return 0;
    }
    const int entry = data[0] % 3;
    {
        // Record literal texts too, so that path is run.
        Dlg::recording recorded;
        const Dc::text_target texts(recorded);
        std::unique_ptr<Util::lexbuf> lb =
            Util::lex_init_from_string("fuzz.tp2", std::string(data + 1, data + size));
        Util::context_guard adopted;
        try {
            if (entry == 0) {
                Tparser::tp_file(*lb, texts);
            } else if (entry == 1) {
                Tparser::tph_file(*lb, texts);
            } else {
                Tparser::tpp_file(*lb, texts);
            }
        } catch (const Parsing::Parse_error&) {
        } catch (const Util::Failure&) {
        }
    }
    Util::set_modder_mode(true);
    if (Util::context_depth() != 0) {
        std::abort();
    }
    return 0;
}
