/*
 * Turns the NATS library's status codes and error texts into one line fit to show a user. For a
 * failed connect, connectErrorText first replaces a general status by the more telling one that
 * the texts point to, then natsErrorText joins the status's name with whatever the cleaned detail
 * adds to it. The overloads that take only a status read the library's last error, which is kept
 * per thread, so call them on the thread where the failure happened and before its next library
 * call.
 */
#include "channel/nats_errors.h"

#include <nats/nats.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace tavori::channel {

namespace {

struct StatusName {
  natsStatus status;
  const char* text;
};

// One readable name per status, in the order of the library's enumeration. The names that
// users of NATS clients already know are kept exactly.
constexpr StatusName kStatusNames[] = {
    {NATS_OK, "ok"},
    {NATS_ERR, "error"},
    {NATS_PROTOCOL_ERROR, "protocol error"},
    {NATS_IO_ERROR, "i/o error"},
    {NATS_LINE_TOO_LONG, "protocol line too long"},
    {NATS_CONNECTION_CLOSED, "connection closed"},
    {NATS_NO_SERVER, "no servers available for connection"},
    {NATS_STALE_CONNECTION, "stale connection"},
    {NATS_SECURE_CONNECTION_WANTED, "secure connection not available"},
    {NATS_SECURE_CONNECTION_REQUIRED, "secure connection required"},
    {NATS_CONNECTION_DISCONNECTED, "server is disconnected"},
    {NATS_CONNECTION_AUTH_FAILED, "authorization violation"},
    {NATS_NOT_PERMITTED, "permissions violation"},
    {NATS_NOT_FOUND, "not found"},
    {NATS_ADDRESS_MISSING, "server address missing"},
    {NATS_INVALID_SUBJECT, "invalid subject"},
    {NATS_INVALID_ARG, "invalid argument"},
    {NATS_INVALID_SUBSCRIPTION, "invalid subscription"},
    {NATS_INVALID_TIMEOUT, "invalid timeout"},
    {NATS_ILLEGAL_STATE, "illegal state"},
    {NATS_SLOW_CONSUMER, "slow consumer, messages dropped"},
    {NATS_MAX_PAYLOAD, "maximum payload exceeded"},
    {NATS_MAX_DELIVERED_MSGS, "maximum messages delivered"},
    {NATS_INSUFFICIENT_BUFFER, "insufficient buffer"},
    {NATS_NO_MEMORY, "out of memory"},
    {NATS_SYS_ERROR, "system error"},
    {NATS_TIMEOUT, "timeout"},
    {NATS_FAILED_TO_INITIALIZE, "client library failed to initialize"},
    {NATS_NOT_INITIALIZED, "client library not initialized"},
    {NATS_SSL_ERROR, "tls error"},
    {NATS_NO_SERVER_SUPPORT, "not supported by the server"},
    {NATS_NOT_YET_CONNECTED, "not yet connected"},
    {NATS_DRAINING, "connection draining"},
    {NATS_INVALID_QUEUE_NAME, "invalid queue name"},
    {NATS_NO_RESPONDERS, "no responders available for request"},
    {NATS_MISMATCH, "consumer sequence mismatch"},
    {NATS_MISSED_HEARTBEAT, "missed heartbeats"},
};

// statusText uses the status as an index into the table, so a missing or swapped row would give
// wrong names to the statuses after it. This stops the build instead. Statuses added after the
// last row are not noticed here; statusText shows those by number.
constexpr bool namedInOrder() {
  for (size_t i = 0; i < std::size(kStatusNames); ++i) {
    if (kStatusNames[i].status != static_cast<natsStatus>(i)) return false;
  }
  return true;
}
static_assert(namedInOrder(), "one name per status, in the enumeration's order");

// natsErrorText matches this with its case, after readable has run. That works because readable
// leaves "SSL" in capitals and removes a source location in front of it.
constexpr std::string_view kHandshakeError = "SSL handshake error: ";
constexpr std::string_view kSecureNotAvailable = "Secure Connection not available";
// Counted in bytes, without the "..." that follows a cut: a text of 350 bytes is shown as 303.
constexpr size_t kDetailLimit = 300;

// The casts matter: std::tolower is undefined for a negative char, which a byte from 0x80 up can
// be.
bool sameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool contains(std::string_view text, std::string_view needle) {
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(), sameLetter) !=
         text.end();
}

