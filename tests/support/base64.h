#pragma once

// Standard Base64 with padding, for payloads and records that carry exact bytes.

#include <optional>
#include <string>
#include <string_view>

namespace tavori::rig {

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);  // none for invalid text

}  // namespace tavori::rig
