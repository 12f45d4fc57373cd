#include <cstdarg>
#include <cstdint>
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

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The most bytes put_number writes.
constexpr std::size_t max_number = 11;

// v in decimal at p, as %d writes it; the end of what was written. The
// pieces are written through a local pointer: a store of a char may alias
// any pointer kept in memory, which would be reloaded after every byte.
inline char* put_number(char* p, std::int32_t v) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    if (v < 0) {
        *p++ = '-';
        u = 0u - u;
    }
    if (u < 10) {
        *p++ = static_cast<char>('0' + u);
        return p;
    }
    std::size_t len = 2;
    for (std::uint32_t x = u / 100; x != 0; x /= 10) {
        ++len;
    }
    char* const end = p + len;
    char* q = end;
    while (u >= 100) {
        const std::uint32_t r = (u % 100) * 2;
        u /= 100;
        *--q = digit_pairs[r + 1];
        *--q = digit_pairs[r];
    }
    if (u >= 10) {
        *--q = digit_pairs[u * 2 + 1];
        *--q = digit_pairs[u * 2];
    } else {
        *--q = static_cast<char>('0' + u);
    }
    return end;
}

template <std::size_t N>
inline char* put(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + N - 1;
}

// Each number followed by a blank; most fields of an object are 0.
inline char* put_numbers(char* p, std::initializer_list<std::int32_t> vs) {
    for (std::int32_t v : vs) {
        if (v == 0) {
            p = put(p, "0 ");
            continue;
        }
        p = put_number(p, v);
        *p++ = ' ';
    }
    return p;
}

// The script's text, formatted by hand into one buffer: a script is mostly
// small numbers, and stdio-style formatting of each would cost more than the
// rest of the writer. The buffer goes to the target when it fills, before each
// presence check (which sees the text written so far, and whose messages follow
// it on a shared channel), at the end, and at a failure, so that text written
// before a failure is out as before.
class sink {
public:
    explicit sink(out_target& out) : out_(out) {}
    sink(const sink&) = delete;
    sink& operator=(const sink&) = delete;

    // Where up to n more bytes (at most the capacity) go; done() takes the
    // end of what was written there.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(buf_ + capacity - p_) < n) {
            flush();
        }
        return p_;
    }
    void done(char* end) { p_ = end; }
    // Bytes of any length (a NUL inside must not cut them short).
    void bytes(std::string_view s) {
        if (s.size() > static_cast<std::size_t>(buf_ + capacity - p_)) {
            flush();
            if (s.size() > capacity) {
                out_.add(s);
                return;
            }
        }
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    // Strings are written between double quotes, without escapes.
    void quoted(const std::string& text) {
        if (text.size() <= capacity / 2) {
            char* p = room(text.size() + 2);
            *p++ = '"';
            std::memcpy(p, text.data(), text.size());
            p += text.size();
            *p++ = '"';
            done(p);
            return;
        }
        char* p = room(1);
        *p = '"';
        done(p + 1);
        bytes(text);
        p = room(1);
        *p = '"';
        done(p + 1);
    }
    void flush() {
        const std::size_t n = static_cast<std::size_t>(p_ - buf_);
        p_ = buf_;
        out_.add(std::string_view(buf_, n));
    }

private:
    static constexpr std::size_t capacity = 16384;
    out_target& out_;
    char buf_[capacity];
    char* p_ = buf_;
};

// The most an object's or a record's numbers, rectangle and tags take, its
// strings aside.
constexpr std::size_t record_room =
    3 + 14 * (max_number + 1) + 4 * (max_number + 1) + 3 + 2 * (max_number + 1) + 4;

char* put_rect(char* p, const rect& r) {
    *p++ = '[';
    p = put_number(p, r.x1);
    *p++ = '.';
    p = put_number(p, r.y1);
    *p++ = '.';
    p = put_number(p, r.x2);
    *p++ = '.';
    p = put_number(p, r.y2);
    return put(p, "] ");
}

// Whether every field is as an object without a value leaves it: most
// actions name one object of their three, or none.
bool blank(const object_param& o) {
    const auto& id = o.identifiers;
    return (o.ea | o.faction | o.team | o.general | o.race | o.subrace | o.klass | o.specific |
            o.gender | o.align | id[0] | id[1] | id[2] | id[3] | id[4] | o.avclass | o.classmsk) ==
               0 &&
           o.name.empty() && o.rectangle == rect{};
}

