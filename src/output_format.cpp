#include "output_format.h"

#include <cstdlib>
#include <string_view>

namespace tavori {

Result<OutputFormat> outputFormat() {
  const char* text = std::getenv("TAVORI_OUTPUT");
  std::string_view setting = text ? text : "";
  if (setting.empty() || setting == "text") return OutputFormat::Text;
  if (setting == "json") return OutputFormat::Json;
  return fail("TAVORI_OUTPUT must be json or text");
}

bool jsonOutput() { return outputFormat().value_or(OutputFormat::Text) == OutputFormat::Json; }

}  // namespace tavori
