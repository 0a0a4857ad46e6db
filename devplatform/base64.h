#pragma once

// Standard Base64 with padding, as scripts and record files carry exact bytes.

#include <string>
#include <string_view>

#include "error.h"

namespace tavori::devplatform {

std::string encodeBase64(std::string_view bytes);
Result<std::string> decodeBase64(std::string_view text);

}  // namespace tavori::devplatform
