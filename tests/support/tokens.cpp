/*
 * Builds and checks three-segment tokens, header.payload.signature, for tests. signedToken and
 * claimsSignedWith share hmacSha256 and compute the signature over the encoded first two segments
 * with their dot, so a token from one passes the other under the same key.
 */
#include "tokens.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tavori::rig {

std::string userClaims(std::string_view organization) {
  // The name goes in unescaped, so a quote or backslash in it would break the JSON.
  return R"({"organization_name":")" + std::string(organization) +
         R"(","email":"ann@example.com","name":"Ann"})";
}

std::string unsignedToken(std::string_view header, std::string_view payload,
                          std::string_view signature) {
  return base64Url(header) + "." + base64Url(payload) + "." + std::string(signature);
}

std::string tokenWithClaims(std::string_view claims) {
  return unsignedToken(kHs256Header, R"({"object":)" + std::string(claims) + "}");
}

std::string hmacSha256(const std::string& key, const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
  // The length is passed because the raw digest may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string signedToken(const std::string& key, const std::string& payload) {
  std::string signingInput = base64Url(kHs256Header) + "." + base64Url(payload);
  return signingInput + "." + base64Url(hmacSha256(key, signingInput));
}

std::optional<nlohmann::json> claimsSignedWith(const std::string& token, const std::string& key) {
  size_t firstDot = token.find('.');
  size_t lastDot = token.rfind('.');
  // A token with one dot has both positions equal: "a.b" gives 1 and 1.
  if (firstDot == std::string::npos || lastDot == firstDot) return std::nullopt;
  if (token.substr(lastDot + 1) != base64Url(hmacSha256(key, token.substr(0, lastDot)))) {
    return std::nullopt;
  }
  // With exceptions off, bad JSON gives a discarded value, which the object check below turns into
  // nullopt.
  nlohmann::json claims = nlohmann::json::parse(
      base64UrlDecode(token.substr(firstDot + 1, lastDot - firstDot - 1)), nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  return claims;
}

}  // namespace tavori::rig
