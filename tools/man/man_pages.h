#pragma once

// Man pages made from a command tree: one for the program and one for every visible command
// under it, each telling what the command's --help tells, from the same declarations.

#include <map>
#include <string>
#include <vector>

#include "cli/command.h"
#include "program_sections.h"

namespace tavori::man {

struct Page {
  std::string name;  // "tavori-cli-workflow-execute"; the file is <name>.1
  std::string text;  // roff, man(7) macros
};

// The program's facts that no help text holds.
struct ProgramInfo {
  std::string version;            // shown in each page's footer
  std::vector<Section> sections;  // the program page's own, after its options
  // A command page's own, after its options and aliases, by the page's name.
  std::map<std::string, std::vector<Section>> commandSections;
};

// The page's name of a command: its path joined with hyphens.
std::string pageName(const cli::Command& command);

// The pages of `root` and of every visible command below it, the program's first. The tree
// gets its help flags as --help would add them.
std::vector<Page> manPages(cli::Command& root, const ProgramInfo& info);

}  // namespace tavori::man
