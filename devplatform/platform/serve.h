#pragma once

// The request loop both modes share: listen on every organization's request subject, say
// "ready", then hand each request to the mode until a stop is asked for.

#include <chrono>
#include <functional>

#include "channel/connect.h"
#include "error.h"

// The client library's message, declared as the library declares it (as channel/connect.h
// does the connection), so that this header needs none of the library.
typedef struct __natsMsg natsMsg;  // NOLINT(modernize-use-using)

namespace tavori::devplatform::platform {

// Called for each request in arrival order (by one worker); an error ends the loop with it.
using RequestHandler = std::function<Result<void>(natsMsg* request)>;

struct Listening {
  // Replicas that share one catalog listen in one queue group ("tavori-devplatform"), so that
  // each request reaches one of them. Each also answers alone, outside the group, on its own
  // subjects (common::replicaSubject), on a thread of its own: a check can ask every replica in
  // turn.
  bool shared = false;
  // Requests handled at once, each on a thread of its own (with `shared` only: the handler must
  // be safe to call from several threads).
  int workers = 1;
  // How long a client waits for its reply (zero: requests are never dropped). A worker that
  // took no request for longer (the process stood still: stopped, or starved of the processor)
  // drops, with a line on standard error for each, every request queued for it by then: their
  // clients have most likely given up, and a change carried out now could undo what they have
  // done since. A few of them may have been sent late enough to be waited for still: their
  // clients see no reply, as with any request that was not carried out in time.
  std::chrono::milliseconds clientWait{0};
};

Result<void> serveRequests(natsConnection* connection, const RequestHandler& handle,
                           Listening listening = {});

}  // namespace tavori::devplatform::platform
