#pragma once

// What commands print in place of their text forms when TAVORI_OUTPUT=json: the answer itself
// as one JSON document on one line, compacted, with its numbers and members as received.

#include <cstdio>
#include <string_view>

#include "wire/records.h"
#include "error.h"
#include "render/print.h"

namespace tavori::render {

// A typed reply's payload: "columns" as an array of objects whose members are the reply's
// fields in their order, "list" the array, "dict" the object, "string" the JSON string,
// "actionsstore" the store object. It fails wherever PrintFormatted fails, with the same words,
// and an undecodable "string" payload goes to standard error as it came, as there.
Result<void> PrintDocument(const wire::CliResponse& resp, Streams streams = {});

// A raw JSON value, compacted, and a line end; `whenNull` stands for a payload that is null or
// absent.
void printRawDocument(std::FILE* out, std::string_view raw, std::string_view whenNull);

}  // namespace tavori::render
