// Arbitrary bytes as compiled-script text: every input reads into a script or
// fails with the reader's own kinds, leaving the parse contexts as they were.
// A script that reads is written in each layout, and what is written reads
// back and writes the same bytes again, unless a string holds a double quote
// (the layout has no escapes, so such a text cannot read back).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/parsing.h"
#include "foundation/util.h"
#include "scripts/bcs.h"
#include "scripts/bcsparser.h"

namespace {

Bcs::script read(const std::string& text) {
    auto lb = Util::lex_init_from_string("fuzz.bcs", text);
    Util::context_guard adopted;
    return Bcsparser::bcs_file(*lb);
}

std::string write(Load::script_style style, const Bcs::script& s) {
    std::string out;
    Bcs::out_target target(out);
    Bcs::write_bcs(style, nullptr, target, s);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        Util::set_screen(std::fopen("/dev/null", "w"));
        Util::set_log_channel(nullptr);
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Bcs::script s;
    try {
        s = read(text);
    } catch (const Parsing::Parse_error&) {
    } catch (const Util::Failure&) {
    }
    if (Util::context_depth() != 0 || Parsing::depth() != 0) {
        std::abort();
    }
    for (auto style : {Load::script_style::BG, Load::script_style::IWD2, Load::script_style::PST}) {
        const std::string first = write(style, s);
        bool quote = false;
        for (const auto& cr : s) {
            for (const auto& t : cr.triggers) {
                quote |= (t.str1 + t.str2 + t.object.name).find('"') != std::string::npos;
            }
            for (const auto& r : cr.responses) {
                for (const auto& a : r.actions) {
                    quote |=
                        (a.str1 + a.str2 + a.actor.name + a.obj2.name + a.obj3.name).find('"') !=
                        std::string::npos;
                }
            }
        }
        if (quote) {
            continue;
        }
        if (write(style, read(first)) != first) {
            std::abort();
        }
    }
    return 0;
}
