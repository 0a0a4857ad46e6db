/*
 * Picks the run's profile from the environment and reads the server list recorded under it.
 * readProfileSetting leaves a valid name, nothing or an error in one function-local static, and
 * profile() hands that same object out by reference. recordedServer returns a refused name's error
 * as its own, so the setting has to be read first; until then the run counts as having no profile.
 */
#include "identity/profile.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "fs/files.h"
#include "identity/identity.h"
#include "json/json.h"

namespace tavori::identity {

namespace {

constexpr size_t kLongestProfileName = 64;

Result<std::optional<std::string>>& runProfile() {
  static Result<std::optional<std::string>> selected = std::nullopt;
  return selected;
}

bool isNameCharacter(char c) {
  // Explicit ranges keep the test independent of the locale. With neither '.' nor '/' allowed, a
  // name can't be ".." or span several path components.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// A refused name as it can be shown: as it is when it is text without control characters, else
// printable ASCII as it is and any other byte as \xNN, so that the error stays one line of text.
std::string shownName(std::string_view name) {
  // A backslash counts as a control character here so that one typed in the name can't pass for an
  // escape: a\b is shown as a\x5cb.
  bool control = std::any_of(name.begin(), name.end(),
                             [](unsigned char c) { return c < 0x20 || c == 0x7F || c == '\\'; });
  if (!control && json::isValidUtf8(name)) return std::string(name);
  std::string shown;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      shown += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return shown;
}

}  // namespace

void readProfileSetting() {
  const char* text = std::getenv("TAVORI_PROFILE");
  std::string name = text ? text : "";
  if (name.empty()) {
    runProfile() = std::nullopt;
  } else if (!isProfileName(name)) {
    runProfile() = fail("TAVORI_PROFILE \"" + shownName(name) +
                        "\" is not a profile name: use 1 to 64 letters, digits, - and _");
  } else {
    runProfile() = std::move(name);
  }
}

const Result<std::optional<std::string>>& profile() { return runProfile(); }

bool isProfileName(std::string_view name) {
  if (name.empty() || name.size() > kLongestProfileName) return false;
  for (char c : name) {
    if (!isNameCharacter(c)) return false;
  }
  return true;
}

Result<std::optional<std::string>> recordedServer() {
  if (!TRY_VALUE(profile())) return std::nullopt;
  std::string path = TRY_VALUE(getServerFilename());
  if (!fs::isFile(path)) return std::nullopt;
  std::string servers = trimmedServerList(TRY_VALUE(fs::inWords(fs::readFile(path))));
  // A file of nothing but white space counts as no record, just like a missing file.
  if (servers.empty()) return std::nullopt;
  return servers;
}

std::string trimmedServerList(std::string_view servers) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t first = servers.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return "";
  // For " a,b\n" first is 1 and the last kept index is 3, so 3 characters remain. The second
  // search can't fail, since the first one found a character.
  return std::string(servers.substr(first, servers.find_last_not_of(kSpace) - first + 1));
}

}  // namespace tavori::identity
