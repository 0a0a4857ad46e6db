#pragma once

// The failure convention of a program that runs one request: the error shown as a command's
// would be, and the process ended with its status.

#include "cli/command.h"

namespace tavori::cli {

[[noreturn]] inline void exitOnError(const Error& error) { exitProcess(showError(error)); }

}  // namespace tavori::cli
