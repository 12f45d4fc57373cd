// Arbitrary bytes as BAF source or as compiled-script text, against a small
// game made at start (IDS files in an override folder of the null game). The
// first byte picks the entry point (its value modulo 4: a whole BAF file, a
// trigger list, an action list, or BCS text) and the script style (the next
// two bits: BG, IWD1, IWD2, PST). Every input compiles or fails with the
// compiler's own kinds, leaving no parse context or running parse behind.
//
// A BAF file that compiles is written as BCS, read, printed as BAF and
// compiled again twice: the second and third compilations must write the same
// bytes (the first may still lose what its layout cannot carry, such as a
// trigger's point outside PST). BCS text that reads and prints must print as
// BAF that compiles, and from there the round trip holds the same way. The
// printed BAF carries only the fields the prototype of a line names, so the
// first compilation of a read script drops every other field.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/case_ins.h"
#include "foundation/context.h"
#include "foundation/failure.h"
#include "foundation/parsing.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "scripts/bcs_ids.h"
#include "scripts/bcs_print.h"
#include "scripts/bcsparser.h"
#include "strings/dc.h"

namespace {

// The resolver of the games and files made here, as a run's would be.
Case_ins::resolver& own_paths() {
    static Case_ins::resolver paths;
    return paths;
}

}  // namespace

namespace {

const char* const files[][2] = {
    {"TRIGGER.IDS",
     "IDS V1.0\n0x0002 AttackedBy(O:Object*,I:Style*AStyles)\n0x4023 True()\n"
     "0x400F Global(S:Name*,S:Area*,I:Value*)\n0x4030 OR(I:OrCount*)\n0x4040 Dead(S:Name*)\n"
     "0x401C See(O:Object*)\n0x4050 Shared(S:Name*)\n0x4050 Shared(O:Object*)\n"
     "0x4053 Twice(O:First*,I:A*,I:B*,I:C*)\n0x4054 NearPoint(P:Point*)\n"
     "0x40A6 Both(S:Name1*,S:Area1*,S:Name2*,S:Area2*)\n0x0121 Scoped(S:Name*,S:Area*)\n"
     "0x4056 FourInts(I:A*,I:B*,I:C*,I:D*)\n0x4057 Wraps(A:Action*)\n"},
    {"ACTION.IDS",
     "IDS V1.0\n0 NoAction()\n3 Attack(O:Target*)\n"
     "7 CreateCreature(S:NewObject*,P:Location*,I:Face*)\n"
     "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n31 Spell(O:Target*,I:Spell*Spell)\n"
     "49 MoveViewPoint(P:Target*,I:ScrollSpeed*Scroll)\n85 RandomFly()\n"
     "161 DisplayStringHead(O:Object*,I:StrRef*)\n200 TwoStrings(S:First*,S:Second*)\n"
     "201 TwoObjects(O:First*,O:Second*,I:N*)\n243 Both2(S:Name1*,S:Area1*,S:Name2*,S:Area2*)\n"
     "289 Joined(S:Both*)\n289 Joined3(S:First*,S:Name*,S:Scope*)\n"},
    {"OBJECT.IDS", "IDS V1.0\n0 NOTHING\n1 Myself\n17 LastAttackerOf\n18 NearestEnemyOf\n"},
    {"EA.IDS", "IDS V1.0\n0 ANYONE\n2 PC\n255 ENEMY\n"},
    {"GENERAL.IDS", "IDS V1.0\n1 HUMANOID\n"},
    {"RACE.IDS", "IDS V1.0\n1 HUMAN\n"},
    {"CLASS.IDS", "IDS V1.0\n1 MAGE\n"},
    {"SPECIFIC.IDS", "IDS V1.0\n1 NORMAL\n"},
    {"GENDER.IDS", "IDS V1.0\n1 MALE\n"},
    {"ALIGN.IDS", "IDS V1.0\n0x11 LAWFUL_GOOD\n"},
    {"SPELL.IDS", "1101 CLERIC_BLESS\n2101 WIZARD_ARMOR\n"},
    {"ASTYLES.IDS", "IDS V1.0\n1 MELEE\n"},
    {"SCROLL.IDS", "IDS V1.0\n0 NORMAL\n1 FAST\n"},
    {"SUBRACE.IDS", "IDS V1.0\n1 DROW\n"},
    {"ALIGNMNT.IDS", "IDS V1.0\n0x11 LAWFUL_GOOD\n"},
    {"AVCLASS.IDS", "IDS V1.0\n1 BARBARIAN\n"},
    {"CLASSMSK.IDS", "IDS V1.0\n1 MASK_ONE\n"},
    {"FACTION.IDS", "IDS V1.0\n1 DUSTMEN\n"},
    {"TEAM.IDS", "IDS V1.0\n1 BLUE\n"},
};

Load::game make_game() {
    Util::set_screen(std::fopen("/dev/null", "w"));
    Util::set_log_channel(nullptr);
    char dir[] = "/tmp/quenk-fuzz-baf-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        std::abort();
    }
    for (const auto& f : files) {
        std::ofstream(std::string(dir) + "/" + f[0], std::ios::binary) << f[1];
    }
    return Load::load_null_game(own_paths(), {.override_paths = {dir}});
}

// The fuzzing process's one game, made at the first input.
Load::game& fuzz_game() {
    static Load::game g = make_game();
    return g;
}

