#include "nats_library.h"

#include <nats/nats.h>
#include <openssl/ssl.h>

#include <cstdlib>

namespace tavori::devplatform::platform {

// Once it has spoken TLS, the NATS client library frees OpenSSL's list of compression methods
// at exit; OpenSSL's own clean-up, set up earlier (the sign-in page's HTTP library starts
// OpenSSL as it loads), runs after that and frees the list again, which crashes. This frees
// the list first and leaves OpenSSL none: registered after the client library's exit handler,
// it runs before it.
void openNatsLibrary() {
  nats_Open(-1);
  std::atexit([] {
    sk_SSL_COMP_pop_free(SSL_COMP_set0_compression_methods(nullptr),
                         [](SSL_COMP* method) { OPENSSL_free(method); });
  });
}

void closeNatsLibrary() { nats_CloseAndWait(2000); }

}  // namespace tavori::devplatform::platform
