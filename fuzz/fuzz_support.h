#pragma once

// What the fuzz targets share: the input as text, a sink for what printers write, and the
// properties whose failure is a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tavori::fuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A property that must hold for every input. Breaking it aborts, which the fuzzer reports as a
// crash with the input that caused it.
inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

// Where printers write: what they print is not checked here, only that printing is safe.
inline std::FILE* sink() {
  static std::FILE* file = std::fopen("/dev/null", "w");
  check(file != nullptr, "/dev/null opens for writing");
  return file;
}

}  // namespace tavori::fuzz
