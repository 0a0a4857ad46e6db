#pragma once

// TAVORI_OUTPUT, read in this one place: the form in which commands print what the platform
// answered.

#include "error.h"

namespace tavori {

enum class OutputFormat {
  Text,  // tables and sentences made for eyes
  Json,  // exactly one JSON document on standard output, the answer itself
};

// Unset, empty or "text" is Text, "json" Json; any other value is refused.
Result<OutputFormat> outputFormat();

// Json when TAVORI_OUTPUT says so; Text for everything else, a refused value included (which
// the request refuses before anything is sent).
bool jsonOutput();

}  // namespace tavori
