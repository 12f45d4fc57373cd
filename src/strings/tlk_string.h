#pragma once
// A translatable string: a string reference (#N), a literal text (~text~) or a
// translation number (@N), as the TP2, D and BAF parsers build it.

#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

#include "resources/lse.h"

namespace Dlg {

// The four texts of a Tlk::lse in one allocation: their lengths, then their
// bytes, a female text equal to the male one held once. Dialogues being
// compiled hold tens of thousands of literal texts whose sounds are empty and
// whose female text is the male one, so this is a pointer instead of four
// strings; four empty texts allocate nothing.
class packed_lse {
public:
    packed_lse() = default;
    packed_lse(std::string_view male, std::string_view male_sound, std::string_view female,
               std::string_view female_sound);
    packed_lse(const Tlk::lse& l)  // implicit: a text as it is
        : packed_lse(l.lse_male, l.lse_male_sound, l.lse_female, l.lse_female_sound) {}
    packed_lse(const packed_lse& o);
    packed_lse(packed_lse&& o) noexcept = default;  // leaves o with four empty texts
    packed_lse& operator=(const packed_lse& o);
    packed_lse& operator=(packed_lse&& o) noexcept = default;
    ~packed_lse() = default;

    std::string_view male() const { return field(0); }
    std::string_view male_sound() const { return field(1); }
    std::string_view female() const { return field(2); }
    std::string_view female_sound() const { return field(3); }

    Tlk::lse unpacked() const;
    operator Tlk::lse() const { return unpacked(); }

    bool operator==(const packed_lse& o) const;

private:
    static constexpr std::uint32_t same_as_male = 0xFFFFFFFFu;
    std::string_view field(int k) const;

    std::unique_ptr<char[]> bytes_;  // null: four empty texts
};

struct Tlk_index {
    long long index;
    bool operator==(const Tlk_index&) const = default;
};
struct Local_string {
    packed_lse lse;
    bool operator==(const Local_string&) const = default;
};
struct Trans_string {
    long long number;
    bool operator==(const Trans_string&) const = default;
};
using tlk_string = std::variant<Tlk_index, Local_string, Trans_string>;

}  // namespace Dlg