// Its IDS maps, kept over the inputs as a run keeps its own.
Bcs::ids_cache& fuzz_ids() {
    static Bcs::ids_cache ids;
    return ids;
}

template <class T>
T parse(const std::string& text, T (*entry)(Util::lexbuf&)) {
    auto lb = Util::lex_init_from_string("fuzz.baf", text);
    Util::context_guard adopted;
    return entry(*lb);
}

// The strings the texts of one input resolve in.
Dc::strings& fuzz_strings() {
    static Dc::strings strings;
    return strings;
}

// The compiler's entries read the game's symbol files; their texts take new
// string references of the game.
template <class T>
T parse(const std::string& text, T (*entry)(Load::game&, Bcs::ids_cache&, Util::lexbuf&,
                                            Dc::text_target, Bafparser::unresolved_text)) {
    auto lb = Util::lex_init_from_string("fuzz.baf", text);
    Util::context_guard adopted;
    return entry(fuzz_game(), fuzz_ids(), *lb, Dc::text_target(fuzz_strings(), fuzz_game()),
                 Bafparser::unresolved_text::fail);
}

std::string bcs_of(const Bcs::script& s) {
    std::string out;
    Bcs::out_target target(out);
    Bcs::save_bcs(fuzz_game(), {}, target, s);
    return out;
}

std::string baf_of(const Bcs::script& s) {
    std::string out;
    Bcs::out_target target(out);
    Bcs::print_script_text(fuzz_game(), fuzz_ids(), target, &s, false);
    return out;
}

// What the text forms cannot carry: a double quote in a string (BAF strings
// have no escape), a negative weight (printed "#-5", which reads as a name),
// and an object function that OBJECT.IDS does not name (printed as its
// number, which BAF cannot call). The compiler makes none of these.
bool printable(const Bcs::script& s) {
    auto object = [](const Bcs::object_param& o) {
        if (o.name.find('"') != std::string::npos) {
            return false;
        }
        for (std::int32_t id : o.identifiers) {
            if (id != 0 &&
                Bcs::sym_of_int(fuzz_ids(), fuzz_game(), "OBJECT", id) == std::to_string(id)) {
                return false;
            }
        }
        return true;
    };
    auto quote = [](const std::string& t) { return t.find('"') != std::string::npos; };
    for (const auto& cr : s) {
        for (const auto& t : cr.triggers) {
            if (quote(t.str1) || quote(t.str2) || !object(t.object)) {
                return false;
            }
        }
        for (const auto& r : cr.responses) {
            if (r.weight < 0) {
                return false;
            }
            for (const auto& a : r.actions) {
                if (quote(a.str1) || quote(a.str2) || !object(a.actor) || !object(a.obj2) ||
                    !object(a.obj3)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// One turn of the round trip: the script written, read back, printed and
// compiled again.
Bcs::script again(const Bcs::script& s) {
    return parse<Bcs::script>(baf_of(parse<Bcs::script>(bcs_of(s), Bcsparser::bcs_file)),
                              Bafparser::baf_file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_game();
    if (size == 0) {
        return 0;
    }
    static const Load::script_style styles[] = {Load::script_style::BG, Load::script_style::IWD1,
                                                Load::script_style::IWD2, Load::script_style::PST};
    fuzz_game().script_style = styles[(data[0] / 4) % 4];
    // Texts take new string references of the game, afresh for each input so
    // the queue does not grow over the run; @N has no translation and fails.
    fuzz_strings() = Dc::strings();
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    Bcs::script s;
    bool compiled = false;
    bool read = false;
    try {
        switch (data[0] % 4) {
            case 0:
                s = parse<Bcs::script>(text, Bafparser::baf_file);
                compiled = true;
                break;
            case 1:
                parse<std::vector<Bcs::trigger>>(text, Bafparser::trigger_list);
                break;
            case 2:
                parse<std::vector<Bcs::action>>(text, Bafparser::action_list);
                break;
            default:
                s = parse<Bcs::script>(text, Bcsparser::bcs_file);
                read = true;
                break;
        }
    } catch (const Util::Error&) {
    }
    if (Util::context_depth() != 0 || Parsing::depth() != 0) {
        std::abort();
    }
    if (read && printable(s)) {
        // A script the reader accepts prints as BAF that compiles; only a
        // number that TRIGGER.IDS or ACTION.IDS lacks stops the printer.
        std::string baf;
        try {
            baf = baf_of(s);
        } catch (const Util::Not_found&) {
            return 0;
        }
        try {
            s = parse<Bcs::script>(baf, Bafparser::baf_file);
            compiled = true;
        } catch (const Util::Error& e) {
            std::fprintf(stderr, "printed script does not compile: %s\n%s", e.printable().c_str(),
                         baf.c_str());
            std::abort();
        }
    }
    if (!compiled || !printable(s)) {
        return 0;
    }
    // What one compiler wrote, the printer must print so that it compiles.
    try {
        const Bcs::script second = again(s);
        const Bcs::script third = again(second);
        if (bcs_of(second) != bcs_of(third)) {
            std::abort();
        }
    } catch (const Util::Error& e) {
        std::fprintf(stderr, "round trip failed: %s\n", e.printable().c_str());
        std::abort();
    }
    return 0;
}
