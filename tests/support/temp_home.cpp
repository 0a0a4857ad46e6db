/*
 * Lays out the ~/.tavori directory and its files with owner-only permissions, reporting failures
 * to the running test.
 */
#include "temp_home.h"

#include <gtest/gtest.h>

namespace tavori::rig {

namespace {

constexpr auto kPrivateDir = std::filesystem::perms(0700);
constexpr auto kPrivateFile = std::filesystem::perms(0600);

}  // namespace

void TempHome::makeTavoriDir() const {
  std::error_code error;
  std::filesystem::create_directories(tavoriDir(), error);
  // Set separately because the umask limits the mode of a new directory, and create_directories
  // leaves an existing one's mode alone.
  if (!error) std::filesystem::permissions(tavoriDir(), kPrivateDir, error);
  if (error) ADD_FAILURE() << "cannot create " << tavoriDir() << ": " << error.message();
}

void TempHome::installCreds(std::string_view fixture) const {
  std::optional<std::string> creds = readFile(fixturePath(fixture));
  // Without the fixture it returns before anything is created in the home.
  if (!creds) {
    ADD_FAILURE() << "no fixture " << fixturePath(fixture);
    return;
  }
  makeTavoriDir();
  writeFile(tokenFile(), *creds, kPrivateFile);
}

void TempHome::writeAuthFile(std::string_view text) const {
  makeTavoriDir();
  writeFile(authFile(), text, kPrivateFile);
}

}  // namespace tavori::rig
