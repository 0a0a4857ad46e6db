#pragma once

// The pair of streams that everything shown goes to: the framework, the commands and the
// printers write only here. Tests point them at memory. With them goes how a run shows things,
// decided once at its start: colour, the output format and the debug switch.

#include <cstdio>
#include <string_view>

#include "debug.h"
#include "output_format.h"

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
  OutputFormat format = OutputFormat::Text;
  DebugSwitch debug;

  // Standard output holds the answer's JSON document and nothing else: every failure, and
  // every note beside the answer, is shown on standard error.
  bool jsonOutput() const { return format == OutputFormat::Json; }

  void print(std::string_view text) const { write(out, text); }
  void printError(std::string_view text) const { write(err, text); }
};

}  // namespace tavori
