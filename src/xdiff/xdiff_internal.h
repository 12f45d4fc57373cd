#pragma once
// What the diff and the patch halves of the engine share.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "foundation/failure.h"

namespace Xdiff::detail {

inline constexpr std::string_view no_newline_marker = "\\ No newline at end of file\n";

// Line numbers and positions are 32-bit in places, which bounds the texts.
inline constexpr std::size_t max_text = std::numeric_limits<std::int32_t>::max() / 2;

// The engine's own failures, named after the file and line that raise them.
[[noreturn]] inline void fail_at(const char* file, int line) {
    Util::failwith("%s:%d failed", file, line);
}

// Each line with its line feed; the last one may lack it.
inline std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

}  // namespace Xdiff::detail
