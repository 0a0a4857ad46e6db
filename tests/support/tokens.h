#pragma once

// Tokens for the tests, unsigned and signed side by side: the unsigned ones as the client reads
// them (nothing checks their signature), the signed ones as tavori-devplatform issues and checks
// them (HS256), and reading back the claims of a signed one.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base64.h"

namespace tavori::rig {

// The header of the tokens below unless a test gives another.
inline constexpr std::string_view kHs256Header = R"({"alg":"HS256","typ":"JWT"})";

// The claims of the test user, Ann (ann@example.com), in `organization`, as JSON text.
std::string userClaims(std::string_view organization);

// A token of `header` and `payload` (JSON texts) whose signature segment is `signature` as given
// ("c2ln" is "sig"): it holds for no key.
std::string unsignedToken(std::string_view header, std::string_view payload,
                          std::string_view signature = "c2ln");

// An unsigned HS256 token whose claims object ("object") is `claims` (JSON text).
std::string tokenWithClaims(std::string_view claims);

// HMAC-SHA256 of `data` with `key`, as raw bytes.
std::string hmacSha256(const std::string& key, const std::string& data);

// A token as tavori-devplatform signs them: the HS256 header, `payload` (JSON text) and its
// HMAC-SHA256 signature under `key`.
std::string signedToken(const std::string& key, const std::string& payload);

// The claims (payload) of a token whose HMAC-SHA256 signature under `key` holds; none when
// the signature does not hold or the payload is not a JSON object.
std::optional<nlohmann::json> claimsSignedWith(const std::string& token, const std::string& key);

}  // namespace tavori::rig
