/*
 * Checks the flag grammar by running command lines against a single leaf command and comparing one
 * line of text that its handler builds from the parsed values. That line shows each flag and the
 * positionals together, so a row also catches a value that ended up in the wrong place. The table
 * uses a new probe per row; the last test runs one probe twice to see the flags reset.
 */
#include <gtest/gtest.h>

#include "cli_test_tree.h"

namespace tavori::cli {
namespace {

using testtree::joined;
using testtree::Outcome;
using testtree::run;

// One leaf with a flag of every kind; its handler writes down what it read.
class Probe {
 public:
  // Overwritten by each call of the handler, so it describes the latest run that reached it.
  std::string seen;
  // Must be declared before `leaf`, whose initializer calls addCommand on it; members are
  // initialized in declaration order.
  Command root{{.use = "prog"}};
  Command& leaf = root.addCommand({
      .use = "run",
      .handler = [this](const Call& call) -> Result<void> {
        const Command& self = call.command;
        // The bools print as 0 or 1, and list items are joined with "|", which keeps a comma
        // inside an item apart from a separator: "a,b",c shows as [a,b|c].
        seen = "all=" + std::to_string(*self.getBool("all")) +
               " quiet=" + std::to_string(*self.getBool("quiet")) +
               " name=" + *self.getString("name") + " tags=[" +
               joined(*self.getStringList("tags")) + "] args=[" + joined(call.args) + "]";
        return {};
      },
      .flagSpecs = {{.name = "all", .shorthand = 'a', .type = FlagType::Bool, .usage = "all"},
                    {.name = "quiet", .shorthand = 'q', .type = FlagType::Bool, .usage = "quiet"},
                    {.name = "name", .shorthand = 'n', .defaultValue = "anon", .usage = "name"},
                    {.name = "tags",
                     .shorthand = 't',
                     .type = FlagType::StringList,
                     .defaultValue = "[x,y]",
                     .usage = "tags"}},
  });
};

struct FlagCase {
  std::vector<std::string> args;  // after "run"
  std::string seen;
};

// In a shorthand group bools stand alone and the first flag needing a value takes the rest:
// "-aqnv" sets a and q and gives n the value "v". A value flag takes the next word even if it
// looks like a flag, so "--name -q" names "-q". Only the first "=" splits, so "--name=a=b" gives
// "a=b". List values are read as one CSV record: "a\nb,c" stops after a, a leading blank line is
// skipped, and a quoted line break stays in the item.
TEST(CliFlags, GrammarForms) {
  const FlagCase cases[] = {
      {{}, "all=0 quiet=0 name=anon tags=[x|y] args=[]"},
      {{"--name", "a"}, "all=0 quiet=0 name=a tags=[x|y] args=[]"},
      {{"--name=a=b"}, "all=0 quiet=0 name=a=b tags=[x|y] args=[]"},
      {{"-n", "a"}, "all=0 quiet=0 name=a tags=[x|y] args=[]"},
      {{"-na"}, "all=0 quiet=0 name=a tags=[x|y] args=[]"},
      {{"-n=a"}, "all=0 quiet=0 name=a tags=[x|y] args=[]"},
      {{"--name", "-q"}, "all=0 quiet=0 name=-q tags=[x|y] args=[]"},
      {{"--name", "a", "-n", "b"}, "all=0 quiet=0 name=b tags=[x|y] args=[]"},
      {{"-aq"}, "all=1 quiet=1 name=anon tags=[x|y] args=[]"},
      {{"-aqnv"}, "all=1 quiet=1 name=v tags=[x|y] args=[]"},
      {{"-an", "v"}, "all=1 quiet=0 name=v tags=[x|y] args=[]"},
      {{"-a=false"}, "all=0 quiet=0 name=anon tags=[x|y] args=[]"},
      {{"--all=true", "--quiet=1"}, "all=1 quiet=1 name=anon tags=[x|y] args=[]"},
      {{"--all=t", "--all=F", "-q=T"}, "all=0 quiet=1 name=anon tags=[x|y] args=[]"},
      {{"-a", "--all=0"}, "all=0 quiet=0 name=anon tags=[x|y] args=[]"},
      // The first list value replaces the default, later ones add to it.
      {{"--tags", "a,b", "-t", "c", "-t=d"}, "all=0 quiet=0 name=anon tags=[a|b|c|d] args=[]"},
      {{"--tags", "\"a,b\",c"}, "all=0 quiet=0 name=anon tags=[a,b|c] args=[]"},
      {{"-t", "\"say \"\"hi\"\"\",,"}, "all=0 quiet=0 name=anon tags=[say \"hi\"||] args=[]"},
      {{"--tags="}, "all=0 quiet=0 name=anon tags=[] args=[]"},
      {{"-t", "a\nb,c"}, "all=0 quiet=0 name=anon tags=[a] args=[]"},
      {{"-t", "\n\"a\nb\",c\r\n"}, "all=0 quiet=0 name=anon tags=[a\nb|c] args=[]"},
      {{"p1", "-a", "p2", "--", "-q", "--name"},
       "all=1 quiet=0 name=anon tags=[x|y] args=[p1|p2|-q|--name]"},
      {{"-", "", "p"}, "all=0 quiet=0 name=anon tags=[x|y] args=[-||p]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    Probe probe;
    // "run" leads to the leaf, so the table rows hold only what follows it.
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome result = run(probe.root, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(probe.seen, c.seen);
  }
}

// The value alone can't tell the two runs apart, since `name` is "anon" in both; only `changed`
// shows whether the user gave it.
TEST(CliFlags, ChangedMarksGivenFlagsEvenAtTheirDefault) {
  Probe probe;
  EXPECT_EQ(run(probe.root, {"run", "--name", "anon"}).status, 0);
  EXPECT_TRUE(probe.leaf.changed("name"));
  EXPECT_FALSE(probe.leaf.changed("all"));
  // A second dispatch starts again from the defaults.
  EXPECT_EQ(run(probe.root, {"run", "-a"}).status, 0);
  // The mark from the first run must be gone, or a handler would take an old flag for one given
  // now.
  EXPECT_FALSE(probe.leaf.changed("name"));
  EXPECT_EQ(probe.seen, "all=1 quiet=0 name=anon tags=[x|y] args=[]");
}

}  // namespace
}  // namespace tavori::cli
