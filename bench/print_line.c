/* The floor for `tavori-cli --version`: a C program that prints one line and exits (bench/run
   links it with libnats, which it loads as every client of the library does). */

#include <stdio.h>

int main(void) {
  fputs("Version: 0.8.0\n", stdout);
  return 0;
}
