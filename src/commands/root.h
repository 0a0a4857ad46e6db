#pragma once

namespace tavori::commands {

// Runs the command line against the command tree; returns only when the command succeeded.
void Execute(int argc, char** argv);

}  // namespace tavori::commands
