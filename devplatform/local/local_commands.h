#pragma once

// The command line of tavori-local, declared with the project's command framework.

#include <memory>

#include "cli/command.h"
#include "local_service.h"

namespace tavori::devplatform::local {

// tavori-local and its commands: start, stop, status, env.
std::unique_ptr<cli::Command> localCommandTree(const LocalEnvironment& env);

}  // namespace tavori::devplatform::local
