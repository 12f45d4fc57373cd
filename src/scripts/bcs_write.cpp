#include <cstdarg>

#include "foundation/failure.h"
#include "foundation/stats.h"
#include "resources/load.h"
#include "scripts/bcs.h"
#include "scripts/bcs_presence.h"

namespace Bcs {

void out_target::add(std::string_view text) {
    if (buffer_ != nullptr) {
        buffer_->append(text);
        return;
    }
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), channel_) != text.size()) {
        Util::raise_sys_error("write");
    }
}

void out_target::printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = Util::vsprintf(fmt, ap);
    va_end(ap);
    add(text);
}

std::string ids_file_of_object_position(Load::script_style style, int position) {
    static const char* const bg[] = {"EA",       "GENERAL", "RACE", "CLASS",
                                     "SPECIFIC", "GENDER",  "ALIGN"};
    static const char* const iwd2[] = {"EA",     "GENERAL",  "RACE",  "SUBRACE", "SPECIFIC",
                                       "GENDER", "ALIGNMNT", "CLASS", "AVCLASS", "CLASSMSK"};
    static const char* const pst[] = {"EA",    "FACTION",  "TEAM",   "GENERAL", "RACE",
                                      "CLASS", "SPECIFIC", "GENDER", "ALIGN"};
    const char* const* names = nullptr;
    int count = 0;
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
            names = bg;
            count = 7;
            break;
        case Load::script_style::IWD2:
            names = iwd2;
            count = 10;
            break;
        case Load::script_style::PST:
            names = pst;
            count = 9;
            break;
        case Load::script_style::NONE:
            break;
    }
    if (position < 0 || position >= count) {
        Util::failwith("Don't know what to do with the %dth specifier", position);
    }
    return names[position];
}

namespace {

[[noreturn]] void no_style() {
    throw Util::Failure("No scripting style specified.");
}

// Strings go in as bytes: a NUL inside one must not cut it short.
void quoted(out_target& out, const std::string& text) {
    out.add("\"");
    out.add(text);
    out.add("\"");
}

void write_object(Load::script_style style, out_target& out, const object_param& o) {
    const auto& id = o.identifiers;
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
            out.printf("OB\n%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld ", long(o.ea),
                       long(o.general), long(o.race), long(o.klass), long(o.specific),
                       long(o.gender), long(o.align), long(id[0]), long(id[1]), long(id[2]),
                       long(id[3]), long(id[4]));
            quoted(out, o.name);
            out.add("OB\n");
            return;
        case Load::script_style::IWD2:
            out.printf("OB\n%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld [%ld.%ld.%ld.%ld] ",
                       long(o.ea), long(o.general), long(o.race), long(o.subrace), long(o.specific),
                       long(o.gender), long(o.align), long(o.klass), long(id[0]), long(id[1]),
                       long(id[2]), long(id[3]), long(id[4]), long(o.rectangle.x1),
                       long(o.rectangle.y1), long(o.rectangle.x2), long(o.rectangle.y2));
            quoted(out, o.name);
            out.printf(" %ld %ld OB\n", long(o.avclass), long(o.classmsk));
            return;
        case Load::script_style::PST:
            out.printf(
                "OB\n%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld [%ld.%ld.%ld.%ld] ",
                long(o.ea), long(o.faction), long(o.team), long(o.general), long(o.race),
                long(o.klass), long(o.specific), long(o.gender), long(o.align), long(id[0]),
                long(id[1]), long(id[2]), long(id[3]), long(id[4]), long(o.rectangle.x1),
                long(o.rectangle.y1), long(o.rectangle.x2), long(o.rectangle.y2));
            quoted(out, o.name);
            out.add("OB\n");
            return;
        case Load::script_style::NONE:
            break;
    }
    no_style();
}

void write_trigger(Load::script_style style, const presence_check& check, out_target& out,
                   const trigger& t) {
    if (check) {
        check(true, t.str1, t.id, 1);
        check(true, t.str2, t.id, 2);
    }
    const int flags = t.negated ? 1 : 0;
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
        case Load::script_style::IWD2:
            out.printf("TR\n%ld %ld %d %ld %ld ", long(t.id), long(t.int1), flags, long(t.int2),
                       long(t.int3));
            break;
        case Load::script_style::PST:
            out.printf("TR\n%ld %ld %d %ld %ld [%ld,%ld] ", long(t.id), long(t.int1), flags,
                       long(t.int2), long(t.int3), long(t.pt.first), long(t.pt.second));
            break;
        case Load::script_style::NONE:
            no_style();
    }
    quoted(out, t.str1);
    out.add(" ");
    quoted(out, t.str2);
    out.add(" ");
    write_object(style, out, t.object);
    out.add("TR\n");
}

void write_action(Load::script_style style, const presence_check& check, out_target& out,
                  const action& a) {
    if (check) {
        check(false, a.str1, a.id, 1);
        check(false, a.str2, a.id, 2);
    }
    out.printf("AC\n%ld", long(a.id));
    write_object(style, out, a.actor);
    write_object(style, out, a.obj2);
    write_object(style, out, a.obj3);
    out.printf("%ld %ld %ld %ld %ld", long(a.int1), long(a.pt.first), long(a.pt.second),
               long(a.int2), long(a.int3));
    quoted(out, a.str1);
    out.add(" ");
    quoted(out, a.str2);
    out.add(" AC\n");
}

}  // namespace

void write_bcs(Load::script_style style, const presence_check& check, out_target& out,
               const script& s) {
    Stats::timer timer("marshal BCS");
    out.add("SC\n");
    for (const condition_response& cr : s) {
        out.add("CR\nCO\n");
        for (const trigger& t : cr.triggers) {
            write_trigger(style, check, out, t);
        }
        out.add("CO\nRS\n");
        for (const response& r : cr.responses) {
            out.printf("RE\n%d", r.weight);
            for (const action& a : r.actions) {
                write_action(style, check, out, a);
            }
            out.add("RE\n");
        }
        out.add("RS\nCR\n");
    }
    out.add("SC\n");
}

void save_bcs(Load::game& game, out_target& out, const script& s) {
    const Load::script_style style = game.script_style;
    auto check = [&](bool is_trigger, const std::string& text, std::int32_t id, int slot) {
        if (is_trigger) {
            check_file_presence_trigger(text, style, id, game, slot);
        } else {
            check_file_presence_action(text, style, id, game, slot);
        }
    };
    write_bcs(style, check, out, s);
}

}  // namespace Bcs
