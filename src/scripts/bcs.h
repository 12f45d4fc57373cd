#pragma once
// The script model every part of the script layer shares, and compiled-script
// (BCS) text. A script is a list of condition-response blocks: triggers, then
// weighted responses made of actions. Objects (who a trigger or action is
// about) are fixed rows of numbers whose layout depends on the game's script
// style.
//
// Concretely, BCS text is a sequence of tagged groups, each tag on a line of
// its own and repeated to close the group:
//   SC  CR  CO TR...TR  CO  RS  RE<weight> AC...AC  RE ...  RS  CR ...  SC
// A trigger is "TR\n" id int1 flags int2 int3 ["[x,y]" in PST] "str1" "str2",
// its object, "TR\n". An action is "AC\n" id, three objects (actor, obj2,
// obj3), int1 x y int2 int3 "str1" "str2" "AC\n". An object is "OB\n", its
// numbers (12 in BG and IWD1, 13 in IWD2, 14 in PST), a rectangle
// "[x1.y1.x2.y2]" in IWD2 and PST, the quoted name, AVCLASS and CLASSMSK in
// IWD2, "OB\n". Strings are written between double quotes without escapes.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/util.h"
#include "resources/script_style.h"
#include "scripts/bcs_options.h"

namespace Load {
struct game;
}

namespace Bcs {

using point = std::pair<std::int32_t, std::int32_t>;

struct rect {
    std::int32_t x1 = -1;
    std::int32_t y1 = -1;
    std::int32_t x2 = -1;
    std::int32_t y2 = -1;
    bool operator==(const rect&) const = default;
};

struct object_param {
    std::int32_t ea = 0;
    std::int32_t faction = 0;
    std::int32_t team = 0;
    std::int32_t general = 0;
    std::int32_t race = 0;
    std::int32_t subrace = 0;
    std::int32_t klass = 0;
    std::int32_t specific = 0;
    std::int32_t gender = 0;
    std::int32_t align = 0;  // ALIGNMNT in IWD2
    // OBJECT.IDS numbers: [0] the innermost object, [1] to [4] the object
    // functions applied to it, innermost first.
    std::array<std::int32_t, 5> identifiers{};
    std::string name;  // a creature's script name, "" when none
    rect rectangle;
    std::int32_t avclass = 0;   // IWD2 only
    std::int32_t classmsk = 0;  // IWD2 only
    bool operator==(const object_param&) const = default;
};

struct trigger {
    std::int32_t id = 0;
    bool negated = false;
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::string str1;
    std::string str2;
    object_param object;
    point pt{0, 0};  // written only in the PST layout
    std::int32_t int3 = 0;
    bool operator==(const trigger&) const = default;
};

struct action {
    std::int32_t id = 0;
    object_param actor;  // set by ActionOverride
    object_param obj2;
    object_param obj3;
    std::int32_t int1 = 0;
    point pt{0, 0};
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    std::string str1;
    std::string str2;
    bool operator==(const action&) const = default;
};

struct response {
    int weight = 0;
    std::vector<action> actions;
    bool operator==(const response&) const = default;
};

struct condition_response {
    std::vector<trigger> triggers;
    std::vector<response> responses;
    bool operator==(const condition_response&) const = default;
};

using script = std::vector<condition_response>;

inline rect empty_rect() {
    return rect{};
}
inline object_param empty_object_param() {
    return object_param{};
}
inline trigger empty_trigger() {
    return trigger{};
}
inline action empty_action() {
    return action{};
}

// Where the writer and the printer send text: an output channel or a text
// buffer. Each piece is formatted first, then appended.
class out_target {
public:
    explicit out_target(std::FILE* channel) : channel_(channel) {}
    explicit out_target(std::string& buffer) : buffer_(&buffer) {}

    // A channel that refuses the bytes is a Sys_error.
    void add(std::string_view text) {
        if (buffer_ != nullptr) {
            buffer_->append(text);
        } else {
            add_to_channel(text);
        }
    }
    void printf(const char* fmt, ...) QUENK_PRINTF(2, 3);

private:
    void add_to_channel(std::string_view text);

    std::FILE* channel_ = nullptr;
    std::string* buffer_ = nullptr;
};

// The IDS file (upper case, no extension) that the bracket position of an
// object specifier names in the style; fails with "Don't know what to do with
// the %dth specifier" past the style's last position and in the NONE style.
std::string ids_file_of_object_position(Load::script_style style, int position);

// What the writer reports before it writes a trigger (is_trigger) or an
// action: its number and one of its strings with the string's slot (1 for
// str1, 2 for str2). The checks only print.
using presence_check =
    std::function<void(bool is_trigger, const std::string& text, std::int32_t id, int slot)>;

// Writes the script as BCS text in the style's layout, under the timer
// "marshal BCS". The NONE style fails with "No scripting style specified." at
// the first object or trigger; text already written stays.
void write_bcs(Load::script_style style, const presence_check& check, out_target& out,
               const script& s);

// write_bcs in the game's style, with the presence checks of --debug-presence
// (presence) on the game.
void save_bcs(Load::game& game, const presence_options& presence, out_target& out, const script& s);

}  // namespace Bcs
