/* The floor for one tavori-cli request: a bare libnats client that connects with the stored
 * creds file, sends the same envelope bytes on the same subject, prints the reply and returns.
 * bench/run measures tavori-cli's request against it. */

#include <nats/nats.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "connect_retrying.h"
#include "floor_support.h"

static void die(const char* what) {
  fprintf(stderr, "minimal_client: %s\n", what);
  exit(1);
}

int main(void) {
  const char* home = getenv("HOME");
  const char* url = getenv("NATS_URL");
  if (home == NULL || url == NULL) die("HOME and NATS_URL must be set");
  char credsPath[4096];
  snprintf(credsPath, sizeof credsPath, "%s/.tavori/token_file", home);

  natsOptions* opts = NULL;
  natsConnection* connection = NULL;
  natsMsg* reply = NULL;
  natsStatus status = natsOptions_Create(&opts);
  if (status == NATS_OK) status = natsOptions_SetURL(opts, url);
  if (status == NATS_OK) status = natsOptions_SetName(opts, "conversations-manager");
  if (status == NATS_OK) status = natsOptions_SetUserCredentialsFromFiles(opts, credsPath, NULL);
  if (status == NATS_OK) status = connectRetrying(&connection, opts);
  if (status == NATS_OK) {
    status = natsConnection_Request(&reply, connection, kSubject, kRequest, (int)strlen(kRequest),
                                    40000);
  }
  if (status != NATS_OK) die(natsStatus_GetText(status));
  fwrite(natsMsg_GetData(reply), 1, (size_t)natsMsg_GetDataLength(reply), stdout);
  fputc('\n', stdout);
  return 0;
}
