#pragma once

// The key that signs the local platform's tokens, kept in a file so that sign-ins outlive a
// restart without the key showing on a command line.

#include <string>

#include "error.h"

namespace tavori::devplatform::platform {

// The key kept in `path`: the file's text without its line end. When the file does not exist
// it is created, owner-only (0600) and atomically, with a fresh random key (64 hexadecimal
// digits); of two starts racing to create it, both end up with the same key. A file that
// other users may read or write, or an empty one, is refused.
Result<std::string> loadOrCreateSigningKey(const std::string& path);

}  // namespace tavori::devplatform::platform
