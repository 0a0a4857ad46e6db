#pragma once

// The per-user state directory ~/.tavori and its two files: the NATS user credentials
// ("token_file") and the authentication token ("auth_file"), and the token's claims.

#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"
#include "json/json.h"

namespace tavori::identity {

// The JSON object under the token's "object" claim.
using Claims = json::Value;

// Paths of the two files; computing either ensures the state directory (0700).
Result<std::string> getTokenFilename();
Result<std::string> getAuthFilename();

// Copies the user's credentials file to the token file.
Result<void> StoreNatsCredentials(const std::string& sourcePath);

// Copies one regular file; the destination is replaced atomically and is owner-only.
Result<int64_t> filecopy(const std::string& source, const std::string& destination);

// Replaces the auth file with the token bytes.
Result<void> StoreAuth(std::string_view token);

// The auth file's content, unparsed.
Result<std::string> GetSavedToken();

// Decodes a token's claims without verifying it.
Result<Claims> ParseAuthResponse(std::string_view token);

Result<Claims> GetAuthFromStoredFile();
Result<std::string> GetOrganizationFromStoredToken();
Result<std::string> GetAuthedEmail();

// Whether the path can be opened for reading.
bool isFile(const std::string& path);

}  // namespace tavori::identity
