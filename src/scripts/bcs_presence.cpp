/*
 * Prints a warning when a file that a trigger or action names cannot be found in the game. Each
 * check takes one string of the entry, maps the entry's number to the file types the string may
 * stand for, and looks the name up under those types. Numbers outside the tables are passed over
 * silently. Nothing is done when the option is off or the string is empty.
 */
#include "scripts/bcs_presence.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "foundation/failure.h"
#include "foundation/util.h"
#include "resources/load.h"
#include "resources/resref.h"
#include "scripts/bcs_options.h"

namespace Bcs {

namespace {

bool among(std::int32_t n, std::initializer_list<std::int32_t> list) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// Null means that the trigger's strings are not checked. The slot plays no part for triggers, so
// either string of a listed number is tested against the same type.
const char* trigger_type(std::int32_t n) {
    if (n == 0x4031) {
        return "spl";
    }
    // 1 and 9 themselves, as the game's own table has them.
    if (among(n, {1, 9, 0x4042, 0x4061, 0x4075, 0x4077, 0x4078, 0x4079, 0x407A, 0x407B, 0x407C,
                  0x407F, 0x40A9, 0x40C2})) {
        return "itm";
    }
    if (among(n, {0x407E, 0x40D4})) {
        return "are";
    }
    return nullptr;
}

// The first matching test decides, and some numbers depend on the slot. Action 225 gives "are" for
// slot 1 but "vvc" and "bam" for slot 2; action 350 gives "are" for slot 1 and nothing for slot 2;
// action 7 gives "cre" for either.
std::vector<const char*> action_types(std::int32_t n, int slot) {
    if (among(n, {7, 194, 219, 228, 231, 232, 233, 238, 252, 295, 323}) ||
        (slot == 1 && among(n, {227, 250}))) {
        return {"cre"};
    }
    if (among(n, {9, 11, 14, 15, 34, 82, 97, 116, 140, 169, 188, 193, 204, 257, 278})) {
        return {"itm"};
    }
    if (among(n, {31, 95, 113, 114, 160, 181, 191, 192, 240, 279, 292, 318, 319, 337})) {
        return {"spl"};
    }
    if (among(n, {91, 108, 110, 170, 185, 189, 197, 251, 264, 277, 310, 347}) ||
        (slot == 1 && among(n, {225, 350, 351}))) {
        return {"are"};
    }
    if (among(n, {137, 138, 266, 293, 294, 334})) {
        return {"dlg"};
    }
    if (among(n, {60, 120})) {
        return {"bcs"};
    }
    if (among(n, {161, 199, 220, 226})) {
        return {"2da"};
    }
    if (n == 26) {
        return {"wav"};
    }
    if (n == 150) {
        return {"sto"};
    }
    if (n == 167) {
        return {"mov"};
    }
    if (n == 341) {
        return {"bmp"};
    }
    // The one case with two types. They are alternatives: a file of either type is enough to
    // prevent the warning.
    if (among(n, {272, 273}) || (slot == 2 && among(n, {225, 227, 250}))) {
        return {"vvc", "bam"};
    }
    return {};
}

// Present when the lookup gives non-empty contents. A text that cannot be a
// resource name is never looked up, so a script's strings never reach the
// file system as paths.
bool present(Load::game& game, const std::string& name, const char* ext) {
    if (!Resref::is_resource_name(name)) {
        return false;
    }
    try {
        return !Load::load_resource("FILE_EXISTS_IN_GAME", game, true, name, ext,
                                    Load::if_absent::quiet)
                    .contents.empty();
    } catch (const Util::Error&) {
        // A lookup that fails with Util::Error counts as absent, so it leads to a warning and does
        // not stop the script from being written.
        return false;
    }
}

}  // namespace

// The style and slot parameters are unnamed because the trigger table depends on the number alone.
void check_file_presence_trigger(const presence_options& options, const std::string& text,
                                 Load::script_style, std::int32_t number, Load::game& game, int) {
    if (!options.debug_presence || text.empty()) {
        return;
    }
    const char* ext = trigger_type(number);
    if (ext != nullptr && !present(game, text, ext)) {
        Util::log_and_print("POSSIBLE ERROR: file %s.%s is not found in trigger %d.\n",
                            text.c_str(), ext, int(number));
    }
}

void check_file_presence_action(const presence_options& options, const std::string& text,
                                Load::script_style, std::int32_t number, Load::game& game,
                                int slot) {
    if (!options.debug_presence || text.empty()) {
        return;
    }
    const std::vector<const char*> types = action_types(number, slot);
    if (types.empty()) {
        return;
    }
    bool found = false;
    std::string joined;
    for (const char* ext : types) {
        // Every type is tried, also after one is found.
        found = present(game, text, ext) || found;
        // Joins the types for the message, so a missing effect file X for action 272 is reported
        // once, as "X.vvc/bam", and not once for each type.
        joined += joined.empty() ? ext : std::string("/") + ext;
    }
    if (!found) {
        Util::log_and_print("POSSIBLE ERROR: file %s.%s is not found in action %d.\n", text.c_str(),
                            joined.c_str(), int(number));
    }
}

}  // namespace Bcs
