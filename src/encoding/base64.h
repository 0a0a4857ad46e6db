#pragma once

// Base64 in its two forms: standard with padding (file contents, exact bytes in records) and
// URL-safe without padding (the segments of a token).

#include <string>
#include <string_view>

#include "error.h"

namespace tavori::encoding {

std::string encodeBase64(std::string_view bytes);
Result<std::string> decodeBase64(std::string_view text);

std::string encodeBase64Url(std::string_view bytes);
// Errors read "illegal base64 data at input byte N".
Result<std::string> decodeBase64Url(std::string_view text);

}  // namespace tavori::encoding
