/*
 * Builds signed JWTs and draws the random bytes behind keys and hexadecimal texts. Signing encodes
 * header and payload, joins them with a dot and appends the HMAC of exactly that text. Both
 * generators share one source, which throws on failure.
 */
#include "token.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "encoding/base64.h"

namespace tavori::devplatform {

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
  // The digest is raw and may hold zero bytes, so its length (32 for SHA-256) is passed
  // explicitly.
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

std::string signToken(const Identity& identity, std::string_view key, int64_t issuedAt,
                      int64_t lifetimeSeconds) {
  nlohmann::ordered_json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  // Times are in seconds: issued at 1000 with a lifetime of 60, "exp" is 1060.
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
  // dump() throws on invalid UTF-8, so the identity's fields must be valid.
  std::string signingInput =
      encoding::encodeBase64Url(header.dump()) + "." + encoding::encodeBase64Url(payload.dump());
  return signingInput + "." + encoding::encodeBase64Url(hmacSha256(key, signingInput));
}

std::string generateSigningKey() { return randomBytes(32); }

std::string randomHex(size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Unsigned, so that the shift below stays within 0 to 15: byte 0xA7 gives "a7", two digits per
  // byte.
  for (unsigned char byte : randomBytes(bytes)) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

}  // namespace tavori::devplatform
