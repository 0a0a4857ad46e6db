#pragma once

// tavori-devplatform as the local platform, for the tests that drive the client against it:
// the key it signs with, the tokens it issues, and the command that starts it.

#include <cstdint>
#include <string>
#include <vector>

#include "process.h"

namespace tavori::rig {

inline const std::string kLocalSigningKey = "local-test-signing-key";

// A token as the platform signing with `key` issues it to ann@example.com of `organization`,
// expiring `lifetime` seconds from now (negative: already expired).
std::string localToken(const std::string& organization, const std::string& key = kLocalSigningKey,
                       int64_t lifetime = 3600);

// tavori-devplatform on the server at `natsUrl` with `args`, its sign-in page on a free port
// and signing with kLocalSigningKey, unless `args` say otherwise.
Command localPlatformCommand(const std::string& natsUrl, std::vector<std::string> args);

}  // namespace tavori::rig
