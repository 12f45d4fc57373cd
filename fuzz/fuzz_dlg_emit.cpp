// The D emitter on any DLG bytes: the first byte picks the settings, the rest
// is the dialogue. Links into other dialogues are followed into the dialogue
// itself under every name, so the queue of links must end.
#include <cstdio>
#include <string>

#include "dialogues/dlg_emit.h"
#include "dialogues/emit_options.h"
#include "dialogues/origins.h"
#include "foundation/failure.h"
#include "foundation/var.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    if (size == 0) {
        return 0;
    }
    const unsigned bits = data[0];
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    Dlg::origins from;
    Dlg::tra_numbers numbers;
    Dlg::emit_options o;
    const Var::store vars;
    o.comments = (bits & 1) != 0;
    o.emit_text = (bits & 2) != 0;
    o.emit_transref = (bits & 4) != 0;
    o.emit_from = (bits & 8) != 0;
    Dlg::dlg d = Dlg::load_dlg("fuzz", in, &from);
    static const Tlk::table dialog = {
        {0, "", 0, 0, "plain"}, {0, "SND", 0, 0, "a ~tilde~"}, {0, "", 0, 0, "~\"%"}};
    static const Tlk::table dialogf = {
        {0, "", 0, 0, "plain"}, {0, "", 0, 0, "female"}, {0, "", 0, 0, ""}};
    std::string out, tra;
    Dlg::tra_out tra_to{tra, numbers};
    try {
        Dlg::emit_d(
            o, vars, d, "fuzz.d", dialog, (bits & 16) != 0 ? &dialogf : nullptr, out,
            (bits & 32) != 0 ? &tra_to : nullptr, std::nullopt, Dlg::keep_action_text,
            (bits & 64) != 0, (bits & 128) != 0,
            [&d](const std::string&, const std::string& name) {
                Dlg::dlg other = d;
                other.name = name;
                return other;
            },
            &from);
    } catch (const Util::Error&) {
    }
    return 0;
}
