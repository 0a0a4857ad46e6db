#pragma once

// The authentication token handed to a user who signs in: a JWT signed with HS256.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tavori::devplatform::platform {

struct Identity {
  std::string organization;
  std::string email;
  std::string name;
};

// header.payload.signature, each Base64url without padding. The payload holds the claims the
// client reads ("object": organization_name, email, name) and the standard sub, iss, iat, exp.
std::string signToken(const Identity& identity, std::string_view key, int64_t issuedAt,
                      int64_t lifetimeSeconds);

// Why a token that came back with a request is not accepted.
enum class TokenFault {
  NotOurs,  // not signed with this key, or not a token of ours at all
  Expired,  // signed with this key, but its "exp" has passed
};

// Checks that `key` signed the token (HS256, the signature compared in constant time) and that
// it has not expired at `now` (seconds since the epoch); then returns whom it names (email and
// name empty when the claims lack them).
std::expected<Identity, TokenFault> verifyToken(std::string_view token, std::string_view key,
                                                int64_t now);

// A fresh random key (32 bytes), for a process that was given none.
std::string generateSigningKey();

// A fresh random hexadecimal text of `bytes` bytes, for sign-in subjects.
std::string randomHex(size_t bytes);

}  // namespace tavori::devplatform::platform
