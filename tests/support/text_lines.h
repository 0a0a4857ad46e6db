#pragma once

// A text's lines, without their line ends; a last line without one counts too.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tavori::rig {

inline std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace tavori::rig
