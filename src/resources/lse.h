#pragma once
// A local string entry: a literal text, with optional sound and female variant,
// before it has a string reference.

#include <functional>
#include <string>

namespace Tlk {

struct lse {
    std::string lse_male;
    std::string lse_male_sound;
    std::string lse_female;
    std::string lse_female_sound;
    bool operator==(const lse&) const = default;
};

struct lse_hash {
    std::size_t operator()(const lse& l) const {
        std::hash<std::string> h;
        std::size_t v = h(l.lse_male);
        v = v * 31 + h(l.lse_male_sound);
        v = v * 31 + h(l.lse_female);
        v = v * 31 + h(l.lse_female_sound);
        return v;
    }
};

}  // namespace Tlk
