// Decoding of the authentication token: a compact JWT read without any verification.

#include <algorithm>
#include <array>
#include <vector>

#include "encoding/base64.h"
#include "identity/identity.h"

namespace tavori::identity {

namespace {

constexpr std::array<std::string_view, 14> kKnownAlgorithms = {
    "HS256", "HS384", "HS512", "RS256", "RS384", "RS512", "PS256",
    "PS384", "PS512", "ES256", "ES384", "ES512", "EdDSA", "none"};

// Bad base64url and bad JSON both come back as this function's error, so the caller handles them
// in one place.
Result<json::Value> decodeJsonSegment(std::string_view segment) {
  return json::parse(TRY_VALUE(encoding::decodeBase64Url(segment)));
}

}  // namespace

// Returns only the payload's "object" member; the other claims are dropped. The third segment has
// to be present but is never decoded.
Result<Claims> ParseAuthResponse(std::string_view token) {
  auto parseFailure = [](const std::string& reason) {
    return fail("failed to parse token: " + reason);
  };

  std::vector<std::string_view> segments;
  for (size_t start = 0;;) {
    size_t dot = token.find('.', start);
    // For the last segment dot is npos, and substr cuts the oversized count down to the end of the
    // text. An empty token gives one empty segment, and "a..c" gives three with an empty middle
    // one.
    segments.push_back(token.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (segments.size() != 3) return parseFailure("token contains an invalid number of segments");

  Result<json::Value> header = decodeJsonSegment(segments[0]);
  if (!header) return parseFailure(header.error().message);
  // A null header passes here and is refused below as having no algorithm, not as a value of the
  // wrong type.
  if (!header->is_object() && !header->is_null()) {
    return parseFailure("json: cannot unmarshal " + std::string(header->type_name()) +
                        " into the token's header");
  }
  Result<json::Value> payload = decodeJsonSegment(segments[1]);
  if (!payload) return parseFailure(payload.error().message);
  if (!payload->is_object() && !payload->is_null()) {
    return parseFailure("json: cannot unmarshal " + std::string(payload->type_name()) +
                        " into the token's claims");
  }
  // The payload has been decoded by now, so a token with both a broken payload and a bad algorithm
  // reports the payload. The is_object test comes first below because only an object has members
  // to find.
  auto alg = header->is_object() ? header->find("alg") : header->end();
  if (!header->is_object() || alg == header->end() || !alg->is_string()) {
    return parseFailure("signing method (alg) is unspecified.");
  }
  if (std::find(kKnownAlgorithms.begin(), kKnownAlgorithms.end(), alg->get<std::string>()) ==
      kKnownAlgorithms.end()) {
    return parseFailure("signing method (alg) is unavailable.");
  }

  auto object = payload->is_object() ? payload->find("object") : payload->end();
  if (!payload->is_object() || object == payload->end() || !object->is_object()) {
    // A null payload ends here too, and this error goes out without the "failed to parse token"
    // prefix.
    return fail("claims are not assignable to map[string]any");
  }
  // The iterator points into the local payload, so the nested value can be moved out rather than
  // copied.
  return std::move(*object);
}

}  // namespace tavori::identity
