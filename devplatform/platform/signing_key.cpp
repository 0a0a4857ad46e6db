#include "signing_key.h"

#include "fs/files.h"
#include "token.h"

namespace tavori::devplatform::platform {

namespace {

// Reads the key file; `missing` tells that there is none yet.
Result<std::string> readKey(const std::string& path, bool& missing) {
  fs::FileResult<fs::FileContent> file = fs::readFileWithMode(path);
  missing = false;
  if (!file && file.error().step == fs::FileFault::Open) {
    missing = file.error().missing();
    return fail("cannot read the signing key file " + path + ": " + file.error().message());
  }
  std::string problem;
  if (!file) {
    problem = file.error().message();
  } else if (!file->regular()) {
    problem = "not a regular file";
  } else if (!file->ownerOnly()) {
    problem = "other users may read or change it; make it owner-only (chmod 600 " + path + ")";
  }
  std::string text = file ? std::move(file->text) : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (problem.empty() && text.empty()) problem = "it is empty";
  if (!problem.empty()) return fail("the signing key file " + path + ": " + problem);
  return text;
}

// Writes a fresh key and links it into place, which fails rather than replace a file that
// appeared meanwhile.
Result<void> createKeyFile(const std::string& path) {
  fs::FileResult<void> created =
      fs::writeFileAtomically(path, randomHex(32) + "\n", fs::Placing::CreateOnly);
  if (!created) {
    return fail("cannot create the signing key file " + path + ": " + created.error().message());
  }
  return {};
}

}  // namespace

Result<std::string> loadOrCreateSigningKey(const std::string& path) {
  bool missing = false;
  Result<std::string> key = readKey(path, missing);
  if (!missing) return key;
  TRY(createKeyFile(path));
  return readKey(path, missing);  // ours, or the one another start linked first
}

}  // namespace tavori::devplatform::platform
