/*
 * Builds and checks compact HS256 tokens, and draws the random bytes behind keys and ids. Signing
 * encodes header and payload, joins them with a dot and appends the HMAC of exactly that text.
 * Verification recomputes the HMAC over the received text instead of serializing the JSON again,
 * so member order and spacing cannot disturb it. Random values come from one helper that throws
 * when the generator fails.
 */
#include "token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <optional>
#include <stdexcept>

#include "encoding/base64.h"
#include "json/json.h"

namespace tavori::devplatform::platform {

namespace {

std::string randomBytes(size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    // Without randomness no key or subject can be trusted; nothing sensible can go on.
    throw std::runtime_error("the random number generator failed");
  }
  return bytes;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
  // The digest is raw bytes and may contain zeros, so the string is built from an explicit length.
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// A segment's JSON object; null when it is not one.
nlohmann::json objectSegment(std::string_view segment) {
  Result<std::string> bytes = encoding::decodeBase64Url(segment);
  // The nullptr becomes a JSON null, so a caller's is_object() test covers bad Base64url, bad JSON
  // and non-objects alike.
  if (!bytes) return nullptr;
  Result<nlohmann::json> value = json::parse(*bytes);
  return value && value->is_object() ? std::move(*value) : nullptr;
}

// The text member `key` of an object; none when it is absent or not text.
std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::string signToken(const Identity& identity, std::string_view key, int64_t issuedAt,
                      int64_t lifetimeSeconds) {
  nlohmann::ordered_json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  nlohmann::ordered_json payload = {
      {"iss", "tavori-devplatform"},
      {"sub", identity.email},
      {"iat", issuedAt},
      {"exp", issuedAt + lifetimeSeconds},
      {"object",
       {{"organization_name", identity.organization},
        {"email", identity.email},
        {"name", identity.name}}},
  };
  std::string signingInput =
      encoding::encodeBase64Url(header.dump()) + "." + encoding::encodeBase64Url(payload.dump());
  return signingInput + "." + encoding::encodeBase64Url(hmacSha256(key, signingInput));
}

std::expected<Identity, TokenFault> verifyToken(std::string_view token, std::string_view key,
                                                int64_t now) {
  auto notOurs = std::unexpected(TokenFault::NotOurs);
  // The signature follows the last dot: "h.p.s" splits into "h.p", which was signed, and "s".
  size_t lastDot = token.rfind('.');
  if (lastDot == std::string_view::npos) return notOurs;
  std::string_view signingInput = token.substr(0, lastDot);
  std::string_view signature = token.substr(lastDot + 1);
  // Nothing in the token is read before its signature holds; the comparison takes the same
  // time wherever the first difference is.
  std::string expected = encoding::encodeBase64Url(hmacSha256(key, signingInput));
  // CRYPTO_memcmp reads the same count from both sides, so the lengths have to match before it
  // runs.
  if (signature.size() != expected.size() ||
      CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    return notOurs;
  }
  size_t firstDot = signingInput.find('.');
  if (firstDot == std::string_view::npos) return notOurs;
  nlohmann::json header = objectSegment(signingInput.substr(0, firstDot));
  nlohmann::json payload = objectSegment(signingInput.substr(firstDot + 1));
  // An absent "alg" gives an empty optional, which differs from "HS256" and is refused too.
  if (!header.is_object() || textMember(header, "alg") != "HS256" || !payload.is_object()) {
    return notOurs;
  }
  auto expiry = payload.find("exp");
  auto object = payload.find("object");
  if (expiry == payload.end() || !expiry->is_number_integer() || object == payload.end() ||
      !object->is_object()) {
    return notOurs;
  }
  std::optional<std::string> organization = textMember(*object, "organization_name");
  if (!organization) return notOurs;
  // The expiry second itself is already too late: issued at 1000 for 60 seconds, a token passes at
  // 1059 and fails at 1060. Judged after the shape checks, so Expired is reported only for a
  // well-formed token.
  if (now >= expiry->get<int64_t>()) return std::unexpected(TokenFault::Expired);
  return Identity{.organization = std::move(*organization),
                  .email = textMember(*object, "email").value_or(""),
                  .name = textMember(*object, "name").value_or("")};
}

// These are raw bytes, not printable text as randomHex() gives.
std::string generateSigningKey() { return randomBytes(32); }

std::string randomHex(size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : randomBytes(bytes)) {
    // The high half comes first: 0xa7 becomes "a7". The loop variable is unsigned, which keeps
    // both indexes within 0 to 15.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

}  // namespace tavori::devplatform::platform
