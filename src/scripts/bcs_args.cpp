/*
 * Looks up in fixed number tables how an entry stores its scope and name strings, using nothing
 * but the entry's number and the style. A list common to the styles is tested first, then the
 * given style's own; a number found in neither gives 0.
 */
#include "scripts/bcs_args.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/failure.h"

namespace Bcs {

namespace {

bool among(std::int32_t n, std::initializer_list<std::int32_t> list) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

bool between(std::int32_t n, std::int32_t lo, std::int32_t hi) {
    return lo <= n && n <= hi;
}

}  // namespace

int is_concat_string(Load::script_style style, const Ids::ids_entry& entry) {
    const std::int32_t n = entry.number;
    // Tested before the switch, so these numbers give 1 even in the NONE style, which otherwise
    // ends in the throw below.
    if (among(n, {30, 109, 115, 256, 268, 335, 0x400F, 0x4034, 0x4035})) {
        return 1;
    }
    switch (style) {
        case Load::script_style::BG:
            return among(n, {246, 297}) ? 1 : 0;
        case Load::script_style::IWD1:
            return n == 243 ? 2 : 0;
        case Load::script_style::IWD2:
            if (among(n, {247, 306, 307, 308, 0x40A5})) {
                return 1;
            }
            if (among(n, {243, 248, 0x40A6})) {
                return 2;
            }
            return n == 289 ? 3 : 0;
        case Load::script_style::PST:
            // Both ends of a range count: 232 gives 1 here, while 233 falls through to the next
            // test and gives 2.
            if (among(n, {141, 165, 244, 245, 260, 0x407F, 0x4080, 0x4081, 0x4095, 0x409C}) ||
                between(n, 227, 232)) {
                return 1;
            }
            if (among(n, {202, 261}) || between(n, 233, 243) || between(n, 0x4082, 0x4088)) {
                return 2;
            }
            return 0;
        case Load::script_style::NONE:
            break;
    }
    throw Util::Failure("No scripting style specified.");
}

}  // namespace Bcs
