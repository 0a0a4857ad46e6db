// The authentication token as the platform delivers it: three Base64url segments, of which the
// first two are JSON, decoded without verification. Both Base64 forms are fuzzed with it.

#include <string>

#include "encoding/base64.h"
#include "fuzz_support.h"
#include "identity/identity.h"

using namespace tavori;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::text(data, size);
  Result<identity::Claims> claims = identity::ParseAuthResponse(text);
  if (claims) fuzz::check(claims->is_object(), "the claims are an object");

  Result<std::string> standard = encoding::decodeBase64(encoding::encodeBase64(text));
  fuzz::check(standard && *standard == text, "standard Base64 gives back the bytes");
  Result<std::string> urlSafe = encoding::decodeBase64Url(encoding::encodeBase64Url(text));
  fuzz::check(urlSafe && *urlSafe == text, "Base64url gives back the bytes");
  (void)encoding::decodeBase64(text);
  (void)encoding::decodeBase64Url(text);
  return 0;
}
