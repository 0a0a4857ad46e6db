/*
 * Builds a signed token and a platform command line, filling in options that the caller left out.
 */
#include "local_platform_rig.h"

#include <algorithm>
#include <ctime>

#include "dev_platform.h"
#include "tokens.h"

namespace tavori::rig {

namespace {

// Matches whole arguments only: "--sign-in-port=0" would not count as the option being present.
bool hasOption(const std::vector<std::string>& args, const std::string& option) {
  return std::find(args.begin(), args.end(), option) != args.end();
}

}  // namespace

std::string localToken(const std::string& organization, const std::string& key, int64_t lifetime) {
  // One clock reading serves both times, so exp is exactly iat plus lifetime; a lifetime of -60
  // gives a token that expired a minute ago.
  int64_t now = std::time(nullptr);
  return signedToken(key, R"({"iss":"tavori-devplatform","sub":"ann@example.com","iat":)" +
                              std::to_string(now) + R"(,"exp":)" + std::to_string(now + lifetime) +
                              R"(,"object":)" + userClaims(organization) + "}");
}

Command localPlatformCommand(const std::string& natsUrl, std::vector<std::string> args) {
  // The sign-in page is served on a free port, never a fixed one.
  if (!hasOption(args, "--sign-in-port")) args.insert(args.end(), {"--sign-in-port", "0"});
  if (!hasOption(args, "--signing-key") && !hasOption(args, "--signing-key-file")) {
    args.insert(args.end(), {"--signing-key", kLocalSigningKey});
  }
  return devPlatformCommand(natsUrl, args);
}

}  // namespace tavori::rig
