#pragma once

// TAVORI_DEBUG, read in this one place, once at the start of a run; the run carries it in its
// Streams. It has two meanings, by its value.

namespace tavori {

struct DebugSwitch {
  // "1": each request and reply is echoed on standard output as it crosses the wire (the
  // secrets masked), and `workflow execute` shows its raw reply.
  bool echoWire = false;
  // Any non-empty value: the workflow replies' member maps are shown as they are read.
  bool showMembers = false;
};

// As the environment says now.
DebugSwitch readDebugSwitch();

}  // namespace tavori
