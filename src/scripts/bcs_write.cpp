#include <charconv>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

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

// The numbers of one line of BCS text and what stands between them, gathered
// before they go out: a script is mostly numbers, and printf-style formatting
// of each would cost more than the rest of the writer.
class fields {
public:
    fields& add(std::string_view s) {
        std::memcpy(buf_ + size_, s.data(), s.size());
        size_ += s.size();
        return *this;
    }
    // In decimal, as %ld writes it.
    fields& number(long v) {
        size_ = static_cast<std::size_t>(std::to_chars(buf_ + size_, buf_ + capacity, v).ptr - buf_);
        return *this;
    }
    // Each number followed by a blank.
    fields& numbers(std::initializer_list<long> vs) {
        for (long v : vs) {
            number(v);
            buf_[size_++] = ' ';
        }
        return *this;
    }
    void to(out_target& out) const { out.add(std::string_view(buf_, size_)); }

private:
    // The longest line: a PST object, 18 numbers of at most 20 characters
    // with what stands between them.
    static constexpr std::size_t capacity = 512;
    char buf_[capacity];
    std::size_t size_ = 0;
};

void write_rect(fields& f, const rect& r) {
    f.add("[").number(r.x1).add(".").number(r.y1).add(".").number(r.x2).add(".").number(r.y2);
    f.add("] ");
}

void write_object(Load::script_style style, out_target& out, const object_param& o) {
    const auto& id = o.identifiers;
    fields f;
    f.add("OB\n");
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
            f.numbers({o.ea, o.general, o.race, o.klass, o.specific, o.gender, o.align, id[0],
                       id[1], id[2], id[3], id[4]});
            f.to(out);
            quoted(out, o.name);
            out.add("OB\n");
            return;
        case Load::script_style::IWD2:
            f.numbers({o.ea, o.general, o.race, o.subrace, o.specific, o.gender, o.align, o.klass,
                       id[0], id[1], id[2], id[3], id[4]});
            write_rect(f, o.rectangle);
            f.to(out);
            quoted(out, o.name);
            fields()
                .add(" ")
                .number(o.avclass)
                .add(" ")
                .number(o.classmsk)
                .add(" OB\n")
                .to(out);
            return;
        case Load::script_style::PST:
            f.numbers({o.ea, o.faction, o.team, o.general, o.race, o.klass, o.specific, o.gender,
                       o.align, id[0], id[1], id[2], id[3], id[4]});
            write_rect(f, o.rectangle);
            f.to(out);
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
    fields f;
    f.add("TR\n");
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
        case Load::script_style::IWD2:
            f.numbers({t.id, t.int1, flags, t.int2, t.int3});
            break;
        case Load::script_style::PST:
            f.numbers({t.id, t.int1, flags, t.int2, t.int3});
            f.add("[").number(t.pt.first).add(",").number(t.pt.second).add("] ");
            break;
        case Load::script_style::NONE:
            no_style();
    }
    f.to(out);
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
    fields().add("AC\n").number(a.id).to(out);
    write_object(style, out, a.actor);
    write_object(style, out, a.obj2);
    write_object(style, out, a.obj3);
    fields f;
    f.numbers({a.int1, a.pt.first, a.pt.second, a.int2});
    f.number(a.int3).to(out);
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
            fields().add("RE\n").number(r.weight).to(out);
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
