/*
 * Joins text into subjects: organization "acme" and pid 42 give "acme.temporal/starter.42", the
 * shared subject plus one token.
 */
#include "subjects.h"

namespace tavori::devplatform::common {

std::string requestSubject(std::string_view organization) {
  return std::string(organization) + ".temporal/starter";
}

std::string replicaSubject(std::string_view organization, long pid) {
  return requestSubject(organization) + "." + std::to_string(pid);
}

}  // namespace tavori::devplatform::common
