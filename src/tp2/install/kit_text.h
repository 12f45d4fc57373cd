#pragma once
// Small text helpers of the kit, music, projectile and spell actions: splitting
// table text into lines and words, and taking file names apart.

#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/util.h"

namespace Kit_text {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The words of a line, split at runs of blanks and tabs.
inline std::vector<std::string> words(const std::string& text) {
    return Util::split_at(text, " \t");
}

// The text before the last dot; Not_found when there is no dot.
inline std::string without_extension(const std::string& file) {
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        throw Util::Not_found();
    }
    return file.substr(0, dot);
}

}  // namespace Kit_text
