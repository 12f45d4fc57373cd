#pragma once
// Trigger and action texts of D files checked before, with what they printed
// back as: D files repeat the same conditions and actions again and again, so
// a text that checks as it did before prints back as it did then, without a
// parse. One compilation owns the texts its parses checked (dc_compile.h); a
// parse handed none keeps its own.
//
// Only a check that said nothing and resolved no ~text~ or @N is remembered,
// and only while what a check reads stays the same: the game, its IDS maps,
// the script style and the modes that decide what a check says or looks at
// (the presence checks are not among them: they run when a script is written).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "resources/script_style.h"

namespace Load {
struct game;
}
namespace Bcs {
class ids_cache;
}

namespace Dparser {

class checked_texts {
public:
    // What the text printed back as when it was checked on g with the maps of
    // ids, or null.
    const std::string* find(bool action, std::string_view text, const Load::game& g,
                            const Bcs::ids_cache& ids);
    void add(bool action, std::string_view text, const std::string& printed);
    void clear();

private:
    // Looked up by the view of the text in the parser's pool, without a copy.
    struct text_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    static constexpr std::size_t limit = std::size_t(1) << 16;
    std::unordered_map<std::string, std::string, text_hash, std::equal_to<>> texts_[2];
    const Load::game* game_ = nullptr;
    std::string dir_;
    const Bcs::ids_cache* ids_ = nullptr;
    std::uint64_t generation_ = 0;
    Load::script_style style_ = Load::script_style::NONE;
    bool modder_ = false;
    bool vexil_ = false;
};

}  // namespace Dparser
