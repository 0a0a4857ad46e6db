#pragma once

// Printing a typed reply: its "type" names the shape of its payload and so the printer.

#include <cstdio>

#include "channel/records.h"
#include "error.h"

namespace tavori::render {

struct Output {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool colour = false;  // table headers in bold
};

// "string", "columns", "list", "dict" or "actionsstore"; any other type is an error and
// prints nothing. An undecodable "string" payload goes to standard error as it came, and an
// action store's decoding error is dropped.
Result<void> PrintFormatted(const channel::CliResponse& resp, Output output = {});

Result<void> PrintString(const channel::CliResponse& resp, Output output);
Result<void> PrintColumns(const channel::CliResponse& resp, Output output);
Result<void> PrintList(const channel::CliResponse& resp, Output output);
Result<void> PrintDict(const channel::CliResponse& resp, Output output);
Result<void> PrintActionstore(const channel::CliResponse& resp, Output output);

}  // namespace tavori::render
