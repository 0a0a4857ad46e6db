/*
 * Converts bytes to padded Base64 and back by sizing a string for the largest result, letting
 * OpenSSL fill it in place, then trimming it.
 */
#include "base64.h"

#include <openssl/evp.h>

namespace tavori::devplatform {

std::string encodeBase64(std::string_view bytes) {
  // Each started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(written));
  return text;
}

Result<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return fail("invalid base64: length is not a multiple of 4");
  std::string bytes(text.size() / 4 * 3, '\0');
  int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (written < 0) return fail("invalid base64");
  // The decoder counts the padding as zero bytes.
  size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  // For "QQ==" the decoder reports 3 bytes; less 2 for padding, one remains.
  bytes.resize(static_cast<size_t>(written) - padding);
  return bytes;
}

}  // namespace tavori::devplatform
