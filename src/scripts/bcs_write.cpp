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

void out_target::add_to_channel(std::string_view text) {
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

// The text of a trigger, an action or an object gathered before it goes out,
// at most a buffer at a time: a script is mostly numbers, and printf-style
// formatting of each would cost more than the rest of the writer. Whatever
// is gathered goes out at flush(), so text the writer has written before a
// failure is out as before.
class gather {
public:
    explicit gather(out_target& out) : out_(out) {}
    gather(const gather&) = delete;
    gather& operator=(const gather&) = delete;

    gather& add(std::string_view s) {
        if (s.size() > capacity - size_) {
            flush();
            if (s.size() > capacity) {
                out_.add(s);
                return *this;
            }
        }
        std::memcpy(buf_ + size_, s.data(), s.size());
        size_ += s.size();
        return *this;
    }
    // In decimal, as %ld writes it.
    gather& number(long v) {
        if (capacity - size_ < max_digits) {
            flush();
        }
        size_ =
            static_cast<std::size_t>(std::to_chars(buf_ + size_, buf_ + capacity, v).ptr - buf_);
        return *this;
    }
    // Each number followed by a blank; most fields of an object are 0.
    gather& numbers(std::initializer_list<long> vs) {
        if (capacity - size_ < vs.size() * (max_digits + 1)) {
            flush();
        }
        for (long v : vs) {
            if (v == 0) {
                buf_[size_++] = '0';
            } else {
                size_ = static_cast<std::size_t>(
                    std::to_chars(buf_ + size_, buf_ + capacity, v).ptr - buf_);
            }
            buf_[size_++] = ' ';
        }
        return *this;
    }
    // Strings go in as bytes: a NUL inside one must not cut it short.
    gather& quoted(const std::string& text) { return add("\"").add(text).add("\""); }
    void flush() {
        out_.add(std::string_view(buf_, size_));
        size_ = 0;
    }

private:
    static constexpr std::size_t capacity = 512;
    static constexpr std::size_t max_digits = 20;
    out_target& out_;
    char buf_[capacity];
    std::size_t size_ = 0;
};

void write_rect(gather& g, const rect& r) {
    g.add("[").number(r.x1).add(".").number(r.y1).add(".").number(r.x2).add(".").number(r.y2);
    g.add("] ");
}

void write_object(Load::script_style style, out_target& out, const object_param& o) {
    const auto& id = o.identifiers;
    gather g(out);
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
            g.add("OB\n");
            g.numbers({o.ea, o.general, o.race, o.klass, o.specific, o.gender, o.align, id[0],
                       id[1], id[2], id[3], id[4]});
            g.quoted(o.name).add("OB\n");
            g.flush();
            return;
        case Load::script_style::IWD2:
            g.add("OB\n");
            g.numbers({o.ea, o.general, o.race, o.subrace, o.specific, o.gender, o.align, o.klass,
                       id[0], id[1], id[2], id[3], id[4]});
            write_rect(g, o.rectangle);
            g.quoted(o.name);
            g.add(" ").number(o.avclass).add(" ").number(o.classmsk).add(" OB\n");
            g.flush();
            return;
        case Load::script_style::PST:
            g.add("OB\n");
            g.numbers({o.ea, o.faction, o.team, o.general, o.race, o.klass, o.specific, o.gender,
                       o.align, id[0], id[1], id[2], id[3], id[4]});
            write_rect(g, o.rectangle);
            g.quoted(o.name).add("OB\n");
            g.flush();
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
    gather g(out);
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
        case Load::script_style::IWD2:
            g.add("TR\n").numbers({t.id, t.int1, flags, t.int2, t.int3});
            break;
        case Load::script_style::PST:
            g.add("TR\n").numbers({t.id, t.int1, flags, t.int2, t.int3});
            g.add("[").number(t.pt.first).add(",").number(t.pt.second).add("] ");
            break;
        case Load::script_style::NONE:
            no_style();
    }
    g.quoted(t.str1).add(" ").quoted(t.str2).add(" ");
    g.flush();
    write_object(style, out, t.object);
    out.add("TR\n");
}

void write_action(Load::script_style style, const presence_check& check, out_target& out,
                  const action& a) {
    if (check) {
        check(false, a.str1, a.id, 1);
        check(false, a.str2, a.id, 2);
    }
    gather g(out);
    g.add("AC\n").number(a.id);
    g.flush();
    write_object(style, out, a.actor);
    write_object(style, out, a.obj2);
    write_object(style, out, a.obj3);
    g.numbers({a.int1, a.pt.first, a.pt.second, a.int2}).number(a.int3);
    g.quoted(a.str1).add(" ").quoted(a.str2).add(" AC\n");
    g.flush();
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
            gather(out).add("RE\n").number(r.weight).flush();
            for (const action& a : r.actions) {
                write_action(style, check, out, a);
            }
            out.add("RE\n");
        }
        out.add("RS\nCR\n");
    }
    out.add("SC\n");
}

void save_bcs(Load::game& game, const presence_options& presence, out_target& out,
              const script& s) {
    const Load::script_style style = game.script_style;
    auto check = [&](bool is_trigger, const std::string& text, std::int32_t id, int slot) {
        if (is_trigger) {
            check_file_presence_trigger(presence, text, style, id, game, slot);
        } else {
            check_file_presence_action(presence, text, style, id, game, slot);
        }
    };
    write_bcs(style, check, out, s);
}

}  // namespace Bcs
