#pragma once

// Temporary directories and small file helpers for the tests. File helpers report a failure
// to the running test (non-fatal) and carry on.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavori::rig {

// A fresh directory under the system's temporary directory, removed with its content at the
// end. Creating it cannot fail short of a broken machine; then it throws std::system_error,
// which the test framework reports as a failure of the test.
class TempDir {
 public:
  TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

  // Writes `content` to the file `name` inside the directory and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view content,
                              std::filesystem::perms mode = std::filesystem::perms(0644)) const;

 private:
  std::filesystem::path path_;
};

// Creates or replaces the file with exactly `content` and exactly the permissions `mode`.
void writeFile(const std::filesystem::path& path, std::string_view content,
               std::filesystem::perms mode = std::filesystem::perms(0644));

// The whole file, or none when it cannot be read (for example because it does not exist).
std::optional<std::string> readFile(const std::filesystem::path& path);

// Permission bits of a file, none when it does not exist.
std::optional<std::filesystem::perms> permissionsOf(const std::filesystem::path& path);

// A committed fixture: tests/fixtures/<name>.
std::filesystem::path fixturePath(std::string_view name);

}  // namespace tavori::rig
