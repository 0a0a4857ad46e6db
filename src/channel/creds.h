#pragma once

// The NATS user credentials file: a user JWT and an NKey seed between marker lines.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"

namespace tavori::channel {

struct UserCredentials {
  std::string jwt;
  std::array<unsigned char, 32> seed{};  // raw Ed25519 private key; wipe after use

  UserCredentials() = default;
  UserCredentials(const UserCredentials&) = delete;
  UserCredentials& operator=(const UserCredentials&) = delete;
  ~UserCredentials();
};

// Reads the JWT (first marked block) and the seed (second marked block) from a creds file's
// content. The seed's text form is checked: base32, seed prefix and checksum.
Result<void> parseCredentials(std::string_view content, UserCredentials& out);

}  // namespace tavori::channel
