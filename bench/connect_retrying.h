/* Connecting through the NATS library as tavori-cli connects, for the bench's C clients. */
#ifndef TAVORI_BENCH_CONNECT_RETRYING_H
#define TAVORI_BENCH_CONNECT_RETRYING_H

#include <nats/nats.h>

/* libnats 3.4.1 drops a signature whose first byte is zero, so about one connect in 256 is
 * refused; tavori-cli tries again too, and a fresh connection brings a fresh nonce. */
static inline natsStatus connectRetrying(natsConnection** connection, natsOptions* options) {
  natsStatus status = NATS_OK;
  for (int attempt = 0; attempt < 16; ++attempt) {
    status = natsConnection_Connect(connection, options);
    if (status != NATS_CONNECTION_AUTH_FAILED) break;
  }
  if (status == NATS_OK && *connection == NULL) status = NATS_CONNECTION_AUTH_FAILED;
  return status;
}

#endif
