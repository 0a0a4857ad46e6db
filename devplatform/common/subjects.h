#pragma once

// The subjects on which the platform takes requests. The platform listens on them; tavori-local
// asks on them whether the platform it runs answers.

#include <string>
#include <string_view>

namespace tavori::devplatform::common {

// The subject of `organization`'s requests ("*": every organization's, as the platform listens).
std::string requestSubject(std::string_view organization);

// The subject on which the replica run by process `pid` alone answers the requests of
// `organization`: the platform's own subject, followed by the pid. The queue group's wildcard
// ("*.temporal/starter") never matches it, so no other replica takes such a request. Pids tell
// the replicas of one machine apart.
std::string replicaSubject(std::string_view organization, long pid);

}  // namespace tavori::devplatform::common
