#pragma once

// Reading back the tokens that tavori-devplatform signs: its HS256 signature and its claims.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tavori::rig {

// HMAC-SHA256 of `data` with `key`, as raw bytes.
std::string hmacSha256(const std::string& key, const std::string& data);

// The bytes of an unpadded base64url segment, empty when it is not one.
std::string base64UrlDecode(const std::string& segment);

// A token as tavori-devplatform signs them: the HS256 header, `payload` (JSON text) and its
// HMAC-SHA256 signature under `key`.
std::string signedToken(const std::string& key, const std::string& payload);

// The claims (payload) of a token whose HMAC-SHA256 signature under `key` holds; none when
// the signature does not hold or the payload is not a JSON object.
std::optional<nlohmann::json> claimsSignedWith(const std::string& token, const std::string& key);

}  // namespace tavori::rig
