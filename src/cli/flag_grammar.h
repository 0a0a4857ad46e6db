#pragma once

// The grammar of the words given to a command, on its own: for a caller that reads words without
// running the command (a fuzzer drives it directly).

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "error.h"

namespace tavori::cli {

// Parses the words given to `command`: sets its flags and returns the positional arguments.
Result<std::vector<std::string>> parseFlags(Command& command,
                                            const std::vector<std::string>& words);

// The first record of a comma-separated-values text, as a list flag's value is read; "" gives
// no fields.
Result<std::vector<std::string>> readCsvRecord(std::string_view text);

}  // namespace tavori::cli
