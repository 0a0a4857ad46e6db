#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "temp_files.h"

using namespace tavori;
using namespace tavori::devplatform;
namespace fs = std::filesystem;

namespace {

TEST(DevplatformOptionsTest, ShippedCatalogIsFoundFromTheExecutablesDirectory) {
  struct Case {
    std::string name;
    std::optional<std::string> marker;  // the content of tavori-devplatform.source, if any
    std::string expected;               // relative to the temporary prefix; "@" is the marker's
  };
  const std::vector<Case> cases = {
      {"installed: no marker", std::nullopt, "share/tavori-devplatform/catalog.json"},
      {"empty marker", "", "share/tavori-devplatform/catalog.json"},
      {"build directory", "/src/tree\n", "@/src/tree/devplatform/data/catalog.json"},
      {"marker without line end", "/src/tree", "@/src/tree/devplatform/data/catalog.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig::TempDir prefix;
    fs::create_directory(prefix.path() / "bin");
    if (c.marker) rig::writeFile(prefix.path() / "bin" / "tavori-devplatform.source", *c.marker);
    fs::path expected =
        c.expected.starts_with('@') ? fs::path(c.expected.substr(1)) : prefix.path() / c.expected;
    EXPECT_EQ(shippedCatalogPath(prefix.path() / "bin"), expected);
  }
}

TEST(DevplatformOptionsTest, LocalModeStartsFromTheShippedCatalogUnlessDataNamesAnother) {
  struct Case {
    std::vector<const char*> args;
    std::string dataPath;
  };
  const fs::path shipped = "/opt/tavori/share/tavori-devplatform/catalog.json";
  const std::vector<Case> cases = {
      {{"--creds", "c", "--local"}, shipped.string()},
      {{"--creds", "c", "--state", "s.json"}, shipped.string()},
      {{"--creds", "c", "--local", "--data", "mine.json"}, "mine.json"},
      {{"--creds", "c", "--data=mine.json"}, "mine.json"},
  };
  for (const Case& c : cases) {
    Result<CommandLine> parsed = parseCommandLine(c.args, {}, shipped);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_TRUE(parsed->options.local);
    EXPECT_EQ(parsed->options.dataPath, c.dataPath);
  }
}

TEST(DevplatformOptionsTest, HelpNamesTheShippedCatalogItWillUse) {
  const fs::path shipped = "/opt/tavori/share/tavori-devplatform/catalog.json";
  EXPECT_NE(usageText(shipped).find("(" + shipped.string() + ")"), std::string::npos)
      << usageText(shipped);
}

}  // namespace
