/*
 * Makes a chain of signed NATS identities and writes them as the text that the server and its
 * clients read. The operator signs itself and both accounts, and the main account signs two users.
 * JWTs are put together and signed in encodeJwt, while keys become text through a checksum and
 * Base32. The secret keys of the operator and the accounts last only while makeLocalIdentities
 * runs, so a further user calls for a whole new set.
 */
#include "local_identities.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <ctime>
#include <nlohmann/json.hpp>

#include "encoding/base64.h"

namespace tavori::devplatform::local {

namespace {

// The first byte of a public key names its kind; a seed's two first bytes say "seed" and the
// kind.
constexpr uint8_t kPrefixSeed = 18 << 3;
// The kind sits in the top five bits, which Base32 turns into the first letter: 14 gives O, 0
// gives A, 20 gives U, and the seed's 18 gives S.
constexpr uint8_t kPrefixOperator = 14 << 3;
constexpr uint8_t kPrefixAccount = 0;
constexpr uint8_t kPrefixUser = 20 << 3;

using Claims = nlohmann::ordered_json;

// The checksum follows the bytes it covers, low byte first: 0x1234 is appended as 0x34, 0x12. A
// public key makes 1 + 32 + 2 = 35 bytes, exactly 56 characters.
std::string withChecksum(std::string bytes) {
  uint16_t crc = crc16(bytes);
  bytes.push_back(static_cast<char>(crc & 0xff));
  bytes.push_back(static_cast<char>(crc >> 8));
  return base32(bytes);
}

// An Ed25519 key pair of one kind. The secret key is wiped when the pair goes.
class NKey {
 public:
  // libsodium must have been started before; makeLocalIdentities does that. Both keys are derived
  // from the random seed, so the seed alone restores the pair.
  explicit NKey(uint8_t kind) : kind_(kind) {
    randombytes_buf(seed_.data(), seed_.size());
    crypto_sign_seed_keypair(public_.data(), secret_.data(), seed_.data());
  }
  NKey(const NKey&) = delete;
  NKey& operator=(const NKey&) = delete;
  ~NKey() {
    sodium_memzero(seed_.data(), seed_.size());
    sodium_memzero(secret_.data(), secret_.size());
  }

  std::string publicKey() const {
    std::string bytes(1, static_cast<char>(kind_));
    bytes.append(reinterpret_cast<const char*>(public_.data()), public_.size());
    return withChecksum(std::move(bytes));
  }

  // The kind is split over two bytes so that it fills the second character. For a user, 160, they
  // are 144 | 5 = 149 and 0, whose first ten bits, 10010 and 10100, read "SU".
  std::string seed() const {
    std::string bytes{static_cast<char>(kPrefixSeed | (kind_ >> 5)),
                      static_cast<char>((kind_ & 31) << 3)};
    bytes.append(reinterpret_cast<const char*>(seed_.data()), seed_.size());
    std::string text = withChecksum(bytes);
    sodium_memzero(bytes.data(), bytes.size());
    return text;
  }

  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_.data());
    return std::string(reinterpret_cast<const char*>(signature.data()), signature.size());
  }