// Both ends are passed, so texts of different length are unequal and neither is read past its end.
bool sameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameLetter);
}

// "Invalid" reads "invalid", but "SSL" stays "SSL".
void lowercaseWordStart(std::string& text, size_t at) {
  // A location at the very end of an error leaves a sentence start equal to the text's size, with
  // no letter to change.
  if (at >= text.size() || !std::isupper(static_cast<unsigned char>(text[at]))) return;
  if (at + 1 < text.size() && std::isupper(static_cast<unsigned char>(text[at + 1]))) return;
  text[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
}

// The length of a source location that starts `text` ("(conn.c:587): "), else 0.
size_t locationLength(std::string_view text) {
  if (!text.starts_with('(')) return 0;
  size_t close = text.find("): ");
  if (close == std::string_view::npos) return 0;
  // For "(conn.c:587): " the parenthesis closes at 11, the inner text is "conn.c:587", and 14
  // characters are skipped.
  std::string_view inner = text.substr(1, close - 1);
  // A space or a parenthesis inside means ordinary words in brackets, which stay in the text.
  bool isLocation = inner.find(".c:") != std::string_view::npos &&
                    inner.find_first_of(" ()") == std::string_view::npos;
  return isLocation ? close + 3 : 0;
}

// The library's last error made fit to show: its source locations left out, and, since it may
// quote what a server sent, only printable characters, not too many.
std::string readable(std::string_view lastError) {
  std::string text;
  std::vector<size_t> sentenceStarts = {0};
  for (size_t i = 0; i < lastError.size();) {
    // Tried at every position, not only the first, since an error can carry a further location in
    // its middle. The start is noted as an offset in the output, where the skipped characters do
    // not count.
    if (size_t skip = locationLength(lastError.substr(i))) {
      i += skip;
      sentenceStarts.push_back(text.size());
      continue;
    }
    auto c = static_cast<unsigned char>(lastError[i++]);
    // Line breaks and escape characters become '?' too, so the result stays on one line. A
    // character of several UTF-8 bytes gives one '?' for each byte.
    text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  // Done after the copying, because the choice depends on the letter that follows, which is not
  // yet in the text when a start is noted.
  for (size_t at : sentenceStarts) lowercaseWordStart(text, at);
  if (text.size() > kDetailLimit) text = text.substr(0, kDetailLimit) + "...";
  return text;
}

// "20:unable to get local issuer certificate:depth=0:cert=/CN=server:issuer=/CN=CA", as the
// library reports a certificate that failed verification, or an OpenSSL reason.
std::string handshakeDetail(std::string_view detail) {
  int code = 0;
  auto [codeEnd, error] = std::from_chars(detail.data(), detail.data() + detail.size(), code);
  // The end is compared before codeEnd is read, as the view need not have a character there. A
  // text with no leading number and colon is taken for an OpenSSL reason and shown whole.
  if (error != std::errc() || codeEnd == detail.data() + detail.size() || *codeEnd != ':') {
    return "handshake failed: " + std::string(detail);
  }
  std::string_view rest = detail.substr(static_cast<size_t>(codeEnd - detail.data()) + 1);
  std::string_view reason = rest.substr(0, rest.find(':'));
  std::string text = "certificate verify failed: " + std::string(reason);
  // The ten characters of ":expected=" are skipped and the name runs to the next colon, or to the
  // end: ":expected=server:depth=0" adds " (expected server)".
  size_t expected = rest.find(":expected=");
  if (expected != std::string_view::npos) {
    std::string_view name = rest.substr(expected + 10);
    text += " (expected " + std::string(name.substr(0, name.find(':'))) + ")";
  }
  // A certificate whose authority is not trusted here.
  constexpr int kUntrusted[] = {
      X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
      X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
      X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE};
  // The example above has code 20, an issuer not found locally, so it gets the hint. An expired
  // certificate does not, since trusting another authority would not help.
  if (std::find(std::begin(kUntrusted), std::end(kUntrusted), code) != std::end(kUntrusted)) {
    text += " (SSL_CERT_FILE or SSL_CERT_DIR can name a certificate authority to trust)";
  }
  return text;
}

std::string lastErrorText() {
  // The null argument means the status is not wanted. A null result becomes an empty string, since
  // a std::string cannot be built from null.
  const char* last = nats_GetLastError(nullptr);
  return last != nullptr ? last : "";
}

}  // namespace

std::string lastErrorShown() { return readable(lastErrorText()); }

std::string statusText(int code) {
  auto status = static_cast<natsStatus>(code);
  auto index = static_cast<size_t>(status);
  if (index < std::size(kStatusNames)) return kStatusNames[index].text;
  return "unknown error (status " + std::to_string(static_cast<int>(status)) + ")";
}

std::string natsErrorText(int code, std::string_view lastError) {
  auto status = static_cast<natsStatus>(code);
  std::string text = "nats: " + statusText(status);
  std::string detail = readable(lastError);
  switch (status) {
    case NATS_SSL_ERROR:
      // The cleaned detail is used, not the raw text, so the prefix is found even behind a source
      // location. Other TLS errors go on to the general ending below.
      if (detail.starts_with(kHandshakeError)) {
        return text + ": " +
               handshakeDetail(std::string_view(detail).substr(kHandshakeError.size()));
      }
      break;
    case NATS_SECURE_CONNECTION_WANTED:
      return text + ": the server does not offer TLS";
    // These names say little by themselves, so the detail is looked at for them.
    case NATS_ERR:
    case NATS_PROTOCOL_ERROR:
    case NATS_IO_ERROR:
    case NATS_SYS_ERROR:
    case NATS_ADDRESS_MISSING:
    case NATS_INVALID_ARG:
      // Servers refuse a connection with texts that NATS clients report as they are.
      if (contains(lastError, "authorization violation")) return "nats: authorization violation";
      if (contains(lastError, "authentication expired")) return "nats: authentication expired";
      break;
    default:
      return text;  // the name says it all
  }
  // The library's last error may be nothing but the status's own name.
  if (detail.empty() || sameText(detail, statusText(status)) ||
      sameText(detail, natsStatus_GetText(status))) {
    // Avoids saying the same thing twice: NATS_SYS_ERROR with the detail "System Error" gives just
    // "nats: system error".
    return text;
  }
  // NATS_ERR with "(conn.c:587): Bad reply" reads "nats: error: bad reply".
  return text + ": " + detail;
}

std::string natsErrorText(int status) { return natsErrorText(status, lastErrorText()); }

std::string connectErrorText(int code, std::string_view lastError,
                             std::string_view lastErrorStack) {
  auto status = static_cast<natsStatus>(code);
  // Only these two general results are replaced; a status that already names its cause is kept. If
  // both texts occur, the second test decides.
  if (status == NATS_TIMEOUT || status == NATS_NO_SERVER) {
    if (contains(lastError, kHandshakeError)) status = NATS_SSL_ERROR;
    if (contains(lastError, kSecureNotAvailable)) status = NATS_SECURE_CONNECTION_WANTED;
  }
  // The server's INFO greeting is the only JSON read while connecting.
  if (status == NATS_ERR && contains(lastErrorStack, "_processInfo")) {
    status = NATS_PROTOCOL_ERROR;
  }
  return natsErrorText(status, lastError);
}

std::string connectErrorText(int status) {
  std::array<char, 1024> stack{};
  // When the stack cannot be fetched, for instance because it does not fit, it counts as empty,
  // and a plain NATS_ERR stays as it is.
  if (nats_GetLastErrorStack(stack.data(), stack.size()) != NATS_OK) stack[0] = '\0';
  return connectErrorText(status, lastErrorText(), stack.data());
}

}  // namespace tavori::channel
