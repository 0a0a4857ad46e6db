/*
 * Wraps OpenSSL's block encoder and decoder for standard Base64 and builds the URL-safe form on
 * top by swapping two characters and dropping or restoring the padding.
 */
#include "encoding/base64.h"

#include <openssl/evp.h>

namespace tavori::encoding {

namespace {

bool isBase64UrlChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
  // Every started group of 3 bytes takes 4 characters: 5 bytes need 8, plus 1 for the NUL, which
  // the resize below cuts off.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // the encoder adds a NUL
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(written));
  return text;
}

Result<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return fail("invalid base64: length is not a multiple of 4");
  std::string bytes(text.size() / 4 * 3 + 1, '\0');
  int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (written < 0) return fail("invalid base64");
  // The decoder counts the padding as zero bytes.
  size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  // "TQ==" decodes to 3 bytes, less 2 for the padding, leaving 1.
  bytes.resize(static_cast<size_t>(written) - padding);
  return bytes;
}

std::string encodeBase64Url(std::string_view bytes) {
  std::string text = encodeBase64(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

// Padding and the standard "+" and "/" are refused here, before the translation would let them
// pass.
Result<std::string> decodeBase64Url(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isBase64UrlChar(text[i])) {
      return fail("illegal base64 data at input byte " + std::to_string(i));
    }
  }
  // One character left over holds 6 bits, too few for a byte; a length of 5 reports byte 4.
  if (text.size() % 4 == 1) {
    return fail("illegal base64 data at input byte " + std::to_string(text.size() - 1));
  }
  std::string standard(text);
  for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
  // A length of 6 gains 2 "="; the outer % 4 keeps a length of 8 from gaining 4.
  standard.append((4 - standard.size() % 4) % 4, '=');
  return decodeBase64(standard);
}

}  // namespace tavori::encoding
