#pragma once

// What the pages tell beyond the help texts: the program's environment, files, exit status and
// examples, and what a command's page adds to its flags. Text between back quotes is set in
// bold.

#include <map>
#include <string>
#include <vector>

namespace tavori::man {

struct Entry {
  std::string term;  // set in bold: a variable, a path, a status, a command line
  std::string text;
};

struct Section {
  std::string title;
  std::vector<Entry> entries;
  std::string closing;  // a paragraph after the entries, or empty
};

// ENVIRONMENT, FILES, EXIT STATUS and EXAMPLES, in that order. `defaultNatsUrl` is the server
// this build uses when NATS_URL is unset.
std::vector<Section> programSections(const std::string& defaultNatsUrl);

// The sections that command pages add after their options, by page name
// ("tavori-cli-secret-create"): what a flag's help text is too short to say.
std::map<std::string, std::vector<Section>> commandSections();

}  // namespace tavori::man
