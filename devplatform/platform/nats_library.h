#pragma once

// The NATS client library's life in the process: opened before the first connection, closed
// after the last.

namespace tavori::devplatform::platform {

// Opens the library and orders its clean-up at exit before OpenSSL's (see nats_library.cpp).
void openNatsLibrary();

// Lets the library end what it still holds, waiting 2 s at most.
void closeNatsLibrary();

}  // namespace tavori::devplatform::platform
