/* What the C programs that measure floors share: the request they send, the stored creds file
 * read the way tavori-cli reads it, and OpenSSL's generator served by the kernel, as tavori-cli
 * serves it. Each program defines `die`, which prints its own name. */
#ifndef TAVORI_BENCH_FLOOR_SUPPORT_H
#define TAVORI_BENCH_FLOOR_SUPPORT_H

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>
#include <sodium.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>

static void die(const char* what);

/* What `tavori-cli secret list` sends, on the subject it sends it to, byte for byte. */
static const char kSubject[] = "tavori.temporal/starter";
static const char kRequest[] =
    "{\"workflow_id\":\"cli_request\",\"slack_user\":\"\",\"input\":{\"command\":\"secret\","
    "\"subcommand\":\"list\",\"flags\":null,\"version\":\"0.8.0\",\"version_hash\":\"n/a\","
    "\"auth_token\":\"\"}}";

/* The text between the line holding `begin` and the next line starting with "---". */
static inline void section(const char* creds, const char* begin, char* out, size_t size) {
  const char* start = strstr(creds, begin);
  if (start == NULL || (start = strchr(start, '\n')) == NULL) die("creds file without a section");
  while (*start == '\n' || *start == '\r' || *start == ' ') ++start;
  size_t length = strcspn(start, "\r\n");
  if (length >= size) die("creds section too long");
  memcpy(out, start, length);
  out[length] = '\0';
}

/* An NKey seed: base32 of two prefix bytes, the 32-byte Ed25519 seed and a CRC-16. */
static inline void decodeSeed(const char* text, unsigned char seed[32]) {
  unsigned char raw[64];
  size_t bytes = 0;
  unsigned buffer = 0, bits = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    const char* at = strchr(alphabet, *p);
    if (at == NULL || bytes >= sizeof raw) die("bad seed");
    buffer = (buffer << 5) | (unsigned)(at - alphabet);
    bits += 5;
    if (bits >= 8) {
      raw[bytes++] = (unsigned char)(buffer >> (bits - 8));
      bits -= 8;
    }
  }
  if (bytes < 36) die("short seed");
  memcpy(seed, raw + 2, 32);
}

/* The stored creds file (~/.tavori/token_file under `home`): its user JWT, and the secret key
 * derived from its NKey seed, as tavori-cli derives it. */
static inline void readStoredCreds(const char* home, char* jwt, size_t jwtSize,
                                   unsigned char secretKey[crypto_sign_SECRETKEYBYTES]) {
  char path[4096];
  snprintf(path, sizeof path, "%s/.tavori/token_file", home);
  FILE* file = fopen(path, "r");
  if (file == NULL) die("cannot open the creds file");
  static char creds[1 << 14];
  creds[fread(creds, 1, sizeof creds - 1, file)] = '\0';
  fclose(file);
  char seedText[128];
  section(creds, "BEGIN NATS USER JWT", jwt, jwtSize);
  section(creds, "BEGIN USER NKEY SEED", seedText, sizeof seedText);
  unsigned char seed[32], publicKey[crypto_sign_PUBLICKEYBYTES];
  decodeSeed(seedText, seed);
  if (sodium_init() < 0) die("sodium_init");
  crypto_sign_seed_keypair(publicKey, secretKey, seed);
}

static inline int kernelBytes(unsigned char* buffer, int size) {
  return getrandom(buffer, (size_t)size, 0) == size;
}
static inline int ignoreSeed(const void* buffer, int size) { return buffer != NULL || size >= 0; }
static inline int ignoreAdd(const void* buffer, int size, double entropy) {
  return buffer != NULL || size >= 0 || entropy >= 0;
}
static inline int ready(void) { return 1; }

/* Before the NATS library's first use of OpenSSL. */
static inline void useKernelRandom(void) {
  static const RAND_METHOD kKernelRandom = {ignoreSeed, kernelBytes, NULL,
                                            ignoreAdd,  kernelBytes, ready};
  RAND_set_rand_method(&kKernelRandom);
}

#endif
