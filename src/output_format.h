#pragma once

// TAVORI_OUTPUT, read in this one place, once at the start of a run: the form in which commands
// print what the platform answered. The run carries it in its Streams.

#include "error.h"

namespace tavori {

enum class OutputFormat {
  Text,  // tables and sentences made for eyes
  Json,  // exactly one JSON document on standard output, the answer itself
  // A value nobody can read: a command that prints the platform's answer refuses to run
  // (refuseUnreadable); what prints no answer, such as help, prints its usual text.
  Unreadable,
};

// Unset, empty or "text" is Text, "json" Json; any other value is Unreadable.
OutputFormat readOutputFormat();

// Fails for Unreadable ("TAVORI_OUTPUT must be json or text"); passes Text and Json.
Result<void> refuseUnreadable(OutputFormat format);

}  // namespace tavori
