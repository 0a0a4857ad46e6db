#pragma once

// A connection's socket read and written by the thread that waits for a message, in place of
// the read thread the client library would start for each connection. Only the transport's
// sources use it.

#include <nats/status.h>

#include <cstdint>

// The client library's handles, declared as the library declares them (see connect.h).
typedef struct __natsOptions natsOptions;            // NOLINT(modernize-use-using)
typedef struct __natsSubscription natsSubscription;  // NOLINT(modernize-use-using)
typedef struct __natsMsg natsMsg;                    // NOLINT(modernize-use-using)

namespace tavori::channel {

// What the library asks to watch on the connection's socket (connect.cpp hands it the
// library's event loop callbacks). The library may ask from threads of its own: its timer
// thread writes a PING, its reconnect thread attaches a new socket.
struct SocketReader;

// Creates a reader and installs it on `options`; the reader must outlive every connection
// made with them.
natsStatus installSocketReader(natsOptions* options, SocketReader** reader);
void destroySocketReader(SocketReader* reader);

// The next message of a synchronous subscription within `timeoutMs`, as
// natsSubscription_NextMsg gives it; with a reader, the socket is served on this thread while
// waiting.
natsStatus nextMessage(SocketReader* reader, natsSubscription* subscription, int64_t timeoutMs,
                       natsMsg** message);

}  // namespace tavori::channel
