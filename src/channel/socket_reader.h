#pragma once

// A connection's socket read and written by the thread that waits for a message, in place of
// the read thread the client library would start for each connection. Only the transport's
// sources use it, and only for connections in clear: a TLS connection keeps the library's read
// thread (see below).
//
// What this leans on in the client library (tests/e2e/servers_test.cpp and tls_test.cpp guard
// each point):
// - One waiter per connection. Only the thread in nextMessage serves the socket; the library's
//   other threads (its timers, a reconnect) only change what is watched, through the callbacks,
//   and the waiter is woken to take the change up.
// - One read per event. natsConnection_ProcessReadEvent reads the socket once, and a socket in
//   clear that poll found readable returns at once, so every wait is the poll's, bounded by the
//   time left.
// - A TLS read may wait for the rest of a record inside the library, with no deadline at all: a
//   peer that sends a record but its last bytes would hold the waiting thread for as long as it
//   likes. So a connection that turns out to speak TLS (a server that demands it, whatever the
//   URL said) is refused when it is attached here, and the caller connects again with the
//   library's read thread (refusedTls). That thread may be held the same way, but the waiter's
//   own wait stays bounded, and the close ends the thread's read.
// - The close shuts the socket down and joins the library's threads of this connection: with a
//   reader, nothing but the socket's close; with the read thread, that thread, whose read the
//   shutdown ends. It never waits for the peer.

#include <nats/status.h>

#include <cstdint>

#include "channel/connect.h"

// The client library's handles, declared as the library declares them (see connect.h).
typedef struct __natsOptions natsOptions;            // NOLINT(modernize-use-using)
typedef struct __natsSubscription natsSubscription;  // NOLINT(modernize-use-using)
typedef struct __natsMsg natsMsg;                    // NOLINT(modernize-use-using)

namespace tavori::channel {

// What the library asks to watch on the connection's socket (connect.cpp hands it the
// library's event loop callbacks). The library may ask from threads of its own: its timer
// thread writes a PING, its reconnect thread attaches a new socket.
struct SocketReader;

// A new reader; null when the wake-up it needs cannot be made.
OwnedSocketReader makeSocketReader();

// Hands the library the reader's callbacks for the connections made with `options`; the reader
// must outlive every one of them.
natsStatus installSocketReader(natsOptions* options, SocketReader& reader);

// Whether the reader refused a socket because the connection on it speaks TLS.
bool refusedTls(const SocketReader* reader);

// The next message of a synchronous subscription within `timeoutMs`, as
// natsSubscription_NextMsg gives it; with a reader, the socket is served on this thread while
// waiting.
natsStatus nextMessage(SocketReader* reader, natsSubscription* subscription, int64_t timeoutMs,
                       natsMsg** message);

}  // namespace tavori::channel
