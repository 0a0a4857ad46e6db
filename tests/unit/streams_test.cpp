// The status line's text as it fits in the terminal: cut at whole characters, never wider.

#include "streams.h"

#include <gtest/gtest.h>

namespace tavori {
namespace {

TEST(FitToColumns, CutsAtWholeCharactersAndMarksTheCut) {
  struct Case {
    std::string text;
    size_t columns;
    std::string fitted;
  } cases[] = {
      {"waiting", 10, "waiting"},
      {"waiting", 7, "waiting"},
      {"waiting", 6, "waiti…"},
      {"⠋ waiting…", 10, "⠋ waiting…"},  // braille and "…" are a column each
      {"⠋ waiting…", 9, "⠋ waitin…"},
      {"⠋ waiting", 2, "⠋…"},
      {"⠋⠙⠹", 2, "⠋…"},
      {"waiting", 1, "…"},
      {"waiting", 0, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitToColumns(c.text, c.columns), c.fitted) << c.text << " in " << c.columns;
  }
}

}  // namespace
}  // namespace tavori
