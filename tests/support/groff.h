#pragma once

// Man pages put through groff, the formatter that man runs: checked for warnings, or rendered as
// a terminal shows them.

#include <filesystem>
#include <string>

namespace tavori::rig {

struct Formatted {
  std::string text;      // the page as a terminal shows it, plain (no bold or underline)
  std::string warnings;  // groff's standard error
  int status = -1;
};

// groff -ww -man -Tutf8 on `page`, every warning on, 80 columns. The wait is bounded; a run
// that could not start or finish fails the test.
Formatted formatManPage(const std::filesystem::path& page);

}  // namespace tavori::rig
