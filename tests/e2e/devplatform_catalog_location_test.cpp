// tavori-devplatform finds the catalog that --local starts from relative to its own executable,
// whether it runs from the build directory or from an installed layout.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "process.h"
#include "temp_files.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;

// Runs the program with --help and returns its standard output. A run that fails is recorded as a
// test failure and gives "", so the callers' searches fail as well.
std::string helpOf(const fs::path& program) {
  Result<ProcessResult> result =
      runProcess({program.string(), {"--help"}, {}}, std::chrono::seconds(30));
  if (!result) {
    ADD_FAILURE() << result.error().message;
    return "";
  }
  EXPECT_EQ(result->status, 0) << result->err;
  return result->out;
}

TEST(DevplatformCatalogLocationTest, FromTheBuildDirectoryTheSourceTreesCatalogIsUsed) {
  // Two levels up from the fixtures: /src/tests/fixtures would give
  // /src/devplatform/data/catalog.json.
  const fs::path catalog = fs::path(TAVORI_FIXTURES_DIR).parent_path().parent_path() /
                           "devplatform" / "data" / "catalog.json";
  ASSERT_TRUE(fs::exists(catalog));
  std::string help = helpOf(TAVORI_DEVPLATFORM_BINARY);
  // The parentheses make the whole path match, not just a part of a longer one.
  EXPECT_NE(help.find("(" + catalog.lexically_normal().string() + ")"), std::string::npos) << help;
}

TEST(DevplatformCatalogLocationTest, InstalledTheCatalogBesideBinUnderShareIsUsed) {
  TempDir prefix;
  fs::create_directories(prefix.path() / "bin");
  const fs::path program = prefix.path() / "bin" / "tavori-devplatform";
  // A real copy, so that the executable's own location is under the prefix, away from the build
  // directory.
  fs::copy_file(TAVORI_DEVPLATFORM_BINARY, program);
  std::string help = helpOf(program);
  // No catalog is put here: only the path named in the help is checked.
  const fs::path catalog = prefix.path() / "share" / "tavori-devplatform" / "catalog.json";
  EXPECT_NE(help.find("(" + catalog.string() + ")"), std::string::npos) << help;
}

}  // namespace
}  // namespace tavori::rig
