#pragma once

// Writing man(7) pages: text escaped so that roff prints it as written.

#include <string>
#include <string_view>

namespace tavori::man {

// `text` as roff prints it literally: backslashes as \e, hyphens as \- (so that options copy
// as typed), quotes as \(dq, \(aq and \(ga (safe in a macro's argument or at a line's start
// too), characters beyond ASCII as \[uXXXX], and \& before a dot that would begin a line and
// make it a request.
std::string escape(std::string_view text);

// Help text as paragraphs: lines are filled, a blank line starts a new paragraph, and lines
// indented in the text (commands to type) are kept as they are, indented.
std::string paragraphs(std::string_view text);

// Like escape, with the words between back quotes set in bold: "run `auth` first".
std::string markup(std::string_view text);

}  // namespace tavori::man
