/*
 * Maps TAVORI_DEBUG to two switches: unset or empty clears both, "1" sets both.
 */
#include "debug.h"

#include <cstdlib>
#include <string_view>

namespace tavori {

DebugSwitch readDebugSwitch() {
  const char* text = std::getenv("TAVORI_DEBUG");
  std::string_view setting = text ? text : "";
  return {.echoWire = setting == "1", .showMembers = !setting.empty()};
}

}  // namespace tavori
