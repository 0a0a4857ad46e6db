/* The floor of a request's time and memory: one request made through the NATS library as cheaply
 * as a C program can make it, the way tavori-cli makes it (OpenSSL's generator read from the
 * kernel, locks that never spin, each publish written at once, the nonce signed with libsodium,
 * a synchronous subscription under a new inbox), prints the reply and ends without closing the
 * connection or running exit handlers. Its wall time and peak memory less print_line's are what
 * the library, the C library and the signature cost one request; tavori-cli adds its own work to
 * that. The one difference in the other direction: the library reads the socket on a thread of
 * its own here, where tavori-cli reads it on the thread that waits for the reply.
 *
 * HOME (for ~/.tavori/token_file) and NATS_URL as for minimal_client. */
#include <nats/nats.h>
#include <sodium.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "connect_retrying.h"
#include "floor_support.h"

static void die(const char* what) {
  fprintf(stderr, "library_request: %s\n", what);
  exit(1);
}

static char jwt[1 << 13];
static unsigned char secretKey[crypto_sign_SECRETKEYBYTES];

static natsStatus userJwt(char** userJWT, char** customErrTxt, void* closure) {
  (void)customErrTxt, (void)closure;
  *userJWT = strdup(jwt);
  return *userJWT ? NATS_OK : NATS_NO_MEMORY;
}

static natsStatus signNonce(char** customErrTxt, unsigned char** signature, int* signatureLength,
                            const char* nonce, void* closure) {
  (void)customErrTxt, (void)closure;
  *signature = malloc(crypto_sign_BYTES);
  if (*signature == NULL) return NATS_NO_MEMORY;
  crypto_sign_detached(*signature, NULL, (const unsigned char*)nonce, strlen(nonce), secretKey);
  *signatureLength = crypto_sign_BYTES;
  return NATS_OK;
}

int main(void) {
  const char* home = getenv("HOME");
  const char* url = getenv("NATS_URL");
  if (home == NULL || url == NULL) die("HOME and NATS_URL must be set");
  readStoredCreds(home, jwt, sizeof jwt, secretKey);

  useKernelRandom();
  natsOptions* opts = NULL;
  natsConnection* connection = NULL;
  natsSubscription* subscription = NULL;
  natsMsg* reply = NULL;
  natsInbox* inbox = NULL;
  char subject[128], replyTo[128];
  natsStatus status = nats_Open(0);
  if (status == NATS_OK) status = natsOptions_Create(&opts);
  if (status == NATS_OK) status = natsOptions_SetURL(opts, url);
  if (status == NATS_OK) status = natsOptions_SetName(opts, "conversations-manager");
  if (status == NATS_OK) status = natsOptions_SetSendAsap(opts, true);
  if (status == NATS_OK) {
    status = natsOptions_SetUserCredentialsCallbacks(opts, userJwt, NULL, signNonce, NULL);
  }
  if (status == NATS_OK) status = connectRetrying(&connection, opts);
  if (status == NATS_OK) status = natsInbox_Create(&inbox);
  if (status == NATS_OK) {
    snprintf(subject, sizeof subject, "%s.*", inbox);
    snprintf(replyTo, sizeof replyTo, "%s.0", inbox);
    status = natsConnection_SubscribeSync(&subscription, connection, subject);
  }
  if (status == NATS_OK) {
    status = natsConnection_PublishRequest(connection, kSubject, replyTo, kRequest,
                                           (int)strlen(kRequest));
  }
  if (status == NATS_OK) status = natsSubscription_NextMsg(&reply, subscription, 40000);
  if (status != NATS_OK) die(natsStatus_GetText(status));
  fwrite(natsMsg_GetData(reply), 1, (size_t)natsMsg_GetDataLength(reply), stdout);
  fputc('\n', stdout);
  fflush(stdout);
  _exit(0);
}
