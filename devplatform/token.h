#pragma once

// The authentication token handed to a user who signs in: a JWT signed with HS256.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavori::devplatform {

struct Identity {
  std::string organization;
  std::string email;
  std::string name;
};

// header.payload.signature, each Base64url without padding. The payload holds the claims the
// client reads ("object": organization_name, email, name) and the standard sub, iss, iat, exp.
std::string signToken(const Identity& identity, std::string_view key, int64_t issuedAt,
                      int64_t lifetimeSeconds);

// A fresh random key (32 bytes), for a process that was given none.
std::string generateSigningKey();

// A fresh random hexadecimal text of `bytes` bytes, for sign-in subjects.
std::string randomHex(size_t bytes);

}  // namespace tavori::devplatform
