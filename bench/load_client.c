/* Load on the local platform: CLIENTS threads, each with a NATS connection of its own, send
 * requests one after another on tavori.temporal/starter, in the mix MIX:
 *
 *   churn: secret create NAME, secret list, secret delete NAME, secret create NAME', ...
 *          (every name unique, so the organization's catalog stays the size it was seeded with,
 *          plus at most one secret per client)
 *   list:  secret list, again and again (nothing changes)
 *
 * A reply counts as a success when it holds "success":true.
 * After WARMUP requests each, untimed, all clients start together and send REQUESTS each; then
 * the figures of the timed part are printed: requests per second, latency percentiles,
 * failures, and the CPU time the processes named on the command line took meanwhile.
 *
 *   load_client URL CREDS CLIENTS REQUESTS WARMUP TAG MIX [NAME=PID ...]
 *
 * The request's token comes from the environment (LOAD_TOKEN), never from the command line.
 * Exits 0 once it ran, whatever the failures; 1 on a usage or set-up error. */

#define _GNU_SOURCE
#include <nats/nats.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "connect_retrying.h"

enum { kMaxWatched = 8, kMaxErrorsShown = 3 };
static const int64_t kRequestTimeoutMs = 10000;
static const char kSubject[] = "tavori.temporal/starter";

static const char* url;
static const char* credsPath;
static const char* token;
static const char* tag;
static int clients, requests, warmup;
static int listOnly; /* the mix "list" */
static pthread_barrier_t connected, go;
static double* latencies; /* ms, clients * requests, one slice per client */

static pthread_mutex_t errorLock = PTHREAD_MUTEX_INITIALIZER;
static int failures, errorsShown;

static double now(void) {
  struct timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return (double)time.tv_sec + (double)time.tv_nsec / 1e9;
}

static void fail(const char* what) {
  pthread_mutex_lock(&errorLock);
  ++failures;
  if (errorsShown < kMaxErrorsShown) {
    ++errorsShown;
    fprintf(stderr, "load_client: failure: %s\n", what);
  }
  pthread_mutex_unlock(&errorLock);
}

/* The envelope tavori-cli sends for request `index` of a client's sequence. */
static int payload(char* out, size_t size, int client, const char* phase, int index) {
  static const char* const kinds[] = {"create", "list", "delete"};
  if (listOnly) index = 1;
  const char* kind = kinds[index % 3];
  char flags[256];
  /* A create and the delete after it name the same secret. */
  int item = index / 3;
  if (index % 3 == 1) {
    snprintf(flags, sizeof flags, "{}");
  } else {
    snprintf(flags, sizeof flags, "{\"secret-name\":\"%s-%s-c%d-%d\"%s}", tag, phase, client, item,
             index % 3 == 0 ? ",\"secret-value\":\"v\"" : "");
  }
  return snprintf(out, size,
                  "{\"workflow_id\":\"cli_request\",\"slack_user\":\"\",\"input\":{\"command\":"
                  "\"secret\",\"subcommand\":\"%s\",\"flags\":%s,\"version\":\"bench\","
                  "\"version_hash\":\"bench\",\"auth_token\":\"%s\"}}",
                  kind, flags, token);
}

/* One request; its latency in ms, or a negative number on a failure. */
static double ask(natsConnection* connection, int client, const char* phase, int index) {
  char body[4096];
  int length = payload(body, sizeof body, client, phase, index);
  if (length < 0 || (size_t)length >= sizeof body) {
    fail("the request does not fit its buffer");
    return -1;
  }
  natsMsg* reply = NULL;
  double start = now();
  natsStatus status =
      natsConnection_Request(&reply, connection, kSubject, body, length, kRequestTimeoutMs);
  double elapsed = (now() - start) * 1000;
  if (status != NATS_OK) {
    fail(natsStatus_GetText(status));
    return -1;
  }
  const char* data = natsMsg_GetData(reply);
  int size = natsMsg_GetDataLength(reply);
  int ok = memmem(data, (size_t)size, "\"success\":true", 14) != NULL;
  if (!ok) {
    char shown[512];
    snprintf(shown, sizeof shown, "%.*s", size, data);
    fail(shown);
  }
  natsMsg_Destroy(reply);
  return ok ? elapsed : -1;
}

