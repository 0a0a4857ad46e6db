#pragma once

// The pair of streams that everything shown goes to: the framework, the commands and the
// printers write only here. Tests point them at memory.

#include <cstdio>
#include <string_view>

namespace tavori {

// Writes the bytes as they are.
inline void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

struct Streams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  // Whether each stream takes colour (a person watches it); the program decides.
  bool colourOut = false;
  bool colourErr = false;

  void print(std::string_view text) const { write(out, text); }
  void printError(std::string_view text) const { write(err, text); }
};

}  // namespace tavori
