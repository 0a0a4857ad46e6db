#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace tavori::commands {

// Runs the command line (without the program name) against a tree of its own, writing to
// `streams`, and returns the exit status.
int run(const std::vector<std::string>& args, Streams streams = {});

// Runs the process's command line and ends the process with the command's exit status.
[[noreturn]] void Execute(int argc, char** argv);

}  // namespace tavori::commands
