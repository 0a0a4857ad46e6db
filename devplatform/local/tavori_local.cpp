// tavori-local: a local Tavori platform of the user's own, from the package in one command.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command.h"
#include "local_commands.h"

int main(int argc, char** argv) {
  using namespace tavori;
  std::error_code error;
  // The link names the running binary itself, even when the shell found it through PATH, so its
  // parent is the directory this program sits in. Making argv[0] absolute is only the fallback for
  // when the link cannot be read.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = std::filesystem::absolute(argv[0], error);
  devplatform::local::LocalEnvironment env{.localDir = std::getenv("TAVORI_LOCAL_DIR"),
                                           .xdgStateHome = std::getenv("XDG_STATE_HOME"),
                                           .home = std::getenv("HOME"),
                                           .path = std::getenv("PATH"),
                                           .programDir = self.parent_path()};
  std::unique_ptr<cli::Command> tree = devplatform::local::localCommandTree(env);
  // The program name in argv[0] is left out.
  cli::exitProcess(cli::execute(*tree, std::vector<std::string>(argv + 1, argv + argc)));
}
