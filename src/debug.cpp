#include "debug.h"

#include <cstdlib>
#include <string_view>

namespace tavori {

const DebugSwitch& debugSwitch() {
  static const DebugSwitch value = [] {
    const char* text = std::getenv("TAVORI_DEBUG");
    std::string_view setting = text ? text : "";
    return DebugSwitch{.echoWire = setting == "1", .showMembers = !setting.empty()};
  }();
  return value;
}

}  // namespace tavori
