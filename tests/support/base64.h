#pragma once

// Base64 for the tests: standard with padding, for payloads and records that carry exact
// bytes, and unpadded base64url, as token segments are written.

#include <optional>
#include <string>
#include <string_view>

namespace tavori::rig {

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);  // none for invalid text

std::string base64Url(std::string_view bytes);
std::string base64UrlDecode(const std::string& segment);  // empty for an invalid segment

}  // namespace tavori::rig
