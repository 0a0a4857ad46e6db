// The names that a list reply offers on Tab, for every shape a reply may have.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/platform_names.h"

namespace tavori::commands {
namespace {

std::string shown(const std::vector<cli::Candidate>& candidates) {
  std::string text;
  for (const cli::Candidate& candidate : candidates) {
    text +=
        candidate.name + (candidate.description.empty() ? "" : "=" + candidate.description) + ";";
  }
  return text;
}

TEST(PlatformNames, ListRepliesOfferTheirNames) {
  struct Case {
    const char* type;
    std::string response;
    json::Value fields;
    std::string names;
  } cases[] = {
      {"list", R"(["deploy","build"])", json::Value::array(), "deploy;build;"},
      // Only texts name something; other values are not offered.
      {"list", R"(["a",1,null,{"name":"b"},["c"],""])", json::Value::array(), "a;;"},
      {"list", "null", json::Value::array(), ""},
      {"columns",
       R"([{"name":"core","image_url":"r/core:1","actions":3},{"name":"k8s"}])",
       {"name", "image_url", "actions"},
       "core=r/core:1;k8s;"},
      // Without a "name" column the first names the row; the first text of the others
      // describes it, an empty one or a value of another kind passes its turn.
      {"columns", R"([{"type":"slack","status":"enabled"}])", {"type", "status"}, "slack=enabled;"},
      {"columns",
       R"([{"name":"ops","workflows":["a"],"owner":"","team":"sre"}])",
       {"name", "workflows", "owner", "team"},
       "ops=sre;"},
      {"columns", R"([{"name":1},{"name":"x"},null,"y"])", {"name"}, "x;"},
      {"columns", R"([{"name":"x"}])", json::Value::array(), ""},
      // Replies of other shapes offer nothing.
      {"columns", R"({"name":"x"})", {"name"}, ""},
      {"list", R"({"a":1})", json::Value::array(), ""},
      {"list", "", json::Value::array(), ""},
      {"dict", R"({"name":"x"})", json::Value::array(), ""},
      {"string", R"("x")", json::Value::array(), ""},
      {"List", R"(["x"])", json::Value::array(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.response);
    wire::CliResponse reply{.response = c.response, .type = c.type, .fields = c.fields};
    EXPECT_EQ(shown(listedNames(reply)), c.names);
  }
}

}  // namespace
}  // namespace tavori::commands
