/*
 * Pins the wording that statusText, natsErrorText, lastErrorShown and connectErrorText give for
 * failures of the NATS client library. One test walks the library's statuses, and tables of
 * status, raw last error and expected text cover the details. Another provokes a real library
 * error and reads it back. For connects the error stack is a further input, and the raw text can
 * outweigh the status. No server is needed.
 */
#include <gtest/gtest.h>
#include <nats/nats.h>

#include <set>
#include <string>

#include "channel/nats_errors.h"

using namespace tavori::channel;

namespace {

// Readable means non-empty, starting with a lowercase letter and made of printable ASCII, 0x20 to
// 0x7e. The cast is needed because std::islower is undefined for negative values other than EOF.
// Where char is signed, bytes from 0x80 up are negative and fail the lower bound below.
bool isReadable(const std::string& text) {
  if (text.empty() || !std::islower(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// Every status the library has, by its own numbering (the enumeration is contiguous).
TEST(NatsErrorsTest, EveryStatusHasItsOwnReadableName) {
  std::set<std::string> names;
  // The last enumerator bounds the walk, so a status numbered after NATS_MISSED_HEARTBEAT would
  // not be visited until this bound is moved.
  for (int value = NATS_OK; value <= NATS_MISSED_HEARTBEAT; ++value) {
    auto status = static_cast<natsStatus>(value);
    std::string name = statusText(status);
    EXPECT_TRUE(isReadable(name)) << value << ": " << name;
    EXPECT_FALSE(name.starts_with("unknown")) << value << " has no name of its own";
    // insert reports false for a name already in the set, which catches two statuses with the same
    // text.
    EXPECT_TRUE(names.insert(name).second) << value << " shares its name: " << name;
    // With no last error the text must still start with the status name; checking the start alone
    // leaves room for words after it.
    std::string text = natsErrorText(status, "");
    EXPECT_TRUE(text.starts_with("nats: " + name)) << value << ": " << text;
  }
  // A number outside the enumeration must still give a text, and that text carries the number.
  EXPECT_EQ(statusText(static_cast<natsStatus>(1000)), "unknown error (status 1000)");
}

// The texts that users of NATS clients know stay exactly as they are, whatever the library
// adds in its last error.
TEST(NatsErrorsTest, WellKnownTextsStayExact) {
  // The raw texts differ from the results on purpose: the sizes in "10 vs 5" are dropped, and "No
  // server available" becomes "no servers available".
  struct Case {
    natsStatus status;
    const char* lastError;
    std::string text;
  } cases[] = {
      {NATS_TIMEOUT, "(conn.c:1): Timeout", "nats: timeout"},
      {NATS_NO_SERVER, "(conn.c:2088): No server available for connection",
       "nats: no servers available for connection"},
      {NATS_CONNECTION_AUTH_FAILED, "(conn.c:1): Authorization Violation",
       "nats: authorization violation"},
      {NATS_NO_RESPONDERS, "", "nats: no responders available for request"},
      {NATS_INVALID_SUBJECT, "(pub.c:1): Invalid Subject", "nats: invalid subject"},
      {NATS_CONNECTION_CLOSED, "", "nats: connection closed"},
      {NATS_MAX_PAYLOAD, "(pub.c:1): Maximum Payload Exceeded: 10 vs 5",
       "nats: maximum payload exceeded"},
  };
  for (const Case& c : cases) EXPECT_EQ(natsErrorText(c.status, c.lastError), c.text) << c.text;
}

TEST(NatsErrorsTest, WhatTheLibraryKnowsMoreIsAdded) {
  // Certificate failures lose their leading number and their depth, cert and issuer fields, but a
  // hostname mismatch keeps the expected name: "62:hostname
  // mismatch:expected=localhost:cert=/CN=x" ends in "hostname mismatch (expected localhost)". Raw
  // text that just repeats the status, such as "IO Error", adds nothing. A plain NATS_ERR takes
  // the wording of a known failure when its text names one, as with 'Authorization Violation'. The
  // 1000-character text is cut to 300 characters plus "...".
  struct Case {
    natsStatus status;
    std::string lastError;
    std::string text;
  } cases[] = {
      {NATS_SSL_ERROR,
       "(conn.c:733): SSL handshake error: 20:unable to get local issuer "
       "certificate:depth=0:cert=/CN=server:issuer=/CN=Test CA",
       "nats: tls error: certificate verify failed: unable to get local issuer certificate "
       "(SSL_CERT_FILE or SSL_CERT_DIR can name a certificate authority to trust)"},
      {NATS_SSL_ERROR,
       "(conn.c:733): SSL handshake error: 62:hostname mismatch:expected=localhost:cert=/CN=x",
       "nats: tls error: certificate verify failed: hostname mismatch (expected localhost)"},
      {NATS_SSL_ERROR,
       "(conn.c:733): SSL handshake error: 10:certificate has expired:depth=0:cert=/CN=x",
       "nats: tls error: certificate verify failed: certificate has expired"},
      {NATS_SSL_ERROR, "(conn.c:733): SSL handshake error: unexpected eof while reading",
       "nats: tls error: handshake failed: unexpected eof while reading"},
      {NATS_SSL_ERROR, "", "nats: tls error"},
      {NATS_SECURE_CONNECTION_WANTED, "(conn.c:773): Secure Connection not available",
       "nats: secure connection not available: the server does not offer TLS"},
      {NATS_IO_ERROR, "(comsock.c:12): Connection reset by peer",
       "nats: i/o error: connection reset by peer"},
      {NATS_IO_ERROR, "(conn.c:1): IO Error", "nats: i/o error"},
      {NATS_PROTOCOL_ERROR,
       "(conn.c:587): Invalid protocol: (util.c:1157): Asked for field 'nonce' as type 1, but "
       "got type 3 when parsing",
       "nats: protocol error: invalid protocol: asked for field 'nonce' as type 1, but got type 3 "
       "when parsing"},
      {NATS_ERR, "(conn.c:9): 'Authorization Violation'", "nats: authorization violation"},
      {NATS_ERR, "User Authentication Expired", "nats: authentication expired"},
      {NATS_ERR, "", "nats: error"},
      {NATS_ERR, "(conn.c:9): 'Internal Error'", "nats: error: 'Internal Error'"},
      // A server's words are shown, but never as control characters, and never endlessly.
      {NATS_ERR, "(conn.c:9): odd \x1b[2J\r\nthing \xff", "nats: error: odd ?[2J??thing ?"},
      {NATS_ERR, std::string(1000, 'x'), "nats: error: " + std::string(300, 'x') + "..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(natsErrorText(c.status, c.lastError), c.text) << c.lastError;
  }
}

// The library's own last error (here from an option refused for its value) is shown without the
// source place the library puts before it.
TEST(NatsErrorsTest, TheLastErrorIsShownWithoutItsSourcePlace) {
  natsOptions* options = nullptr;
  ASSERT_EQ(natsOptions_Create(&options), NATS_OK);
  // Refusing the negative timeout is what sets the library's last error; it belongs to the thread,
  // not to `options`, so it can be read after the options are destroyed.
  ASSERT_NE(natsOptions_SetTimeout(options, -1), NATS_OK);
  natsOptions_Destroy(options);
  std::string raw = nats_GetLastError(nullptr);
  // Without a source place in the raw text, the check below would prove nothing about its removal.
  ASSERT_TRUE(raw.starts_with("(")) << raw;
  // Just the first letter is lowered, so "Argument" keeps its capital.
  EXPECT_EQ(lastErrorShown(), "invalid Argument");
}

// A failed connect to a list of servers reports the last one's failure under a vaguer status.
TEST(NatsErrorsTest, ConnectFailuresSayWhatHappened) {
  // Function names, one to a line with the innermost first, as the stack of a connect that failed
  // while parsing the server's INFO.
  const std::string parseStack =
      "_jsonParse\nnats_JSONParse\n_processInfo\n_processExpectedInfo\n_processConnInit\n"
      "_connect\nnatsConnection_Connect\n";
  // The same status can end in different texts: NATS_TIMEOUT becomes a TLS error when the last
  // error tells of a failed handshake, and stays a timeout when there is none. NATS_ERR becomes a
  // protocol error with the parsing stack, but stays a plain error for the callback's refusal.
  struct Case {
    natsStatus status;
    std::string lastError;
    std::string stack;
    std::string text;
  } cases[] = {
      {NATS_TIMEOUT,
       "(conn.c:733): SSL handshake error: 62:hostname mismatch:expected=localhost:cert=/CN=x",
       "_makeTLSConn\n",
       "nats: tls error: certificate verify failed: hostname mismatch (expected localhost)"},
      {NATS_TIMEOUT, "(conn.c:773): Secure Connection not available", "_checkForSecure\n",
       "nats: secure connection not available: the server does not offer TLS"},
      {NATS_ERR, "(util.c:1027): missing quote: 'bad'", parseStack,
       "nats: protocol error: missing quote: 'bad'"},
      {NATS_ERR, "(conn.c:979): refused by the callback", "_connectProto\n",
       "nats: error: refused by the callback"},
      {NATS_NO_SERVER, "(conn.c:2088): No server available for connection", "_connect\n",
       "nats: no servers available for connection"},
      {NATS_TIMEOUT, "", "", "nats: timeout"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(connectErrorText(c.status, c.lastError, c.stack), c.text) << c.lastError;
  }
  // Outside a connect, a request's timeout is a timeout.
  EXPECT_EQ(natsErrorText(NATS_TIMEOUT, cases[0].lastError), "nats: timeout");
}

}  // namespace
