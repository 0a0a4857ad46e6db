#pragma once

// Printing a typed reply: its "type" names the shape of its payload and so the printer.

#include <cstdio>

#include "error.h"
#include "streams.h"
#include "wire/records.h"

namespace tavori::render {

// "string", "columns", "list", "dict" or "actionsstore"; any other type is an error and
// prints nothing. An undecodable "string" payload goes to standard error as it came, and an
// action store's decoding error is dropped.
Result<void> PrintFormatted(const wire::CliResponse& resp, Streams streams = {});

Result<void> PrintString(const wire::CliResponse& resp, Streams streams);
Result<void> PrintColumns(const wire::CliResponse& resp, Streams streams);
Result<void> PrintList(const wire::CliResponse& resp, Streams streams);
Result<void> PrintDict(const wire::CliResponse& resp, Streams streams);
Result<void> PrintActionstore(const wire::CliResponse& resp, Streams streams);

}  // namespace tavori::render
