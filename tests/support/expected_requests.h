#pragma once

// The requests the client should put on the wire: the exact envelope, and a loop that runs
// command lines through the real binary and checks the one request each sends.

#include <optional>
#include <string>
#include <vector>

#include "dev_platform.h"
#include "run_cli.h"

namespace tavori::rig {

// The exact payload of a request: `flags` is the flags' JSON text ("null" for none),
// `authToken` the stored token ("" when there is none).
std::string requestEnvelope(const std::string& command, const std::string& subcommand,
                            const std::string& flags, const std::string& authToken);

// A command line and the one request it must send.
struct RequestCase {
  std::vector<std::string> args;
  RecordedRequest request;
};

// Runs each case's command line with `env` against `platform`, which answers every request,
// and expects it to send exactly its request, once; with `status`, to end with that status.
void expectRequests(const DevPlatform& platform, const CliEnv& env,
                    const std::vector<RequestCase>& cases,
                    std::optional<int> status = std::nullopt);

}  // namespace tavori::rig
