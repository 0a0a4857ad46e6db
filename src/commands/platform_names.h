#pragma once

// Names the platform holds, offered on Tab: workflows, action stores, secrets, policies, events
// and integration types, each read from one list request of its kind.

#include <cstdint>

#include "cli/command.h"
#include "wire/records.h"

namespace tavori::commands {

// Connecting and the reply together, for one Tab press.
inline constexpr int64_t kCompletionBoundMs = 2000;

// The names that the list request of `group` ("workflow", "secret" ...) returns, sent as the
// signed-in user within kCompletionBoundMs. On any failure (not signed in, no server, no reply
// in time, a refusal, a reply of another shape) it offers nothing and prints nothing.
cli::Suggest platformNames(const char* group);

// The candidates in a list reply: the texts of a "list" reply, or in a "columns" reply the
// column "name" (the first column when none is named so), described by the first other column
// that holds a non-empty text.
std::vector<cli::Candidate> listedNames(const wire::CliResponse& reply);

}  // namespace tavori::commands
