// Requests to the local platform, answered from the shipped catalog. The first byte chooses how
// the rest is read:
//   0: a raw request: the subject up to the first line feed, then the payload (which no valid
//      token signs), and the same bytes checked as a returned token;
//   1: a sequence of signed requests separated by 0xFF bytes (never part of UTF-8 text), each a
//      byte choosing the request kind followed by its flags as JSON text;
//   2 or 3: a workflow file, validated or uploaded with a signed request.
// Its other bits choose the organization, whether sign-ins are approved automatically, and
// whether a workflow file is validated or uploaded.
// Every reply must be one the client decodes.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "encoding/base64.h"
#include "fuzz_support.h"
#include "platform/local_platform.h"
#include "platform/token.h"
#include "wire/records.h"

using namespace tavori;
using namespace tavori::devplatform::catalog;
using namespace tavori::devplatform::store;
using namespace tavori::devplatform::platform;

namespace {

constexpr const char* kSigningKey = "fuzzing key";
constexpr const char* kOrganizations[] = {"tavori", "acme", "sandbox"};  // the last one empty

struct Kind {
  const char* command;
  const char* subcommand;
};
// Every request kind but "repo sync", which reads the directory it is given, and one the
// platform does not know.
constexpr Kind kKinds[] = {
    {"action", "execute"},      {"action-store", "add"},
    {"action-store", "delete"}, {"action-store", "describe"},
    {"action-store", "list"},   {"auth", "get_url"},
    {"event", "get"},           {"event", "list"},
    {"integration", "disable"}, {"integration", "enable"},
    {"integration", "list"},    {"policy", "create"},
    {"policy", "delete"},       {"policy", "describe"},
    {"policy", "list"},         {"secret", "create"},
    {"secret", "delete"},       {"secret", "describe"},
    {"secret", "list"},         {"workflow", "delete"},
    {"workflow", "describe"},   {"workflow", "execute"},
    {"workflow", "launch"},     {"workflow", "list"},
    {"workflow", "upload"},     {"workflow", "validate"},
    {"workflow", "unknown"},
};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

Catalog& shippedCatalog() {
  static Catalog catalog = [] {
    Result<Catalog> loaded = loadCatalog(TAVORI_DEVPLATFORM_DATA);
    fuzz::check(loaded.has_value(), "the shipped catalog loads");
    return std::move(*loaded);
  }();
  return catalog;
}

int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

const std::string& tokenFor(size_t organization) {
  static const std::vector<std::string> tokens = [] {
    std::vector<std::string> signedTokens;
    for (const char* name : kOrganizations) {
      signedTokens.push_back(signToken({.organization = name, .email = "fuzz@tavori.local"},
                                       kSigningKey, now(), 365 * 24 * 3600));
    }
    return signedTokens;
  }();
  return tokens[organization];
}

std::string subjectOf(size_t organization) {
  return std::string(kOrganizations[organization]) + ".temporal/starter";
}

std::string signedRequest(const Kind& kind, size_t organization, nlohmann::json flags) {
  nlohmann::json input = {{"command", kind.command},      {"subcommand", kind.subcommand},
                          {"flags", std::move(flags)},    {"version", kVersion},
                          {"version_hash", kVersionHash}, {"auth_token", tokenFor(organization)}};
  nlohmann::json envelope = {
      {"workflow_id", "cli_request"}, {"slack_user", ""}, {"input", std::move(input)}};
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Flags as JSON text; text that is not JSON goes as a text value, which no request expects.
nlohmann::json flagsOf(std::string_view text) {
  nlohmann::json flags = nlohmann::json::parse(text, nullptr, false);
  return flags.is_discarded() ? nlohmann::json(std::string(text)) : flags;
}

// What the client makes of the reply: it must decode, and so must its typed response.
void checkReply(const std::string& reply) {
  Result<wire::CliResponseMessage> message = wire::decodeResponseMessage(reply);
  fuzz::check(message.has_value(), "the client decodes every reply");
  if (!message->success) {
    fuzz::check(!message->error.empty(), "a refusal says why");
    return;
  }
  fuzz::check(wire::decodeResponse(message->response).has_value(),
              "the client decodes every typed response");
}

void answer(LocalPlatform& platform, std::string_view subject, std::string_view payload) {
  checkReply(platform.handle(subject, payload).reply);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)shippedCatalog();
  (void)tokenFor(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest = fuzz::text(data + 1, size - 1);
  const unsigned mode = data[0] & 3;
  const bool autoApprove = (data[0] & 4) != 0;
  const bool upload = (data[0] & 8) != 0;
  const size_t organization = (data[0] >> 4) % 3;

  auto pending = std::make_shared<PendingSignIns>();
  LocalPlatform platform(std::make_unique<FileStore>(shippedCatalog(), std::nullopt),
                         LocalSettings{.autoApprove = autoApprove,
                                       .signingKey = kSigningKey,
                                       .user = {.email = "dev@tavori.local", .name = "Dev"},
                                       .signInBaseUrl = "http://127.0.0.1:1",
                                       .pending = autoApprove ? nullptr : pending});

  if (mode == 0) {
    size_t lineEnd = rest.find('\n');
    std::string_view subject = rest.substr(0, lineEnd);
    std::string_view payload = lineEnd == std::string_view::npos ? "" : rest.substr(lineEnd + 1);
    answer(platform, subject, payload);
    (void)verifyToken(rest, kSigningKey, now());
  } else if (mode == 1) {
    for (size_t start = 0, requests = 0; start <= rest.size() && requests < 16; ++requests) {
      size_t end = rest.find('\xff', start);
      std::string_view request = rest.substr(start, end - start);
      if (!request.empty()) {
        const Kind& kind = kKinds[static_cast<unsigned char>(request[0]) % kKindCount];
        answer(platform, subjectOf(organization),
               signedRequest(kind, organization, flagsOf(request.substr(1))));
      }
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  } else {
    const Kind kind = upload ? Kind{"workflow", "upload"} : Kind{"workflow", "validate"};
    nlohmann::json flags = {{"workflow-file", encoding::encodeBase64(rest)}, {"workflow-name", ""}};
    answer(platform, subjectOf(organization), signedRequest(kind, organization, flags));
  }
  return 0;
}
