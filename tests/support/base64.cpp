/*
 * Forwards to the encoding functions and drops their error: a failed decode becomes nullopt or an
 * empty string.
 */
#include "base64.h"

#include "encoding/base64.h"

namespace tavori::rig {

std::string base64Encode(std::string_view bytes) { return encoding::encodeBase64(bytes); }

std::optional<std::string> base64Decode(std::string_view text) {
  Result<std::string> bytes = encoding::decodeBase64(text);
  if (!bytes) return std::nullopt;
  return *bytes;
}

std::string base64Url(std::string_view bytes) { return encoding::encodeBase64Url(bytes); }

std::string base64UrlDecode(const std::string& segment) {
  // An empty result therefore does not tell an invalid segment from an empty one.
  return encoding::decodeBase64Url(segment).value_or("");
}

}  // namespace tavori::rig