void write_object(Load::script_style style, sink& g, const object_param& o) {
    const auto& id = o.identifiers;
    char* p = nullptr;
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
            if (blank(o)) {
                g.done(put(g.room(record_room), "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n"));
                return;
            }
            p = put(g.room(record_room), "OB\n");
            p = put_numbers(p, {o.ea, o.general, o.race, o.klass, o.specific, o.gender, o.align,
                                id[0], id[1], id[2], id[3], id[4]});
            g.done(p);
            g.quoted(o.name);
            g.done(put(g.room(3), "OB\n"));
            return;
        case Load::script_style::IWD2:
            p = put(g.room(record_room), "OB\n");
            p = put_numbers(p, {o.ea, o.general, o.race, o.subrace, o.specific, o.gender, o.align,
                                o.klass, id[0], id[1], id[2], id[3], id[4]});
            g.done(put_rect(p, o.rectangle));
            g.quoted(o.name);
            p = g.room(record_room);
            *p++ = ' ';
            p = put_number(p, o.avclass);
            *p++ = ' ';
            p = put_number(p, o.classmsk);
            g.done(put(p, " OB\n"));
            return;
        case Load::script_style::PST:
            p = put(g.room(record_room), "OB\n");
            p = put_numbers(p, {o.ea, o.faction, o.team, o.general, o.race, o.klass, o.specific,
                                o.gender, o.align, id[0], id[1], id[2], id[3], id[4]});
            g.done(put_rect(p, o.rectangle));
            g.quoted(o.name);
            g.done(put(g.room(3), "OB\n"));
            return;
        case Load::script_style::NONE:
            break;
    }
    no_style();
}

// The check sees the text written before the record it is about.
void run_check(sink& g, const presence_check& check, bool is_trigger, const std::string& text,
               std::int32_t id, int slot) {
    g.flush();
    check(is_trigger, text, id, slot);
}

// Two strings, each followed by a blank.
void two_strings(sink& g, const std::string& a, const std::string& b) {
    g.quoted(a);
    g.done(put(g.room(1), " "));
    g.quoted(b);
}

void write_trigger(Load::script_style style, const presence_check& check, sink& g,
                   const trigger& t) {
    if (check) {
        run_check(g, check, true, t.str1, t.id, 1);
        run_check(g, check, true, t.str2, t.id, 2);
    }
    const std::int32_t flags = t.negated ? 1 : 0;
    char* p = nullptr;
    switch (style) {
        case Load::script_style::BG:
        case Load::script_style::IWD1:
        case Load::script_style::IWD2:
            p = put(g.room(record_room), "TR\n");
            g.done(put_numbers(p, {t.id, t.int1, flags, t.int2, t.int3}));
            break;
        case Load::script_style::PST:
            p = put(g.room(record_room), "TR\n");
            p = put_numbers(p, {t.id, t.int1, flags, t.int2, t.int3});
            *p++ = '[';
            p = put_number(p, t.pt.first);
            *p++ = ',';
            p = put_number(p, t.pt.second);
            g.done(put(p, "] "));
            break;
        case Load::script_style::NONE:
            no_style();
    }
    two_strings(g, t.str1, t.str2);
    g.done(put(g.room(1), " "));
    write_object(style, g, t.object);
    g.done(put(g.room(3), "TR\n"));
}

void write_action(Load::script_style style, const presence_check& check, sink& g, const action& a) {
    if (check) {
        run_check(g, check, false, a.str1, a.id, 1);
        run_check(g, check, false, a.str2, a.id, 2);
    }
    g.done(put_number(put(g.room(record_room), "AC\n"), a.id));
    write_object(style, g, a.actor);
    write_object(style, g, a.obj2);
    write_object(style, g, a.obj3);
    char* p = put_numbers(g.room(record_room), {a.int1, a.pt.first, a.pt.second, a.int2});
    g.done(put_number(p, a.int3));
    two_strings(g, a.str1, a.str2);
    g.done(put(g.room(4), " AC\n"));
}

void write_script(Load::script_style style, const presence_check& check, sink& g, const script& s) {
    g.done(put(g.room(3), "SC\n"));
    for (const condition_response& cr : s) {
        g.done(put(g.room(6), "CR\nCO\n"));
        for (const trigger& t : cr.triggers) {
            write_trigger(style, check, g, t);
        }
        g.done(put(g.room(6), "CO\nRS\n"));
        for (const response& r : cr.responses) {
            g.done(put_number(put(g.room(record_room), "RE\n"), r.weight));
            for (const action& a : r.actions) {
                write_action(style, check, g, a);
            }
            g.done(put(g.room(3), "RE\n"));
        }
        g.done(put(g.room(6), "RS\nCR\n"));
    }
    g.done(put(g.room(3), "SC\n"));
}

}  // namespace

void write_bcs(Load::script_style style, const presence_check& check, out_target& out,
               const script& s) {
    Stats::timer timer("marshal BCS");
    sink g(out);
    try {
        write_script(style, check, g, s);
    } catch (...) {
        g.flush();
        throw;
    }
    g.flush();
}

void save_bcs(Load::game& game, const presence_options& presence, out_target& out,
              const script& s) {
    const Load::script_style style = game.script_style;
    // The checks say nothing without --debug-presence: none is made then.
    presence_check check;
    if (presence.debug_presence) {
        check = [&](bool is_trigger, const std::string& text, std::int32_t id, int slot) {
            if (is_trigger) {
                check_file_presence_trigger(presence, text, style, id, game, slot);
            } else {
                check_file_presence_action(presence, text, style, id, game, slot);
            }
        };
    }
    write_bcs(style, check, out, s);
}

}  // namespace Bcs
