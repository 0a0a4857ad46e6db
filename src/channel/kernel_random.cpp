// RAND_METHOD is OpenSSL's way for a process to supply the generator behind RAND_bytes; it is
// marked deprecated since 3.0 in favour of providers, but stays supported there.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "channel/kernel_random.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace tavori::channel {

namespace {

std::atomic<void (*)()> nextDraw{nullptr};

int kernelBytes(unsigned char* buffer, int size) {
  if (void (*firstUse)() = nextDraw.exchange(nullptr); firstUse != nullptr) firstUse();
  for (int done = 0; done < size;) {
    ssize_t got = getrandom(buffer + done, static_cast<size_t>(size - done), 0);
    if (got < 0 && errno != EINTR) return 0;
    if (got > 0) done += static_cast<int>(got);
  }
  return 1;
}

// The kernel's pool mixes in its own entropy: what callers add is not needed.
int ignoreSeed(const void*, int) { return 1; }
int ignoreAdd(const void*, int, double) { return 1; }
int ready() { return 1; }

const RAND_METHOD kKernelRandom = {
    .seed = ignoreSeed,
    .bytes = kernelBytes,
    .cleanup = nullptr,
    .add = ignoreAdd,
    .pseudorand = kernelBytes,
    .status = ready,
};

}  // namespace

void useKernelRandomForOpenSsl() {
  static std::once_flag once;
  std::call_once(once, [] { RAND_set_rand_method(&kKernelRandom); });
}

void onNextOpenSslDraw(void (*firstUse)()) { nextDraw = firstUse; }

}  // namespace tavori::channel
