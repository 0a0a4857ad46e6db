#pragma once

// OpenSSL's RAND_bytes reading the kernel's random generator.

namespace tavori::channel {

// The NATS library seeds its unique-id generator (inbox names) with RAND_bytes, and OpenSSL's
// own generator costs more to set up on first use (fetched, configured, instantiated) than the
// whole rest of a request. OpenSSL lets a process supply the generator that RAND_bytes reads;
// this makes it the kernel's (getrandom), from which OpenSSL seeds its own anyway. The keys of
// a TLS session are made by OpenSSL's providers, which keep their own generators. Idempotent.
void useKernelRandomForOpenSsl();

// Calls `firstUse` once, from the next draw of random bytes through OpenSSL, before the draw.
// After the NATS library has seeded its generator, the next draw is OpenSSL making a TLS
// context (its session ticket keys), before any TLS session on it exists.
void onNextOpenSslDraw(void (*firstUse)());

}  // namespace tavori::channel