static natsConnection* connectClient(void) {
  natsOptions* options = NULL;
  natsConnection* connection = NULL;
  natsStatus status = natsOptions_Create(&options);
  if (status == NATS_OK) status = natsOptions_SetURL(options, url);
  if (status == NATS_OK) status = natsOptions_SetName(options, "tavori-bench-load");
  if (status == NATS_OK) status = natsOptions_SetUserCredentialsFromFiles(options, credsPath, NULL);
  /* Each request leaves at once, as tavori-cli's do, instead of waiting for the flusher. */
  if (status == NATS_OK) status = natsOptions_SetSendAsap(options, true);
  if (status == NATS_OK) status = connectRetrying(&connection, options);
  natsOptions_Destroy(options);
  if (status != NATS_OK) {
    fprintf(stderr, "load_client: connecting to %s: %s\n", url, natsStatus_GetText(status));
    return NULL;
  }
  return connection;
}

static void* runClient(void* argument) {
  int client = (int)(intptr_t)argument;
  double* mine = latencies + (size_t)client * (size_t)requests;
  natsConnection* connection = connectClient();
  for (int i = 0; connection != NULL && i < warmup; ++i) ask(connection, client, "warm", i);
  pthread_barrier_wait(&connected);
  pthread_barrier_wait(&go);
  for (int i = 0; i < requests; ++i) {
    if (connection == NULL) {
      fail("no connection");
      mine[i] = -1;
    } else {
      mine[i] = ask(connection, client, "run", i);
    }
  }
  natsConnection_Destroy(connection);
  return NULL;
}

/* A process's user and system CPU time in seconds (from /proc/PID/stat), or -1. */
static double cpuSeconds(long pid) {
  char path[64], text[1024];
  snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FILE* file = fopen(path, "r");
  if (file == NULL) return -1;
  size_t size = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[size] = '\0';
  /* The fields after the command name, which may hold spaces: state is field 3, utime 14. */
  const char* rest = strrchr(text, ')');
  unsigned long user = 0, system = 0;
  if (rest == NULL || sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                             &system) != 2) {
    return -1;
  }
  return (double)(user + system) / (double)sysconf(_SC_CLK_TCK);
}

