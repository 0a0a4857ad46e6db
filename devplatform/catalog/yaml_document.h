#pragma once

// A YAML document read as the JSON value it stands for, so that the checks written for JSON
// documents read YAML ones unchanged. Needs yaml-cpp (not in the fuzz build, see CMakeLists).

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "error.h"

namespace tavori::devplatform::catalog {

// Mappings become objects (a key given twice keeps its later value), sequences arrays, and
// scalars what YAML 1.2's core schema makes of them: a quoted scalar is a string; a plain one
// is null (`null`, `~`, nothing), a boolean (`true`, `false`), a number (`12`, `0x1f`, `1.5e3`,
// `.inf`) or else a string. Aliases are expanded.
//
// `what` names the text in the errors: "<what> is not a valid YAML document: line 3, column 7:
// illegal map value" (counted from 1; text that is not UTF-8, a NUL byte and a key that is not
// a scalar are told so too), "<what> is nested too deeply", "<what> holds more than one YAML
// document", "<what> expands its aliases too far".
Result<nlohmann::json> parseYamlDocument(std::string_view text, const std::string& what);

}  // namespace tavori::devplatform::catalog
