// The local platform's own NATS identities: the NKey text forms, and JWTs and creds files that
// keep the form of the reference identities in tests/fixtures (written by make-identities).
// That nats-server accepts them is proven end to end (local_identities_test).

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "encoding/base64.h"
#include "local/local_identities.h"
#include "temp_files.h"

using namespace tavori;
using namespace tavori::devplatform::local;

namespace {

// Fixes the two building blocks by known values first, because the checks of whole keys below rely
// on crc16 being right.
TEST(DevplatformLocalIdentitiesTest, Crc16AndBase32MatchTheirDefinitions) {
  // No bytes leave the register at its starting value, which is 0 for this variant of the CRC.
  EXPECT_EQ(crc16(""), 0);
  EXPECT_EQ(crc16("123456789"), 0x31C3);  // the check value of CRC-16/XMODEM
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The texts carry no "=" padding; missing low bits are filled with zeros. "f" is 01100110, split
  // into 01100 (12, M) and 110 with two zeros, 11000 (24, Y). The last case has a byte above 0x7f,
  // which must not be sign-extended, and a NUL, which needs the explicit length.
  const Case cases[] = {{"", ""},
                        {"f", "MY"},
                        {"fo", "MZXQ"},
                        {"foo", "MZXW6"},
                        {"foob", "MZXW6YQ"},
                        {"fooba", "MZXW6YTB"},
                        {"foobar", "MZXW6YTBOI"},
                        {std::string("\xff\x00", 2), "74AA"}};
  for (const Case& c : cases) EXPECT_EQ(base32(c.bytes), c.text) << c.bytes;
}

// The reverse of base32, written separately so that keys are not checked with the code that made
// them. Lower case, "=" and other characters outside the alphabet give nullopt.
std::optional<std::string> decodeBase32(const std::string& text) {
  std::string bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    size_t value = std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567").find(c);
    if (value == std::string_view::npos) return std::nullopt;
    // Only the lowest `bits` bits still count; older ones move up and fall off the unsigned buffer
    // harmlessly. For "MY" the buffer becomes 12 * 32 + 24 = 408 with 10 bits, and 408 >> 2 is
    // 102, the letter f. The 2 bits left over are padding and are dropped.
    buffer = (buffer << 5) | static_cast<uint32_t>(value);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return bytes;
}

// The raw bytes of an NKey after its prefix of `prefixBytes`, once its checksum is found right.
std::string nkeyBytes(const std::string& text, char first, size_t prefixBytes) {
  EXPECT_EQ(text.substr(0, 1), std::string(1, first)) << text;
  std::optional<std::string> bytes = decodeBase32(text);
  EXPECT_TRUE(bytes && bytes->size() == prefixBytes + 32 + 2) << text;
  // An EXPECT does not end the function, so the wrong length is tested again before anything is
  // cut out. Right lengths are 35 bytes for a prefix of 1 and 36 for a prefix of 2: the prefix, 32
  // key bytes and 2 of checksum.
  if (!bytes || bytes->size() != prefixBytes + 32 + 2) return "";
  std::string body = bytes->substr(0, bytes->size() - 2);
  // The checksum covers the prefix as well as the key and is stored low byte first: 0x31C3 would
  // stand as C3 31.
  uint16_t crc = crc16(body);
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[body.size()]), crc & 0xff) << text;
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[body.size() + 1]), crc >> 8) << text;
  return body.substr(prefixBytes);
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and an empty text gives one empty part. A
// token with a missing section therefore still has its three parts.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The header and signature are decoded, but signingInput stays in its encoded form, because a
// JWT's signature is made over the encoded text.
struct Jwt {
  std::string header;
  nlohmann::json claims;
  std::string signingInput;
  std::string signature;
};

Jwt decodeJwt(const std::string& token) {
  std::vector<std::string> parts = split(token, '.');
  EXPECT_EQ(parts.size(), 3u) << token;
  if (parts.size() != 3) return {};
  // Parsing runs with exceptions off, so a payload that is not JSON becomes a discarded value.
  return {encoding::decodeBase64Url(parts[0]).value_or(""),
          nlohmann::json::parse(encoding::decodeBase64Url(parts[1]).value_or(""), nullptr, false),
          parts[0] + "." + parts[1], encoding::decodeBase64Url(parts[2]).value_or("")};
}

// Checks that `issuerKey` signed the token, and returns its claims.
nlohmann::json verifiedClaims(const std::string& token, const std::string& issuerKey) {
  Jwt jwt = decodeJwt(token);
  EXPECT_EQ(jwt.header, R"({"typ":"JWT","alg":"ed25519-nkey"})");
  EXPECT_EQ(jwt.claims.value("iss", ""), issuerKey);
  // The expected first letter is taken from the key itself, so this checks only length and
  // checksum. Which kind of key it is, O, A or U, is for the caller to check.
  std::string publicKey = nkeyBytes(issuerKey, issuerKey[0], 1);
  EXPECT_EQ(jwt.signature.size(), crypto_sign_BYTES);
  // libsodium takes no length for the signature or the key and reads 64 and 32 bytes, so both
  // sizes are tested first in the same expression. It returns 0 for a signature that verifies.
  EXPECT_TRUE(
      publicKey.size() == 32 && jwt.signature.size() == crypto_sign_BYTES &&
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(jwt.signature.data()),
                                  reinterpret_cast<const unsigned char*>(jwt.signingInput.data()),
                                  jwt.signingInput.size(),
                                  reinterpret_cast<const unsigned char*>(publicKey.data())) == 0)
      << "the signature of " << jwt.claims.dump() << " does not verify";
  return jwt.claims;
}

