#include "channel/nats_errors.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tavori::channel {

namespace {

bool lastErrorMentions(const char* needle) {
  const char* last = nats_GetLastError(nullptr);
  if (last == nullptr) return false;
  std::string text(last);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find(needle) != std::string::npos;
}

}  // namespace

std::string natsErrorText(natsStatus status) {
  switch (status) {
    case NATS_TIMEOUT:
      return "nats: timeout";
    case NATS_NO_RESPONDERS:
      return "nats: no responders available for request";
    case NATS_INVALID_SUBJECT:
      return "nats: invalid subject";
    case NATS_NO_SERVER:
      return "nats: no servers available for connection";
    case NATS_CONNECTION_AUTH_FAILED:
    case NATS_NOT_PERMITTED:
      return "nats: authorization violation";
    case NATS_CONNECTION_CLOSED:
      return "nats: connection closed";
    case NATS_MAX_PAYLOAD:
      return "nats: maximum payload exceeded";
    default:
      break;
  }
  if (lastErrorMentions("authorization violation")) return "nats: authorization violation";
  if (lastErrorMentions("authentication expired")) return "nats: authentication expired";
  std::string text = natsStatus_GetText(status);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return "nats: " + text;
}

}  // namespace tavori::channel
