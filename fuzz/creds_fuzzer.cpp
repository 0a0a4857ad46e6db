// A NATS user credentials file's content: the JWT and the NKey seed between marker lines.

#include <string>

#include "channel/creds.h"
#include "fuzz_support.h"

using namespace tavori;

namespace {

// The same content with every line ending in "\r\n", as an editor on another system saves it.
std::string withCarriageReturns(std::string_view text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view content = fuzz::text(data, size);
  channel::UserCredentials credentials;
  Result<void> read = channel::parseCredentials(content, credentials);
  if (read) fuzz::check(!credentials.jwt.empty(), "a file that reads holds a JWT");

  channel::UserCredentials again;
  Result<void> readAgain = channel::parseCredentials(withCarriageReturns(content), again);
  fuzz::check(read.has_value() == readAgain.has_value(), "line ends do not decide validity");
  if (read) {
    fuzz::check(again.jwt == credentials.jwt && again.seed == credentials.seed,
                "line ends do not change what is read");
  } else {
    fuzz::check(readAgain.error().message == read.error().message,
                "line ends do not change the error");
  }
  return 0;
}
