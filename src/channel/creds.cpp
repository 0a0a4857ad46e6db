/*
 * Takes the user JWT and the raw Ed25519 key out of a creds file's text. parseCredentials has the
 * text cut into its marked blocks, keeps the first block's value as it stands, and accepts the
 * second only when its base32, length, prefix and checksum all agree. The blocks are views into
 * the caller's text, so that text must stay alive and unchanged during the parsing.
 */
#include "channel/creds.h"

#include <sodium.h>

#include <optional>
#include <vector>

namespace tavori::channel {

namespace {

// 'S' has the base32 value 18, and the first character fills the top five bits of the first byte:
// 18 << 3 is 0x90.
constexpr unsigned char kSeedPrefix = 18 << 3;  // 'S'
constexpr size_t kSeedBytes = 2 + 32 + 2;       // prefix, key, checksum

std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool isMarker(std::string_view line) { return line.size() >= 6 && line.starts_with("---"); }

// The values of the blocks framed by "-----BEGIN ...-----" and "------END ...------" lines.
std::vector<std::string_view> markedBlocks(std::string_view content) {
  std::vector<std::string_view> blocks;
  bool inBlock = false;
  std::optional<std::string_view> value;
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string_view line = trim(content.substr(0, end));
    content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
    if (isMarker(line) && line.find("BEGIN") != std::string_view::npos) {
      inBlock = true;
      value.reset();
    } else if (inBlock && isMarker(line) && line.find("END") != std::string_view::npos) {
      // A block counts only once its END line is met and a value was seen.
      if (value) blocks.push_back(*value);
      inBlock = false;
    } else if (inBlock && !line.empty() && !value) {
      value = line;
    }
  }
  return blocks;
}

std::optional<std::vector<unsigned char>> base32Decode(std::string_view text) {
  std::vector<unsigned char> out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= '2' && c <= '7') {
      v = c - '2' + 26;
    } else {
      return std::nullopt;
    }
    buffer = (buffer << 5) | static_cast<unsigned>(v);
    bits += 5;
    // At most 7 bits are left over, so one character completes at most one byte. "SU" gives 18 *
    // 32 + 20 = 596 in 10 bits: 596 >> 2 emits 0x95, and 2 bits wait.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>(buffer >> bits));
    }
  }
  return out;
}

uint16_t crc16(const unsigned char* data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint16_t>(data[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

}  // namespace

UserCredentials::~UserCredentials() { sodium_memzero(seed.data(), seed.size()); }

Result<void> parseCredentials(std::string_view content, UserCredentials& out) {
  std::vector<std::string_view> blocks = markedBlocks(content);
  if (blocks.empty()) return fail("nats: creds file holds no user JWT");
  if (blocks.size() < 2) return fail("nats: creds file holds no NKey seed");
  out.jwt = std::string(blocks[0]);

  std::optional<std::vector<unsigned char>> raw = base32Decode(blocks[1]);
  // The size is tested before any byte is indexed. The mask drops the low three bits, which belong
  // to the second character; the checksum is stored low byte first.
  bool valid = raw && raw->size() == kSeedBytes && ((*raw)[0] & 0xF8) == kSeedPrefix &&
               crc16(raw->data(), kSeedBytes - 2) ==
                   ((*raw)[kSeedBytes - 2] | ((*raw)[kSeedBytes - 1] << 8));
  if (valid) std::copy(raw->begin() + 2, raw->begin() + 34, out.seed.begin());
  // Wiped before either return, so a rejected seed is cleared here too.
  if (raw) sodium_memzero(raw->data(), raw->size());
  if (!valid) return fail("nats: creds file holds an invalid NKey seed");
  return {};
}

}  // namespace tavori::channel