struct Creds {
  std::string jwt;
  std::string seed;
  std::string rest;  // the text with both replaced by "<jwt>" and "<seed>"
};

Creds parseCreds(const std::string& text) {
  std::smatch match;
  // [^\n]* keeps the JWT and the seed to one line each, while [\s\S]* also crosses line ends,
  // which a dot would not. A match has six entries, the whole text and five groups; a failed one
  // has none.
  std::regex form(
      "(-----BEGIN NATS USER JWT-----\n)([^\n]*)(\n[\\s\\S]*-----BEGIN USER NKEY SEED-----\n)"
      "([^\n]*)(\n[\\s\\S]*)");
  EXPECT_TRUE(std::regex_match(text, match, form)) << text;
  if (match.size() != 6) return {};
  return {match[2], match[4], match.str(1) + "<jwt>" + match.str(3) + "<seed>" + match.str(5)};
}

// The claims that name this run's keys and time left out: what every run shares.
nlohmann::json shape(nlohmann::json claims) {
  // A claim is required before it is removed, so leaving one out fails here instead of making two
  // shapes look equal.
  for (const char* varying : {"jti", "iat", "iss", "sub", "name"}) {
    EXPECT_TRUE(claims.contains(varying)) << claims.dump();
    claims.erase(varying);
  }
  return claims;
}

std::string fixture(const std::string& name) {
  std::string text = rig::readFile(rig::fixturePath(name)).value_or("");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(DevplatformLocalIdentitiesTest, AccountAndUsersChainUpToTheOperator) {
  // sodium_init returns 1 when the library was already initialized and a negative number only on
  // failure.
  ASSERT_GE(sodium_init(), 0);
  Result<LocalIdentities> made = makeLocalIdentities();
  ASSERT_TRUE(made.has_value()) << made.error().message;

  // The operator signs its own token, so the key to verify it with has to be read from its subject
  // first.
  std::string operatorKey = decodeJwt(made->operatorJwt).claims.value("sub", "");
  nlohmann::json operatorClaims = verifiedClaims(made->operatorJwt, operatorKey);
  // Called for its checks alone: first letter, length and checksum.
  nkeyBytes(operatorKey, 'O', 1);
  nlohmann::json accountClaims = verifiedClaims(made->accountJwt, operatorKey);
  EXPECT_EQ(accountClaims.value("sub", ""), made->accountPublicKey);
  nkeyBytes(made->accountPublicKey, 'A', 1);

  // Each creds file's seed is the key of its JWT's subject, and the account signed that JWT.
  std::vector<std::string> userKeys;
  for (const std::string* creds : {&made->clientCreds, &made->platformCreds}) {
    Creds parsed = parseCreds(*creds);
    nlohmann::json userClaims = verifiedClaims(parsed.jwt, made->accountPublicKey);
    std::string userKey = userClaims.value("sub", "");
    std::string publicKey = nkeyBytes(userKey, 'U', 1);
    // A seed has a prefix of two bytes that also tells the kind of key, U for a user. nkeyBytes
    // compares only the first letter.
    ASSERT_EQ(parsed.seed.substr(0, 2), "SU");
    std::string seed = nkeyBytes(parsed.seed, 'S', 2);
    // The next call reads this many bytes without being told a length, so a seed of another size
    // must stop the test.
    ASSERT_EQ(seed.size(), crypto_sign_SEEDBYTES);
    unsigned char derived[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    // An Ed25519 seed determines its key pair, so deriving the public key again proves that seed
    // and subject belong together.
    crypto_sign_seed_keypair(derived, secret, reinterpret_cast<const unsigned char*>(seed.data()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(derived), sizeof derived), publicKey);
    userKeys.push_back(userKey);
  }
  EXPECT_NE(userKeys[0], userKeys[1]);
  EXPECT_EQ(operatorClaims.value("name", ""), "tavori-local");
  EXPECT_EQ(accountClaims.value("name", ""), "tavori");
}

TEST(DevplatformLocalIdentitiesTest, KeepTheFormOfTheReferenceIdentities) {
  Result<LocalIdentities> made = makeLocalIdentities();
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_EQ(shape(decodeJwt(made->operatorJwt).claims),
            shape(decodeJwt(fixture("operator.jwt")).claims));
  EXPECT_EQ(shape(decodeJwt(made->accountJwt).claims),
            shape(decodeJwt(fixture("account.jwt")).claims));
  // The one client file is the reference for both creds: the client's and the platform's differ
  // only in keys and in the claims that shape removes.
  Creds reference = parseCreds(rig::readFile(rig::fixturePath("client.creds")).value_or(""));
  for (const std::string* creds : {&made->clientCreds, &made->platformCreds}) {
    Creds parsed = parseCreds(*creds);
    EXPECT_EQ(parsed.rest, reference.rest);
    EXPECT_EQ(shape(decodeJwt(parsed.jwt).claims), shape(decodeJwt(reference.jwt).claims));
  }
}

TEST(DevplatformLocalIdentitiesTest, EveryRunMakesNewKeys) {
  Result<LocalIdentities> first = makeLocalIdentities();
  Result<LocalIdentities> second = makeLocalIdentities();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->accountPublicKey, second->accountPublicKey);
  EXPECT_NE(parseCreds(first->clientCreds).seed, parseCreds(second->clientCreds).seed);
  EXPECT_NE(decodeJwt(first->operatorJwt).claims["sub"],
            decodeJwt(second->operatorJwt).claims["sub"]);
}

}  // namespace
