/* The floor of the NATS library's own start: a C program that opens the library as tavori-cli
 * does (OpenSSL's generator read from the kernel first, locks that never spin), prints one line
 * and ends without running exit handlers, as tavori-cli ends. Opening starts the library's
 * threads (timers, asynchronous callbacks, garbage collection) and its NUID generator; no
 * option of libnats 3.4 avoids them, so every request pays this much beyond print_line. */

#include <nats/nats.h>
#include <stdio.h>
#include <unistd.h>

#include "floor_support.h"

static void die(const char* what) {
  fprintf(stderr, "open_library: %s\n", what);
  exit(1);
}

int main(void) {
  useKernelRandom();
  if (nats_Open(0) != NATS_OK) die("nats_Open failed");
  fputs("Version: 0.8.0\n", stdout);
  fflush(stdout);
  _exit(0);
}
