#pragma once

// Reading back what a command's --help prints and what its man page says, so that tests can
// hold the two side by side.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavori::rig {

// The blocks of a help text.
struct HelpBlocks {
  std::vector<std::string> usage;            // the lines of the Usage block
  std::string aliases;                       // "workflow, wf", or empty
  std::vector<std::string> commands;         // names in Available Commands
  std::map<std::string, std::string> flags;  // "-n, --workflow-name string" -> usage and default
};
HelpBlocks readHelpBlocks(std::string_view help);

// What a man page written by the generator says. A roff escape it does not know fails the test.
struct ManPage {
  std::vector<std::string> synopsis;
  std::string aliases;
  std::map<std::string, std::string> options;  // label -> usage and default, as in HelpBlocks
  std::set<std::string> required;              // long names of the flags marked required
  std::vector<std::string> examples;           // the command lines of EXAMPLES
};
ManPage readManPage(std::string_view roff);

}  // namespace tavori::rig
