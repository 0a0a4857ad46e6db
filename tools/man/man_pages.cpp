/*
 * Turns a command tree into roff text, one page for the root and one for each visible command
 * below it. manPages collects the commands depth first, then programPage and commandPage join the
 * text of small helpers, each of which returns one section, or nothing where an optional one has
 * no content. Names and help texts go through the roff helpers before they are joined with macros,
 * so that they are not read as macros themselves. pageName ties it together: it gives the page's
 * name, the references between pages and the key for a command's extra sections.
 */
#include "man_pages.h"

#include <algorithm>
#include <cctype>

#include "cli/help_parts.h"
#include "roff.h"

namespace tavori::man {
namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// \% keeps a page's name from being hyphenated at a line's end.
std::string reference(const cli::Command& command) {
  return "\\fB\\%" + escape(pageName(command)) + "\\fR(1)";
}

// Every visible command below `command`, depth first, children by name as help lists them.
void collectVisible(const cli::Command& command, std::vector<cli::Command*>& found) {
  // A command is added before its children, so a parent's page precedes theirs. Since the walk
  // goes on only through visible children, whatever lies under a hidden command is left out too.
  for (cli::Command* child : cli::visibleChildren(command)) {
    found.push_back(child);
    collectVisible(*child, found);
  }
}

// Climbs the parent links; a command without a parent is its own root.
const cli::Command& rootOf(const cli::Command& command) {
  return command.parent() ? rootOf(*command.parent()) : command;
}

// No date: the same sources make the same pages.
std::string header(const cli::Command& command, const ProgramInfo& info) {
  // The arguments of .TH are title, section, date, footer text and manual name. The date is passed
  // as an empty string to hold its place, and the footer names the root program, not the
  // subcommand.
  return ".TH " + escape(upper(pageName(command))) + " 1 \"\" \"" +
         escape(rootOf(command).name() + " " + info.version) + "\" \"User Commands\"\n";
}

// The "name \- description" form on one line is what whatis and apropos index.
std::string nameSection(const cli::Command& command) {
  return ".SH NAME\n" + escape(pageName(command)) + " \\- " + escape(command.shortHelp) + "\n";
}

// The lines of the usage block that --help shows, with the command's path in bold.
std::string synopsis(cli::Command& command) {
  std::string usage = command.usageText();
  // .nf turns off filling, so each usage line stays a line of its own until .fi.
  std::string roff = ".SH SYNOPSIS\n.nf\n";
  std::string path = command.commandPath();
  // The lines after "Usage:" up to the first blank one.
  for (size_t start = usage.find('\n') + 1, end; start < usage.size(); start = end + 1) {
    // A last line without a line end makes find return npos, which min cuts to the text's size;
    // the next start then lies past the end and the loop stops.
    end = std::min(usage.find('\n', start), usage.size());
    std::string_view line = std::string_view(usage).substr(start, end - start);
    if (line.empty()) break;
    // For a line of spaces alone find_first_not_of returns npos, and remove_prefix must not go
    // beyond the view's length, hence the min.
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    if (line.starts_with(path)) {
      roff += "\\fB" + escape(path) + "\\fR" + escape(line.substr(path.size())) + "\n";
    } else {
      roff += escape(line) + "\n";
    }
  }
  return roff + ".fi\n";
}

std::string description(const cli::Command& command) {
  // A command without a long help still gets a description, made from its short one.
  const std::string& text = command.longHelp.empty() ? command.shortHelp : command.longHelp;
  return ".SH DESCRIPTION\n" + paragraphs(text);
}

std::string options(cli::Command& command) {
  // Must come before the loop, or --help could be missing from the list. It may add a flag to the
  // command, which is why the command is not const here.
  cli::ensureHelpFlag(command);
  std::string roff = ".SH OPTIONS\n";
  for (const auto& [name, state] : command.flags()) {
    const cli::FlagSpec& declared = state.declared;
    auto [placeholder, usage] = cli::placeholderAndUsage(declared);
    // After .TP the next output line is the tag and what follows is its indented body, so the
    // flag's names must end in exactly one line end before the usage starts.
    roff += ".TP\n";
    if (declared.shorthand)
      roff += "\\fB\\-" + escape(std::string(1, declared.shorthand)) + "\\fR, ";
    roff += "\\fB\\-\\-" + escape(name) + "\\fR";
    if (!placeholder.empty()) roff += " \\fI" + escape(placeholder) + "\\fR";
    roff += "\n";
    // The usage's own line breaks are kept, as --help keeps them.
    std::string body = escape(usage);
    // The break is inserted after escaping, so it remains a request. The search goes on 5
    // characters later, the length of the inserted text; otherwise it would find the line end it
    // has just put in and never finish. With "a", a line end and "b", the match is at 1 and the
    // search resumes at 6, on the "b".
    for (size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 5)) {
      body.replace(at, 1, "\n.br\n");
    }
    // The default and the required mark are added after the breaks are in, so they follow the
    // usage's last line.
    if (std::string note = cli::defaultNote(declared); !note.empty()) body += " " + escape(note);
    if (declared.required) body += " (required)";
    roff += body + "\n";
  }
  return roff;
}

