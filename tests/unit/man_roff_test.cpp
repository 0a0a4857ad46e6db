// The roff that the man pages are written in, put through groff: text prints as it was
// written, whatever characters it holds, and help texts keep their paragraphs and examples.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "groff.h"
#include "roff.h"
#include "temp_files.h"

namespace tavori::man {
namespace {

// The lines groff shows under the one section of a page made of `body`, without the section's
// indentation, or the warnings when groff had any.
std::string formatSection(const std::string& body) {
  rig::TempDir dir;
  rig::Formatted formatted =
      rig::formatManPage(dir.write("t.1", ".TH T 1\n.SH SECTION\n" + body + "\n"));
  EXPECT_EQ(formatted.status, 0);
  if (!formatted.warnings.empty()) return "warnings: " + formatted.warnings;
  std::string_view text = formatted.text;
  size_t start = text.find("SECTION\n");
  if (start == std::string_view::npos) return "no section in: " + formatted.text;
  text.remove_prefix(start + 8);
  std::string lines;
  for (size_t end; !text.empty(); text.remove_prefix(end + 1)) {
    end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.starts_with("T(1)") || line.find("T(1)") != std::string_view::npos) break;  // footer
    lines += std::string(line.substr(std::min<size_t>(7, line.size()))) + "\n";
    if (end == std::string_view::npos) break;
  }
  // The blank lines groff leaves before the footer.
  while (lines.ends_with("\n\n")) lines.pop_back();
  return lines;
}

TEST(ManRoffTest, EscapedTextPrintsAsWritten) {
  const std::string_view cases[] = {
      "--workflow-name -n -",
      ".starts with a dot, as a request would",
      "'starts with a quote, as a request would",
      R"(back\slash \fB \e \\ \n[x])",
      R"(say "hi" to 'them' and `it`)",
      "✅ Workflow deleted, € and 😀",
      "a.b 'c' \"d\"",
  };
  for (std::string_view text : cases) {
    // Unfilled, so that the spaces show as they are.
    EXPECT_EQ(formatSection(".nf\n" + escape(text) + "\n.fi"), std::string(text) + "\n") << text;
  }
}

TEST(ManRoffTest, EscapedLinesOfOneTextEachPrintAsWritten) {
  EXPECT_EQ(formatSection(".nf\n" + escape("one\n.two\n'three") + "\n.fi"), "one\n.two\n'three\n");
}

TEST(ManRoffTest, HelpTextKeepsParagraphsAndIndentedCommands) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"", ""},
      {"one line", "one line\n"},
      {"lines of one paragraph\nare filled", "lines of one paragraph are filled\n"},
      {"\nleading and trailing blank lines\n\n", "leading and trailing blank lines\n"},
      {"first\n\nsecond", "first\n\nsecond\n"},
      {"To load:\n\n\tsource <(prog completion bash)\n\nThen restart.",
       "To load:\n\n    source <(prog completion bash)\n\nThen restart.\n"},
      {"Save it:\n\n\tmkdir -p dir\n\tprog x > dir/prog\n\nor not.",
       "Save it:\n\n    mkdir -p dir\n    prog x > dir/prog\n\nor not.\n"},
      {"Type\n  .hidden -x\nand see.", "Type\n    .hidden -x\nand see.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatSection(paragraphs(c.text)), c.shown) << c.text;
  }
}

TEST(ManRoffTest, MarkupSetsBackQuotedWordsInBoldAndPrintsTheRestAsWritten) {
  EXPECT_EQ(formatSection(markup("run `tavori-cli auth` with '-t' first")),
            "run tavori-cli auth with '-t' first\n");
  EXPECT_EQ(markup("run `auth` first"), "run \\fBauth\\fR first");
  EXPECT_EQ(markup("`.dot` first"), "\\fB\\&.dot\\fR first");
}

}  // namespace
}  // namespace tavori::man
