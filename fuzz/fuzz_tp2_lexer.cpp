// Arbitrary bytes through the TP2 lexer: every input ends in EOF or in a lexer
// failure, each token moves forward, and the parse context is popped again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/util.h"
#include "tp2/language/tlexer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        Util::set_screen(std::fopen("/dev/null", "w"));
        Tlexer::init();
        return true;
    }();
    (void)ready;
    {
        std::unique_ptr<Util::lexbuf> lb =
            Util::lex_init_from_string("fuzz.tp2", std::string(data, data + size));
        Util::context_guard adopted;
        try {
            for (;;) {
                const std::size_t before = lb->pos;
                const Tlexer::token t = Tlexer::initial(*lb);
                if (lb->pos > size) {
                    std::abort();
                }
                if (t.kind == Tlexer::token_kind::EOF_) {
                    if (lb->pos != size) {
                        std::abort();
                    }
                    break;
                }
                if (lb->pos <= before) {
                    std::abort();
                }
            }
        } catch (const Parsing::Parse_error&) {
        } catch (const Util::Failure&) {
        }
    }
    if (Util::context_depth() != 0) {
        std::abort();
    }
    return 0;
}