std::string aliases(const cli::Command& command) {
  // An empty string leaves out the heading as well.
  if (command.aliases.empty()) return "";
  std::string roff = ".SH ALIASES\n\\fB" + escape(command.name()) + "\\fR";
  for (const std::string& alias : command.aliases) roff += ", \\fB" + escape(alias) + "\\fR";
  return roff + "\n";
}

// Each visible child with its short help and its page, and the children's children below it.
std::string commands(const cli::Command& command, bool nested) {
  std::vector<cli::Command*> children = cli::visibleChildren(command);
  if (children.empty()) return "";
  std::string roff = nested ? "" : ".SH COMMANDS\n";
  for (const cli::Command* child : children) {
    roff += ".TP\n\\fB" + escape(child->commandPath()) + "\\fR\n" + escape(child->shortHelp) +
            "\n.br\n" + reference(*child) + "\n";
    // Only the outer call goes down a level, so a page lists children and grandchildren but
    // nothing deeper. .RS and .RE indent the grandchildren under their parent, and the nested call
    // leaves out the heading.
    if (!nested && !cli::visibleChildren(*child).empty()) {
      roff += ".RS\n" + commands(*child, true) + ".RE\n";
    }
  }
  return roff;
}

std::string seeAlso(const std::vector<const cli::Command*>& pages) {
  // Left-aligned: justifying a list of long names spreads it thin.
  std::string roff = ".SH SEE ALSO\n.ad l\n";
  // .BR sets its arguments alternately in bold and roman and joins them without a space, so the
  // name is bold and "(1)," follows directly. The last entry has no comma.
  for (size_t i = 0; i < pages.size(); ++i) {
    roff +=
        ".BR \\%" + escape(pageName(*pages[i])) + " (1)" + (i + 1 < pages.size() ? "," : "") + "\n";
  }
  return roff;
}

// A section the help texts do not hold: its entries, then its closing paragraph.
std::string extraSection(const Section& section) {
  // The title is written as it stands, while terms are escaped and texts go through markup, so a
  // title has to be plain text.
  std::string roff = ".SH " + section.title + "\n";
  for (const Entry& entry : section.entries) {
    roff += ".TP\n\\fB" + escape(entry.term) + "\\fR\n" + markup(entry.text) + "\n";
  }
  if (!section.closing.empty()) roff += ".PP\n" + markup(section.closing) + "\n";
  return roff;
}

// The program page refers to every visible command in the tree through `below`, whereas a command
// page refers only to its ancestors and direct children.
Page programPage(cli::Command& root, const std::vector<cli::Command*>& below,
                 const ProgramInfo& info) {
  std::string text = header(root, info) + nameSection(root) + synopsis(root) + description(root) +
                     commands(root, false) + options(root);
  for (const Section& section : info.sections) {
    text += extraSection(section);
  }
  return {pageName(root), text + seeAlso({below.begin(), below.end()})};
}

Page commandPage(cli::Command& command, const ProgramInfo& info) {
  std::vector<const cli::Command*> related;
  for (const cli::Command* up = command.parent(); up; up = up->parent()) {
    // The walk goes upwards, and inserting at the front turns it round: for "tavori-cli workflow
    // execute" the list becomes the program, then the workflow command. The children follow after
    // them.
    related.insert(related.begin(), up);
  }
  for (const cli::Command* child : cli::visibleChildren(command)) related.push_back(child);
  std::string text = header(command, info) + nameSection(command) + synopsis(command) +
                     description(command) + commands(command, false) + options(command) +
                     aliases(command);
  // The lookup uses the page's name, such as "tavori-cli-secret-create"; a command without an
  // entry simply gets no extra sections.
  if (auto own = info.commandSections.find(pageName(command)); own != info.commandSections.end()) {
    for (const Section& section : own->second) text += extraSection(section);
  }
  return {pageName(command), text + seeAlso(related)};
}

}  // namespace

// The same result serves as file name, page title, cross-reference and lookup key, so a change
// here has to be matched by the keys in commandSections.
std::string pageName(const cli::Command& command) {
  std::string name = command.commandPath();
  std::ranges::replace(name, ' ', '-');
  return name;
}

// The root is not part of `below`, so it gets its page once, from programPage. The list holds
// plain pointers into the caller's tree, but the returned pages own their text and can outlive it.
std::vector<Page> manPages(cli::Command& root, const ProgramInfo& info) {
  std::vector<cli::Command*> below;
  collectVisible(root, below);
  std::vector<Page> pages{programPage(root, below, info)};
  for (cli::Command* command : below) pages.push_back(commandPage(*command, info));
  return pages;
}

}  // namespace tavori::man
