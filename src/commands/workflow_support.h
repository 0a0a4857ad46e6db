#pragma once

// Rules shared by the workflow commands: the key=value variables of `workflow execute`, the
// workflow name a file gives by default, and the workflow file read for a request.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "error.h"
#include "wire/records.h"

namespace tavori::commands {

using Variables = std::map<std::string, std::string>;

// Each value holds exactly one "=" between key and value, neither trimmed, either may be empty;
// a key may come once. The first value that breaks a rule stops the reading; the error is the
// line to show the user, without its line end.
Result<Variables> parseVariables(const std::vector<std::string>& values);

// The file's base name without its extension: flows/deploy.yaml gives deploy, backup.tar.gz
// gives backup.tar, .yaml gives the empty name.
std::string defaultWorkflowName(std::string_view path);

// The flag `workflow-name` of `command`, or the default name of `path` when it is empty.
Result<std::string> workflowNameFor(const cli::Command& command, const std::string& path);

// The entry "workflow-file": the bytes of the file at `path` as standard Base64. A path that
// cannot be opened fails with "<path> is not a file" on standard output; one that opens but
// cannot be read fails with the read error.
Result<wire::FlagsRepresentation> workflowFileFlag(const std::string& path);

}  // namespace tavori::commands
