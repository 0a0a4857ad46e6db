/*
 * Checks the signed tokens that stand for a signed-in user: how signToken builds one, how the
 * client reads its claims, and how verifyToken accepts or refuses it. Expected signatures are
 * recomputed with test helpers from the token's own first two segments, so those checks do not
 * rest on verifyToken. The token tests give fixed times, so their results do not depend on the
 * clock. The last tests cover the random signing key and random hex text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base64.h"
#include "identity/identity.h"
#include "platform/token.h"
#include "tokens.h"

using namespace tavori;
using namespace tavori::devplatform::platform;
using namespace std::string_literals;

namespace {

// Splits at each dot and keeps empty parts, so an extra dot raises the count: "a.b.c" gives three
// parts, "a..c" three with an empty middle one, and a text without a dot gives one.
std::vector<std::string> segmentsOf(const std::string& token) {
  std::vector<std::string> segments;
  size_t start = 0;
  for (size_t dot = token.find('.'); dot != std::string::npos; dot = token.find('.', start)) {
    segments.push_back(token.substr(start, dot - start));
    start = dot + 1;
  }
  segments.push_back(token.substr(start));
  return segments;
}

// Refuses "+", "/" and "=", which ordinary Base64 uses. An empty segment passes, since it has no
// character to refuse.
bool isBase64UrlWithoutPadding(const std::string& segment) {
  return segment.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
             "0123456789-_") == std::string::npos;
}

TEST(DevplatformTokenTest, SignedTokenCarriesTheClaimsUnderAnHs256Signature) {
  struct Case {
    Identity identity;
    std::string key;
    int64_t issuedAt;
    // Added to issuedAt to give "exp": 1700000000 + 3600 = 1700003600, and -5 + 10 = 5.
    int64_t lifetime;
    std::string payload;
  } cases[] = {
      {{"acme", "ann@acme.example", "Ann"},
       "key",
       1700000000,
       3600,
       R"({"iss":"tavori-devplatform","sub":"ann@acme.example","iat":1700000000,)"
       R"("exp":1700003600,"object":{"organization_name":"acme","email":"ann@acme.example",)"
       R"("name":"Ann"}})"},
      // Texts that JSON must escape, and others it must keep as they are.
      {{"tavori", "d\"q@x", "Zoë \\ <b>\n"},
       "a longer key, longer than the 64 bytes of one SHA-256 block, so that HMAC hashes it first",
       0,
       0,
       R"({"iss":"tavori-devplatform","sub":"d\"q@x","iat":0,"exp":0,"object":)"
       R"({"organization_name":"tavori","email":"d\"q@x","name":"Zoë \\ <b>\n"}})"},
      // A random key may hold any byte, NUL included: every byte of it signs.
      {{"", "", ""},
       "\0k\0\xff"s,
       -5,
       10,
       R"({"iss":"tavori-devplatform","sub":"","iat":-5,"exp":5,"object":)"
       R"({"organization_name":"","email":"","name":""}})"},
  };
  for (const Case& c : cases) {
    std::string token = signToken(c.identity, c.key, c.issuedAt, c.lifetime);
    std::vector<std::string> segments = segmentsOf(token);
    ASSERT_EQ(segments.size(), 3u) << token;
    for (const std::string& segment : segments) {
      EXPECT_TRUE(isBase64UrlWithoutPadding(segment)) << segment;
    }
    EXPECT_EQ(rig::base64UrlDecode(segments[0]), R"({"alg":"HS256","typ":"JWT"})");
    EXPECT_EQ(rig::base64UrlDecode(segments[1]), c.payload);
    // The signature covers the encoded segments with the dot between them, not the JSON they
    // decode to.
    std::string signingInput = segments[0] + "." + segments[1];
    EXPECT_EQ(segments[2], rig::base64Url(rig::hmacSha256(c.key, signingInput))) << c.payload;
    // The same key signs the same token; any other key, another signature.
    EXPECT_EQ(signToken(c.identity, c.key, c.issuedAt, c.lifetime), token);
    EXPECT_NE(segmentsOf(signToken(c.identity, c.key + "x", c.issuedAt, c.lifetime))[2],
              segments[2]);
  }
  // Bytes after a NUL are part of the key, not its end.
  Identity ann{"acme", "ann@acme.example", "Ann"};
  // If the key ended at the NUL, both calls would sign with "k" and give the same token.
  EXPECT_NE(signToken(ann, "k\0a"s, 1, 1), signToken(ann, "k\0b"s, 1, 1));
}

TEST(DevplatformTokenTest, TheClientReadsTheIdentityFromTheToken) {
  std::string token = signToken({"acme", "ann@acme.example", "Ann Lee"}, "key", 1700000000, 60);
  Result<identity::Claims> claims = identity::ParseAuthResponse(token);
  ASSERT_TRUE(claims) << claims.error().message;
  // What comes back is the token's "object" member with its keys sorted; the token itself puts
  // "organization_name" first.
  EXPECT_EQ(claims->dump(),
            R"({"email":"ann@acme.example","name":"Ann Lee","organization_name":"acme"})");
}

// A segment is read to its last byte: a NUL does not end it, even under a good signature.
TEST(DevplatformTokenTest, ASignedSegmentWithANulIsNotOurs) {
  // The expiry of 10 lies after the time 0 given to verifyToken below, so a refusal can only come
  // from the bytes added after the claims.
  const std::string claims = R"({"exp":10,"object":{"organization_name":"acme"}})";
  struct Case {
    std::string payload;
    std::string outcome;  // the organization let in, or why not
  } cases[] = {
      {claims, "acme"},
      {claims + "\0"s, "not ours"},
      {claims + "\0{\"exp\":1}"s, "not ours"},
  };
  for (const Case& c : cases) {
    std::expected<Identity, TokenFault> identity =
        verifyToken(rig::signedToken("key", c.payload), "key", 0);
    // An expired token gets its own text, so a refusal for the wrong reason fails the test too.
    std::string outcome = identity                                  ? identity->organization
                          : identity.error() == TokenFault::NotOurs ? "not ours"
                                                                    : "expired";
    EXPECT_EQ(outcome, c.outcome) << c.payload;
  }
}

TEST(DevplatformTokenTest, SigningKeysAreFreshRandom32Bytes) {
  std::string first = generateSigningKey();
  std::string second = generateSigningKey();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(second.size(), 32u);
  // With 256 random bits, two equal keys do not come about by chance; a match would mean that the
  // source repeats itself.
  EXPECT_NE(first, second);
}

TEST(DevplatformTokenTest, RandomHexIsTwoLowerCaseDigitsPerByte) {
  for (size_t bytes : {0u, 1u, 16u, 33u}) {
    std::string text = randomHex(bytes);
    EXPECT_EQ(text.size(), 2 * bytes);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
  }
  EXPECT_NE(randomHex(16), randomHex(16));
  // Every digit shows up over enough bytes: both halves of each byte are written.
  std::string many = randomHex(4096);
  // 4096 bytes give 8192 digits, about 512 of each, so a missing digit is not bad luck.
  for (char digit : std::string("0123456789abcdef")) {
    EXPECT_NE(many.find(digit), std::string::npos) << digit;
  }
}

}  // namespace
