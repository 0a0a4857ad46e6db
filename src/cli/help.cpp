// Help and usage rendering.

#include <algorithm>

#include "cli/internal.h"

namespace tavori::cli {
namespace {

// Builds the usage and help texts of a command as strings; printing is left to the callers.
// helpText puts the description before usageText, which joins the usage lines, aliases,
// subcommands and flags. Each optional section brings its own leading blank line, so a skipped one
// leaves no gap. flagTable lays out the flag rows from what placeholderAndUsage and defaultNote
// return for each flag.
constexpr size_t kMinNamePadding = 11;

std::string trimRight(std::string text) {
  size_t end = text.find_last_not_of(" \t\n\v\f\r");
  // A text of nothing but white space gives npos and is erased from 0, leaving it empty.
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Text that is already wide enough is returned whole, never cut. Width counts bytes.
std::string padRight(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text; flagTable inserts an indent that itself starts
  // with a line break, which would otherwise be found again without end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Rows "  -s, --name type" with every usage starting three columns after the longest row;
// later lines of a usage start at the same column.
std::string flagTable(const Command& command) {
  std::vector<std::pair<std::string, std::string>> rows;
  size_t widest = 0;
  for (const auto& [name, state] : command.flags()) {
    const FlagSpec& declared = state.declared;
    // Both forms put "--" at the same column: "  -s, " and the six spaces are equally wide.
    std::string left = declared.shorthand ? std::string("  -") + declared.shorthand + ", --" + name
                                          : "      --" + name;
    auto [placeholder, usage] = placeholderAndUsage(declared);
    if (!placeholder.empty()) left += " " + placeholder;
    widest = std::max(widest, left.size());
    std::string note = defaultNote(declared);
    rows.emplace_back(std::move(left), note.empty() ? usage : usage + " " + note);
  }
  std::string table;
  // The first of the widest + 4 characters becomes the line break, leaving widest + 3 spaces. With
  // widest 12, later lines start after 15 spaces, just where the padded name and three spaces put
  // the first.
  std::string indent = std::string(widest + 4, ' ');
  indent[0] = '\n';
  for (const auto& [left, usage] : rows) {
    table += padRight(left, widest) + "   " + replaceAll(usage, "\n", indent) + "\n";
  }
  return trimRight(std::move(table));
}

}  // namespace

// The value placeholder shown after the flag name, and the usage to print. A name written
// between back quotes in the usage ("the `file` to read") replaces the type's placeholder.
std::pair<std::string, std::string> placeholderAndUsage(const FlagSpec& declared) {
  const std::string& usage = declared.usage;
  size_t open = usage.find('`');
  // With no opening quote the search is skipped, since open + 1 would wrap to 0. A single back
  // quote leaves `close` at npos, and the usage is kept as written.
  size_t close = open == std::string::npos ? open : usage.find('`', open + 1);
  if (close != std::string::npos) {
    std::string name = usage.substr(open + 1, close - open - 1);
    return {name, usage.substr(0, open) + name + usage.substr(close + 1)};
  }
  switch (declared.type) {
    case FlagType::Bool:
      return {"", usage};
    case FlagType::String:
      return {"string", usage};
    case FlagType::StringList:
      return {"strings", usage};
  }
  return {"", usage};
}

// A default that equals the type's empty value (false, "" or "[]") gets no note. A Bool default
// that does not parse counts as false.
std::string defaultNote(const FlagSpec& declared) {
  const std::string& value = declared.defaultValue;
  switch (declared.type) {
    case FlagType::Bool:
      return parseBool(value).value_or(false) ? "(default true)" : "";
    case FlagType::String:
      return value.empty() ? "" : "(default " + quoteText(value) + ")";
    case FlagType::StringList:
      return value.empty() || value == "[]" ? "" : "(default " + value + ")";
  }
  return "";
}

std::string Command::usageText() {
  // Must come before flagTable reads the flags, so that the help flag is among the rows.
  ensureHelpFlag(*this);
  std::vector<Command*> visible = visibleChildren(*this);
  std::string text = "Usage:";
  if (handler) {
    std::string line = parent_ ? parent_->commandPath() + " " + use : use;
    // "[flags]" is added only if `use` does not place it already: "add [name]" under "app" reads
    // "app add [name] [flags]".
    if (line.find("[flags]") == std::string::npos) line += " [flags]";
    text += "\n  " + line;
  }
  if (!visible.empty()) text += "\n  " + commandPath() + " [command]";
  if (!aliases.empty()) {
    text += "\n\nAliases:\n  " + name();
    for (const auto& alias : aliases) text += ", " + alias;
  }
  if (!visible.empty()) {
    size_t padding = kMinNamePadding;
    // Descriptions line up after the longest visible name, or after 11 characters if all names are
    // shorter.
    for (const Command* child : visible) padding = std::max(padding, child->name().size());
    text += "\n\nAvailable Commands:";
    for (const Command* child : visible) {
      text += "\n  " + padRight(child->name(), padding) + " " + child->shortHelp;
    }
  }
  text += "\n\nFlags:\n" + flagTable(*this);
  if (!visible.empty()) {
    text +=
        "\n\nUse \"" + commandPath() + " [command] --help\" for more information about a command.";
  }
  return text + "\n";
}

std::string Command::helpText() {
  const std::string& header = longHelp.empty() ? shortHelp : longHelp;
  // Trimming first keeps exactly one blank line before the usage, even when the description ends
  // with a line break.
  std::string text = header.empty() ? "" : trimRight(header) + "\n\n";
  // A command that neither runs nor groups others has only its description.
  if (handler || !children_.empty()) text += usageText();
  return text;
}

}  // namespace tavori::cli
