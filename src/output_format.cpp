/*
 * Turns the TAVORI_OUTPUT environment variable into an OutputFormat; an unknown value becomes an
 * error only when refuseUnreadable is asked.
 */
#include "output_format.h"

#include <cstdlib>
#include <string_view>

namespace tavori {

OutputFormat readOutputFormat() {
  const char* text = std::getenv("TAVORI_OUTPUT");
  // getenv gives null for an unset variable, and a string_view must not be built from null.
  std::string_view setting = text ? text : "";
  if (setting.empty() || setting == "text") return OutputFormat::Text;
  if (setting == "json") return OutputFormat::Json;
  return OutputFormat::Unreadable;
}

Result<void> refuseUnreadable(OutputFormat format) {
  if (format == OutputFormat::Unreadable) return fail("TAVORI_OUTPUT must be json or text");
  return {};
}

}  // namespace tavori