static double ownCpuSeconds(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
         (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
}

static int byValue(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The nearest-rank percentile of `count` sorted values. */
static double percentile(const double* sorted, int count, double p) {
  int rank = (int)(p / 100.0 * count + 0.999999);
  if (rank < 1) rank = 1;
  return sorted[rank - 1];
}

int main(int argc, char** argv) {
  if (argc < 8) {
    fputs("usage: load_client URL CREDS CLIENTS REQUESTS WARMUP TAG MIX [NAME=PID ...]\n", stderr);
    return 1;
  }
  url = argv[1];
  credsPath = argv[2];
  clients = atoi(argv[3]);
  requests = atoi(argv[4]);
  warmup = atoi(argv[5]);
  tag = argv[6];
  token = getenv("LOAD_TOKEN");
  listOnly = strcmp(argv[7], "list") == 0;
  int watched = argc - 8;
  if (clients < 1 || requests < 1 || warmup < 0 || token == NULL || watched > kMaxWatched ||
      (!listOnly && strcmp(argv[7], "churn") != 0)) {
    fputs(
        "load_client: CLIENTS and REQUESTS at least 1, WARMUP at least 0, MIX churn or list,"
        " LOAD_TOKEN set, at most 8 processes watched\n",
        stderr);
    return 1;
  }
  const char* names[kMaxWatched];
  long pids[kMaxWatched];
  double cpuBefore[kMaxWatched];
  for (int i = 0; i < watched; ++i) {
    char* equals = strchr(argv[8 + i], '=');
    if (equals == NULL) {
      fprintf(stderr, "load_client: %s is not NAME=PID\n", argv[8 + i]);
      return 1;
    }
    *equals = '\0';
    names[i] = argv[8 + i];
    pids[i] = atol(equals + 1);
  }

  /* Locks sleep at once: spinning would take the CPU the processes measured need. */
  if (nats_Open(0) != NATS_OK) {
    fputs("load_client: the NATS library did not open\n", stderr);
    return 1;
  }
  latencies = calloc((size_t)clients * (size_t)requests, sizeof *latencies);
  pthread_t* threads = calloc((size_t)clients, sizeof *threads);
  if (latencies == NULL || threads == NULL) return 1;
  pthread_barrier_init(&connected, NULL, (unsigned)clients + 1);
  pthread_barrier_init(&go, NULL, (unsigned)clients + 1);
  for (int i = 0; i < clients; ++i) {
    if (pthread_create(&threads[i], NULL, runClient, (void*)(intptr_t)i) != 0) {
      fputs("load_client: cannot start a thread\n", stderr);
      return 1;
    }
  }

  /* Connected and warmed up: from here on it counts. */
  pthread_barrier_wait(&connected);
  pthread_mutex_lock(&errorLock);
  int warmupFailures = failures;
  failures = 0;
  pthread_mutex_unlock(&errorLock);
  for (int i = 0; i < watched; ++i) cpuBefore[i] = cpuSeconds(pids[i]);
  double ownBefore = ownCpuSeconds();
  double start = now();
  pthread_barrier_wait(&go);
  for (int i = 0; i < clients; ++i) pthread_join(threads[i], NULL);
  double seconds = now() - start;
  double ownCpu = ownCpuSeconds() - ownBefore;

  int total = clients * requests;
  /* The median of each quarter of the clients' sequences: a store that slows as it fills shows
   * it here. */
  double quarters[4] = {0};
  double* part = calloc((size_t)total, sizeof *part);
  if (part == NULL) return 1;
  for (int q = 0; q < 4; ++q) {
    int count = 0;
    for (int client = 0; client < clients; ++client) {
      for (int i = q * requests / 4; i < (q + 1) * requests / 4; ++i) {
        double latency = latencies[(size_t)client * (size_t)requests + (size_t)i];
        if (latency >= 0) part[count++] = latency;
      }
    }
    qsort(part, (size_t)count, sizeof *part, byValue);
    quarters[q] = count > 0 ? percentile(part, count, 50) : -1;
  }
  free(part);
  int answered = 0;
  for (int i = 0; i < total; ++i) {
    if (latencies[i] >= 0) latencies[answered++] = latencies[i];
  }
  qsort(latencies, (size_t)answered, sizeof *latencies, byValue);
  printf(
      "requests %d (%d clients x %d), failures %d (warm-up failures %d), %.2f s,"
      " %.1f requests/s\n",
      total, clients, requests, failures, warmupFailures, seconds, total / seconds);
  if (answered > 0) {
    printf("latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n",
           percentile(latencies, answered, 50), percentile(latencies, answered, 90),
           percentile(latencies, answered, 99), latencies[answered - 1]);
    printf("latency ms, p50 of each quarter of the sequence: %.2f, %.2f, %.2f, %.2f\n", quarters[0],
           quarters[1], quarters[2], quarters[3]);
  }
  printf("CPU while timed (%% of one CPU; ms per request):");
  for (int i = 0; i < watched; ++i) {
    double used = cpuSeconds(pids[i]) - cpuBefore[i];
    if (cpuBefore[i] < 0 || used < 0) {
      printf(" %s[%ld] gone;", names[i], pids[i]);
    } else {
      printf(" %s[%ld] %.0f%% %.3f;", names[i], pids[i], 100 * used / seconds, 1000 * used / total);
    }
  }
  printf(" load_client %.0f%% %.3f\n", 100 * ownCpu / seconds, 1000 * ownCpu / total);

  free(threads);
  free(latencies);
  nats_Close();
  return 0;
}