 private:
  uint8_t kind_;
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed_{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
};

// The claims' id: SHA-512/256 of the claims written with an empty id.
Result<std::string> claimsId(const Claims& claims) {
  // The hash covers the text, so the order of the keys counts: ordered_json keeps them as listed,
  // where plain json would sort them.
  std::string text = claims.dump();
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha512_256(), nullptr) !=
      1) {
    return fail("cannot hash the claims");
  }
  return base32(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

Result<std::string> encodeJwt(const NKey& issuer, const NKey& subject, const std::string& name,
                              Claims nats) {
  Claims claims = {{"jti", ""},
                   {"iat", static_cast<int64_t>(std::time(nullptr))},
                   {"iss", issuer.publicKey()},
                   {"name", name},
                   {"sub", subject.publicKey()},
                   {"nats", std::move(nats)}};
  // Filling in the id now keeps its place as the first key. The claims must not change after this,
  // or the id no longer matches them.
  claims["jti"] = TRY_VALUE(claimsId(claims));
  std::string signingInput = encoding::encodeBase64Url(R"({"typ":"JWT","alg":"ed25519-nkey"})") +
                             "." + encoding::encodeBase64Url(claims.dump());
  return signingInput + "." + encoding::encodeBase64Url(issuer.sign(signingInput));
}

// Issuer and subject are the same key, as the operator is the root of the chain.
Result<std::string> operatorJwt(const NKey& operatorKey) {
  return encodeJwt(operatorKey, operatorKey, "tavori-local",
                   {{"type", "operator"}, {"version", 2}});
}

Result<std::string> accountJwt(const NKey& operatorKey, const NKey& account,
                               const std::string& name, bool jetStream) {
  // To NATS, -1 means unlimited. An account whose JWT lacks the storage limits below gets no
  // JetStream, which is how the system account goes without it.
  Claims limits = {{"subs", -1},    {"data", -1},        {"payload", -1}, {"imports", -1},
                   {"exports", -1}, {"wildcards", true}, {"conn", -1},    {"leaf", -1}};
  if (jetStream) {
    // Without limits: replicas of the local platform keep their catalog in a key-value bucket.
    for (const char* limit : {"mem_storage", "disk_storage", "streams", "consumer"}) {
      limits[limit] = -1;
    }
  }
  Claims nats = {{"limits", std::move(limits)},
                 {"default_permissions", {{"pub", Claims::object()}, {"sub", Claims::object()}}},
                 {"type", "account"},
                 {"version", 2}};
  return encodeJwt(operatorKey, account, name, std::move(nats));
}

Result<std::string> userCreds(const NKey& account, const std::string& name) {
  // This pair ends with the function; its seed leaves only inside the creds text.
  NKey user(kPrefixUser);
  Claims nats = {{"pub", Claims::object()}, {"sub", Claims::object()}, {"subs", -1},  {"data", -1},
                 {"payload", -1},           {"type", "user"},          {"version", 2}};
  std::string jwt = TRY_VALUE(encodeJwt(account, user, name, std::move(nats)));
  return "-----BEGIN NATS USER JWT-----\n" + jwt +
         "\n------END NATS USER JWT------\n"
         "\n"
         "************************* IMPORTANT *************************\n"
         "NKEY Seed printed below can be used to sign and prove identity.\n"
         "NKEYs are sensitive and should be treated as secrets.\n"
         "\n"
         "-----BEGIN USER NKEY SEED-----\n" +
         user.seed() +
         "\n------END USER NKEY SEED------\n"
         "\n"
         "*************************************************************\n";
}

}  // namespace

uint16_t crc16(std::string_view bytes) {
  uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    // Each byte enters at the top, and a 1 shifted out mixes in the polynomial. The single byte
    // 0x01 reaches 0x8000 after seven rounds, and the eighth gives 0x1021.
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::string base32(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string text;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      text.push_back(kAlphabet[(buffer >> bits) & 31]);
    }
  }
  // Leftover bits are filled up with zeros on the right: 0xA0 gives 10100, U, then 000 becomes
  // 00000, A, so the text is "UA". Empty input gives empty text.
  if (bits > 0) text.push_back(kAlphabet[(buffer << (5 - bits)) & 31]);
  return text;
}

Result<LocalIdentities> makeLocalIdentities() {
  // A repeated call gets 1, not 0, so only a negative result is a failure.
  if (sodium_init() < 0) return fail("cannot start libsodium");
  NKey operatorKey(kPrefixOperator);
  NKey account(kPrefixAccount);
  NKey system(kPrefixAccount);
  return LocalIdentities{
      .operatorJwt = TRY_VALUE(operatorJwt(operatorKey)),
      .accountPublicKey = account.publicKey(),
      .accountJwt = TRY_VALUE(accountJwt(operatorKey, account, "tavori", true)),
      .systemAccountPublicKey = system.publicKey(),
      .systemAccountJwt = TRY_VALUE(accountJwt(operatorKey, system, "SYS", false)),
      .clientCreds = TRY_VALUE(userCreds(account, "client")),
      .platformCreds = TRY_VALUE(userCreds(account, "devplatform"))};
}

// Each preloaded JWT stands under the public key that is its subject, so the two must come from
// the same pair.
std::string trustConfig(const LocalIdentities& identities) {
  return "operator: " + identities.operatorJwt +
         "\nsystem_account: " + identities.systemAccountPublicKey +
         "\nresolver: MEMORY\nresolver_preload: {\n  " + identities.accountPublicKey + ": " +
         identities.accountJwt + "\n  " + identities.systemAccountPublicKey + ": " +
         identities.systemAccountJwt + "\n}\n";
}

}  // namespace tavori::devplatform::local
