#pragma once

// The pair of streams that everything shown goes to: the framework, the commands and the
// printers write only here. Tests point them at memory. With them goes how a run shows things,
// decided once at its start: colour, the output format and the debug switch.
//
// The terminal has one owner: while a status line is shown (the waiting line of
// terminal/progress.h), everything written through `write` ends it first, so that no text is
// ever glued to it, and nothing is left of it when the text is on the screen.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "debug.h"
#include "output_format.h"

namespace tavori {

// Writes the bytes as they are. While a status line is taken, a write to a terminal erases the
// line first and reaches the terminal at once; other writes are plain buffered ones.
void write(std::FILE* stream, std::string_view text);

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

// The one line at the bottom of the terminal that is redrawn in place. At most one exists at a
// time; it is erased before anything else is written, when it is destroyed, and when a signal
// ends the process.
class StatusLine {
 public:
  explicit StatusLine(int terminalFd);
  ~StatusLine();

  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // Draws `text` in place of the line shown, cut to the terminal's width as it is now, so that
  // it never wraps (a wrapped line could not be erased). Nothing is drawn while a write has left
  // the cursor within a line: the line would overwrite it.
  void show(std::string_view text);

 private:
  int fd_;
};

// `text` as it fits in `columns` columns of a terminal: whole UTF-8 characters, each one column
// (a status line is ASCII, the spinner's braille and "…"), the last one replaced by "…" when the
// text is cut.
std::string fitToColumns(std::string_view text, size_t columns);

}  // namespace tavori
