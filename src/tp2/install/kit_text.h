#pragma once
// Small text helpers of the kit, music, projectile and spell actions: splitting
// table text into lines and words, and taking file names apart.

#include <string>
#include <vector>

#include "foundation/failure.h"

namespace Kit_text {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The pieces of text between runs of the separator bytes; no empty pieces.
inline std::vector<std::string> split_any(const std::string& text, const char* separators) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find_first_not_of(separators, i);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = text.find_first_of(separators, start);
        out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        i = end == std::string::npos ? text.size() : end;
    }
    return out;
}

// The words of a line, split at runs of blanks and tabs.
inline std::vector<std::string> words(const std::string& text) {
    return split_any(text, " \t");
}

// The text after the last slash; all of it when there is none. A backslash
// counts as a slash, as everywhere a path reaches the file system.
inline std::string last_component(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
