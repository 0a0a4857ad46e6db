#pragma once

// A fresh home directory for one run of tavori-cli, with helpers for its ~/.tavori state.

#include <filesystem>
#include <string_view>

#include "temp_files.h"

namespace tavori::rig {

class TempHome {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path tavoriDir() const { return path() / ".tavori"; }
  std::filesystem::path tokenFile() const { return tavoriDir() / "token_file"; }
  std::filesystem::path authFile() const { return tavoriDir() / "auth_file"; }

  // Copies a fixture creds file to ~/.tavori/token_file (directory 0700, file 0600).
  void installCreds(std::string_view fixture = "client.creds") const;
  // Writes ~/.tavori/auth_file (directory 0700, file 0600).
  void writeAuthFile(std::string_view text) const;

 private:
  void makeTavoriDir() const;

  TempDir dir_;
};

}  // namespace tavori::rig
