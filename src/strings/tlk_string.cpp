/*
 * Packs four texts into one heap block: four 32-bit lengths, then the bytes back to back in the
 * same order. The constructor writes that layout, field() finds a text by adding up the lengths
 * before it, and stored_size() repeats the sum for copies. A null block stands for four empty
 * texts, and a marker length stands for a female text that is not stored again.
 */
#include "strings/tlk_string.h"

#include <cstring>
#include <limits>

#include "foundation/failure.h"

namespace Dlg {

namespace {

constexpr std::size_t header = 4 * sizeof(std::uint32_t);

std::uint32_t length_at(const char* bytes, int k) {
    std::uint32_t n;
    std::memcpy(&n, bytes + k * sizeof n, sizeof n);
    return n;
}

// The marker length adds no bytes: lengths 5, 0, marker, 0 give 16 + 5 = 21. It is spelled as the
// type's maximum because same_as_male is private to the class.
std::size_t stored_size(const char* bytes) {
    std::size_t n = header;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t len = length_at(bytes, k);
        n += len == std::numeric_limits<std::uint32_t>::max() ? 0 : len;
    }
    return n;
}

}  // namespace

packed_lse::packed_lse(std::string_view male, std::string_view male_sound, std::string_view female,
                       std::string_view female_sound) {
    if (male.empty() && male_sound.empty() && female.empty() && female_sound.empty()) {
        return;
    }
    const bool shared = female == male;
    const std::string_view texts[4] = {male, male_sound, shared ? std::string_view() : female,
                                       female_sound};
    std::size_t total = header;
    for (std::string_view t : texts) {
        // The largest 32-bit value is the marker, so a real length must stay below it.
        if (t.size() >= same_as_male) {
            throw Util::Failure("text too long");
        }
        total += t.size();
    }
    bytes_ = std::make_unique_for_overwrite<char[]>(total);
    char* at = bytes_.get() + header;
    for (int k = 0; k < 4; ++k) {
        std::uint32_t len = static_cast<std::uint32_t>(texts[k].size());
        // The total left the shared text out, so only its marker is written and at does not move.
        if (k == 2 && shared) {
            len = same_as_male;
        } else if (len != 0) {
            std::memcpy(at, texts[k].data(), len);
            at += len;
        }
        std::memcpy(bytes_.get() + k * sizeof len, &len, sizeof len);
    }
}

packed_lse::packed_lse(const packed_lse& o) {
    if (o.bytes_) {
        const std::size_t n = stored_size(o.bytes_.get());
        bytes_ = std::make_unique_for_overwrite<char[]>(n);
        std::memcpy(bytes_.get(), o.bytes_.get(), n);
    }
}

packed_lse& packed_lse::operator=(const packed_lse& o) {
    if (this != &o) {
        // Copied first, so an allocation that throws leaves the target as it was.
        packed_lse copy(o);
        bytes_ = std::move(copy.bytes_);
    }
    return *this;
}

std::string_view packed_lse::field(int k) const {
    if (!bytes_) {
        return {};
    }
    const char* b = bytes_.get();
    if (k == 2 && length_at(b, 2) == same_as_male) {
        return field(0);
    }
    std::size_t at = header;
    for (int j = 0; j < k; ++j) {
        const std::uint32_t len = length_at(b, j);
        at += len == same_as_male ? 0 : len;
    }
    // The view points into the block and must not outlive it.
    return {b + at, length_at(b, k)};
}

Tlk::lse packed_lse::unpacked() const {
    return Tlk::lse{std::string(male()), std::string(male_sound()), std::string(female()),
                    std::string(female_sound())};
}

bool packed_lse::operator==(const packed_lse& o) const {
    return male() == o.male() && male_sound() == o.male_sound() && female() == o.female() &&
           female_sound() == o.female_sound();
}

}  // namespace Dlg
