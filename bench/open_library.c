/* The floor of the NATS library's own start: a C program that opens the library as tavori-cli
 * does (OpenSSL's generator read from the kernel first, locks that never spin), prints one line
 * and ends without running exit handlers, as tavori-cli ends. Opening starts the library's
 * threads (timers, asynchronous callbacks, garbage collection) and its NUID generator; no
 * option of libnats 3.4 avoids them, so every request pays this much beyond print_line. */

#define OPENSSL_SUPPRESS_DEPRECATED
#include <nats/nats.h>
#include <openssl/rand.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

static int kernelBytes(unsigned char* buffer, int size) {
  return getrandom(buffer, (size_t)size, 0) == size;
}
static int ignoreSeed(const void* buffer, int size) { return buffer != NULL || size >= 0; }
static int ignoreAdd(const void* buffer, int size, double entropy) {
  return buffer != NULL || size >= 0 || entropy >= 0;
}
static int ready(void) { return 1; }

static const RAND_METHOD kKernelRandom = {ignoreSeed, kernelBytes, NULL,
                                          ignoreAdd,  kernelBytes, ready};

int main(void) {
  RAND_set_rand_method(&kKernelRandom);
  if (nats_Open(0) != NATS_OK) {
    fputs("open_library: nats_Open failed\n", stderr);
    return 1;
  }
  fputs("Version: 0.8.0\n", stdout);
  fflush(stdout);
  _exit(0);
}
