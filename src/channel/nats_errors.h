#pragma once

#include <string>
#include <string_view>

namespace tavori::channel {

// Statuses are the client library's (natsStatus), passed as numbers so that this header needs
// none of the library.

// Every status of the client library by its readable name alone ("timeout", "tls error", ...);
// a value the library may add later reads "unknown error (status N)".
std::string statusText(int status);

// A failure of the client library as users of NATS clients know it: "nats: timeout",
// "nats: no responders available for request", ... For failures where the library knows more
// (the thread's last error: a certificate that failed verification, a reset connection), that
// is added: "nats: tls error: certificate verify failed: certificate has expired".
std::string natsErrorText(int status);
// The same with the library's last error given (nats_GetLastError's text).
std::string natsErrorText(int status, std::string_view lastError);

// The library's last error on this thread made fit to show: without its source locations
// ("(conn.c:587): "), printable, not too long; empty when there is none.
std::string lastErrorShown();

// A failed connect. The library reports the failure of the last server of a list under a
// vaguer status ("timeout" for a refused certificate), and a malformed greeting as a bare
// "error"; the last error and its stack (nats_GetLastErrorStack) tell what happened.
std::string connectErrorText(int status);
std::string connectErrorText(int status, std::string_view lastError,
                             std::string_view lastErrorStack);

}  // namespace tavori::channel
