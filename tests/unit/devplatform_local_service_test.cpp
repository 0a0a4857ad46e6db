// Where tavori-local keeps its state and finds nats-server.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "local/local_service.h"
#include "temp_files.h"

using namespace tavori;
using namespace tavori::devplatform::local;

namespace {

namespace fs = std::filesystem;

// The first variable that is neither null nor empty decides: localDir is used as the directory
// itself, xdgStateHome gets "/tavori-local" added, and home gets "/.local/state/tavori-local". An
// empty localDir with "/xdg" therefore gives "/xdg/tavori-local".
TEST(DevplatformLocalServiceTest, StateDirectoryFollowsTheEnvironment) {
  struct Case {
    const char* localDir;
    const char* xdgStateHome;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/srv/local", "/xdg", "/home/ann", "/srv/local"},
      {"", "/xdg", "/home/ann", "/xdg/tavori-local"},
      {nullptr, "/xdg", "/home/ann", "/xdg/tavori-local"},
      {nullptr, "", "/home/ann", "/home/ann/.local/state/tavori-local"},
      {nullptr, nullptr, "/home/ann", "/home/ann/.local/state/tavori-local"},
      // Named as the user would write it: no ".", "..", doubled or trailing slash.
      {"/srv/proj/.", nullptr, nullptr, "/srv/proj"},
      {"/srv/proj/sub/..", nullptr, nullptr, "/srv/proj"},
      {"/srv//proj/", nullptr, nullptr, "/srv/proj"},
      {nullptr, "/xdg/./state/", nullptr, "/xdg/state/tavori-local"},
      {nullptr, nullptr, "/home/ann/", "/home/ann/.local/state/tavori-local"},
  };
  for (const Case& c : cases) {
    Result<fs::path> dir =
        stateDirectory({.localDir = c.localDir, .xdgStateHome = c.xdgStateHome, .home = c.home});
    ASSERT_TRUE(dir.has_value()) << dir.error().message;
    EXPECT_EQ(dir->string(), c.expected);
  }
  // A relative directory is taken from where the command runs.
  EXPECT_EQ(stateDirectory({.localDir = "run"}).value_or(""), fs::current_path() / "run");
  // Joining "." to the current directory must leave neither the dot nor a trailing slash in the
  // result.
  EXPECT_EQ(stateDirectory({.localDir = "."}).value_or(""), fs::current_path());

  // With no variable to go by there is no default directory: the caller gets an error that says
  // what to set.
  Result<fs::path> homeless = stateDirectory({});
  ASSERT_FALSE(homeless.has_value());
  EXPECT_EQ(homeless.error().message,
            "HOME is not set: set TAVORI_LOCAL_DIR to the directory of the local platform");
}

TEST(DevplatformLocalServiceTest, NatsServerIsLookedForOnPathThenAtTheFallback) {
  rig::TempDir dir;
  fs::create_directories(dir.path() / "bin");
  fs::create_directories(dir.path() / "empty");
  std::string onPath = dir.write("bin/nats-server", "#!/bin/sh\n", fs::perms(0755)).string();
  std::string fallback = dir.write("sbin-nats-server", "#!/bin/sh\n", fs::perms(0755)).string();
  // This has the right name but no execute permission. A search by name alone would stop here,
  // while the first case must go on to bin and the second to the fallback.
  dir.write("empty/nats-server", "not executable", fs::perms(0644));
  std::string bin = (dir.path() / "bin").string();
  std::string empty = (dir.path() / "empty").string();
  std::string missing = (dir.path() / "missing").string();

  struct Case {
    std::string path;
    std::string fallback;
    std::string found;
  };
  const Case cases[] = {
      {empty + ":" + bin, fallback, onPath},
      {empty, fallback, fallback},
      {"", fallback, fallback},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findNatsServer(c.path.c_str(), c.fallback).value_or("(none)"), c.found) << c.path;
  }
  // PATH may be unset. A null pointer does not fit the std::string in Case, so it is checked apart
  // from the table.
  EXPECT_EQ(findNatsServer(nullptr, fallback).value_or("(none)"), fallback);

  // Neither place has an executable: empty holds the 0644 file, and missing was never created. The
  // message must name the fallback that was tried.
  Result<std::string> none = findNatsServer(empty.c_str(), missing);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "nats-server is not installed (looked on PATH and at " + missing +
                                      "): install it with 'sudo apt install nats-server'");
}

}  // namespace
