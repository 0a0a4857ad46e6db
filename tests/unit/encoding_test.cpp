/*
 * Checks the codec against fixed pairs in both directions: the standard form pads with = and uses
 * + and /, while the URL form has no padding and uses - and _.
 */
#include <gtest/gtest.h>

#include <string>

#include "encoding/base64.h"

using namespace tavori;
using namespace tavori::encoding;
using namespace std::string_literals;

namespace {

TEST(Base64Test, RoundTripsExactBytesInBothForms) {
  struct Case {
    std::string bytes;
    std::string standard;
    std::string url;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"\x00\xff\xfe\n"s, "AP/+Cg==", "AP_-Cg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeBase64(c.bytes), c.standard);
    EXPECT_EQ(encodeBase64Url(c.bytes), c.url);
    EXPECT_EQ(decodeBase64(c.standard).value(), c.bytes);
    EXPECT_EQ(decodeBase64Url(c.url).value(), c.bytes);
  }
}

TEST(Base64Test, RejectsWhatIsNotBase64) {
  // The + is of the standard alphabet, so the URL decoder stops at index 2.
  EXPECT_EQ(decodeBase64Url("ab+c").error().message, "illegal base64 data at input byte 2");
  // The first four characters make three bytes; the fifth alone carries 6 bits, too few for
  // another.
  EXPECT_EQ(decodeBase64Url("abcde").error().message, "illegal base64 data at input byte 4");
  EXPECT_FALSE(decodeBase64("abc").has_value());
  EXPECT_FALSE(decodeBase64("ab*=").has_value());
}

}  // namespace
