#pragma once

// The NATS identities of a user's own local platform, made on the user's machine: an operator,
// one account it signs, the server's system account, and two users of that account (the client's
// and the platform's). Keys are Ed25519 (libsodium); their text forms are NKeys (Base32 of a type
// prefix, the key and a CRC-16, without padding) and JWTs (Base64url, signed "ed25519-nkey"), as
// nats-server reads them in operator mode.

#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"

namespace tavori::devplatform::local {

struct LocalIdentities {
  std::string operatorJwt;
  std::string accountPublicKey;  // "A..."
  std::string accountJwt;        // JetStream enabled, without limits
  // The server's own account, which JetStream needs.
  std::string systemAccountPublicKey;
  std::string systemAccountJwt;
  std::string clientCreds;  // creds files: a user's JWT and its NKey seed
  std::string platformCreds;
};

// New random keys every call.
Result<LocalIdentities> makeLocalIdentities();

// The lines of a nats-server configuration that trust exactly these identities: the operator,
// the system account, and both accounts preloaded into a resolver in memory.
std::string trustConfig(const LocalIdentities& identities);

// The text forms' parts, offered for the tests.
uint16_t crc16(std::string_view bytes);      // CRC-16/XMODEM: polynomial 0x1021, initial 0
std::string base32(std::string_view bytes);  // RFC 4648 alphabet, no padding

}  // namespace tavori::devplatform::local
