/* The floor of the protocol itself: a raw socket client, no NATS library, that does what one
 * tavori-cli request does on the wire (INFO; CONNECT with the user JWT and the signed nonce,
 * PING; PONG; SUB, PUB of the same request, MSG) and prints how long each step took.
 *
 *   protocol_floor            one request, prints the reply (a process to time with hyperfine)
 *   protocol_floor N          N requests, each on a new connection, then the median of each step
 *   protocol_floor --load-only  prints a line and ends: timed beside the one-request run, the
 *                             difference is what one request costs a fresh process, the server
 *                             woken from idle as it is between runs of a command
 *
 * HOME (for ~/.tavori/token_file) and NATS_URL (nats://127.0.0.1:PORT) as for minimal_client. */

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "floor_support.h"

static void die(const char* what) {
  fprintf(stderr, "protocol_floor: %s\n", what);
  exit(1);
}

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Reads until `buffer` holds a line ending in \r\n that begins with `prefix` (and, for MSG, the
   payload behind it); returns the time the last byte came. */
static double readUntil(int fd, char* buffer, size_t size, const char* prefix) {
  size_t used = 0;
  for (;;) {
    ssize_t n = read(fd, buffer + used, size - 1 - used);
    if (n <= 0) die("connection closed");
    used += (size_t)n;
    buffer[used] = '\0';
    if (strncmp(buffer, "-ERR", 4) == 0) die(buffer);
    char* line = strstr(buffer, prefix);
    if (line != NULL && strstr(line, "\r\n") != NULL) {
      if (strcmp(prefix, "MSG ") != 0) return nowMs();
      /* MSG <subject> <sid> [reply] <bytes>: the payload ends with the second \r\n. */
      if (strstr(strstr(line, "\r\n") + 2, "\r\n") != NULL) return nowMs();
    }
    if (used + 1 >= size) die("reply too long");
  }
}

struct Steps {
  double connect, info, pong, reply;
};

static void request(const struct sockaddr_in* server, const char* jwt,
                    const unsigned char secretKey[crypto_sign_SECRETKEYBYTES], struct Steps* steps,
                    int print) {
  static char buffer[1 << 16];
  double start = nowMs();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (fd < 0 || connect(fd, (const struct sockaddr*)server, sizeof *server) != 0) die("connect");
  double connected = nowMs();

  double infoAt = readUntil(fd, buffer, sizeof buffer, "INFO ");
  char nonce[128] = "";
  const char* at = strstr(buffer, "\"nonce\":\"");
  if (at == NULL) die("INFO without a nonce");
  at += 9;
  size_t length = strcspn(at, "\"");
  if (length >= sizeof nonce) die("nonce too long");
  memcpy(nonce, at, length);
  nonce[length] = '\0';

  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, NULL, (const unsigned char*)nonce, length, secretKey);
  char sig[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(sig, sizeof sig, signature, sizeof signature,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  static char out[1 << 14];
  int n = snprintf(out, sizeof out,
                   "CONNECT {\"verbose\":false,\"pedantic\":false,\"jwt\":\"%s\",\"sig\":\"%s\","
                   "\"tls_required\":false,\"name\":\"conversations-manager\",\"lang\":\"C\","
                   "\"version\":\"3.4.1\",\"protocol\":1,\"echo\":true,\"headers\":true,"
                   "\"no_responders\":true}\r\nPING\r\n",
                   jwt, sig);
  if (write(fd, out, (size_t)n) != n) die("write");
  double pongAt = readUntil(fd, buffer, sizeof buffer, "PONG");

  n = snprintf(out, sizeof out, "SUB _INBOX.floor.* 1\r\nPUB %s _INBOX.floor.1 %zu\r\n%s\r\n",
               kSubject, strlen(kRequest), kRequest);
  if (write(fd, out, (size_t)n) != n) die("write");
  double replyAt = readUntil(fd, buffer, sizeof buffer, "MSG ");
  close(fd);

  steps->connect = connected - start;
  steps->info = infoAt - connected;
  steps->pong = pongAt - infoAt;
  steps->reply = replyAt - pongAt;
  if (print) {
    const char* payload = strstr(strstr(buffer, "MSG "), "\r\n") + 2;
    fwrite(payload, 1, strcspn(payload, "\r"), stdout);
    fputc('\n', stdout);
  }
}

static int byValue(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* values, int count) {
  qsort(values, (size_t)count, sizeof *values, byValue);
  return values[count / 2];
}

int main(int argc, char** argv) {
  const char* home = getenv("HOME");
  const char* url = getenv("NATS_URL");
  if (home == NULL || url == NULL || strncmp(url, "nats://", 7) != 0) {
    die("HOME and NATS_URL (nats://HOST:PORT) must be set");
  }
  if (argc > 1 && strcmp(argv[1], "--load-only") == 0) {
    fputs("loaded\n", stdout);
    return 0;
  }
  int runs = argc > 1 ? atoi(argv[1]) : 0;

  static char jwt[1 << 13];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  readStoredCreds(home, jwt, sizeof jwt, secretKey);

  struct sockaddr_in server = {.sin_family = AF_INET};
  char host[256];
  snprintf(host, sizeof host, "%s", url + 7);
  char* colon = strrchr(host, ':');
  if (colon == NULL) die("NATS_URL without a port");
  *colon = '\0';
  server.sin_port = htons((unsigned short)atoi(colon + 1));
  if (inet_pton(AF_INET, host, &server.sin_addr) != 1) die("NATS_URL host is no IPv4 address");

  struct Steps steps;
  if (runs <= 0) {
    request(&server, jwt, secretKey, &steps, 1);
    return 0;
  }
  double* columns[4];
  for (int c = 0; c < 4; ++c) columns[c] = calloc((size_t)runs, sizeof(double));
  double* totals = calloc((size_t)runs, sizeof(double));
  for (int i = 0; i < runs; ++i) {
    request(&server, jwt, secretKey, &steps, 0);
    columns[0][i] = steps.connect;
    columns[1][i] = steps.info;
    columns[2][i] = steps.pong;
    columns[3][i] = steps.reply;
    totals[i] = steps.connect + steps.info + steps.pong + steps.reply;
  }
  printf(
      "protocol floor, median of %d connections (ms): TCP connect %.3f, INFO %.3f,"
      " CONNECT+PING to PONG %.3f, request to reply %.3f, total %.3f\n",
      runs, median(columns[0], runs), median(columns[1], runs), median(columns[2], runs),
      median(columns[3], runs), median(totals, runs));
  return 0;
}
