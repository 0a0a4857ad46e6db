// The auth request of the local platform: the sign-in address, and the token that follows.

#include <chrono>

#include "requests.h"

namespace tavori::devplatform::platform {

namespace {

constexpr int64_t kTokenLifetimeSeconds = 30 * 24 * 3600;

}  // namespace

Reply authGetUrl(Request& request) {
  const LocalSettings& settings = request.settings;
  if (!settings.autoApprove && !settings.pending) {
    throw Refusal("sign-in needs the sign-in page or --auto-approve");
  }
  std::string id = randomHex(16);
  Identity identity = settings.user;
  identity.organization = request.organizationName;
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  Reply reply =
      typed("dict", {{"url", settings.signInBaseUrl + "/signin/" + id}, {"uuid", "signin." + id}});
  Publication publication{
      .subject = "signin." + id,
      .payload = signToken(identity, settings.signingKey, now, kTokenLifetimeSeconds),
      .timeoutMs = settings.publishTimeoutMs};
  if (settings.autoApprove) {
    reply.publish = std::move(publication);
    // The address handed out then tells whoever opens it that there is nothing to approve.
    if (settings.pending) {
      settings.pending->add(id, {.identity = identity, .approvedAutomatically = true});
    }
  } else {
    settings.pending->add(id, {.identity = identity, .publication = std::move(publication)});
  }
  return reply;
}

}  // namespace tavori::devplatform::platform
