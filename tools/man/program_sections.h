#pragma once

// What the program's own page tells beyond the help texts: its environment, files, exit status
// and examples. Text between back quotes is set in bold.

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

}  // namespace tavori::man
