#pragma once

// Small file utilities with the operating system's error texts, worded as users know them
// ("open /x: permission denied").

#include <string>
#include <string_view>

#include "error.h"

namespace tavori::fs {

// strerror's text with a lower-case first letter: "no such file or directory".
std::string systemErrorText(int errnum);

// Whether the path can be opened for reading.
bool isFile(const std::string& path);

Result<std::string> readWholeFile(const std::string& path);

// Everything up to the end of standard input.
Result<std::string> readStandardInput();

// Writes `content` to a temporary file beside `path` (mode 0600), syncs it and renames it over
// `path`, so that `path` holds either its old content or all of the new one.
Result<void> replaceFile(const std::string& path, std::string_view content);

// Makes the renames done in a directory durable; failures are ignored (nothing can be undone).
void syncDirectory(const std::string& path);

}  // namespace tavori::fs
