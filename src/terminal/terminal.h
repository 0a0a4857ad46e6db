#pragma once

// What the client does only when a person is at a terminal: a secret typed without echo, the
// sign-in page opened in a browser. Through pipes and files nothing here happens.

#include <cstdio>
#include <string>
#include <string_view>

#include "error.h"

namespace tavori::terminal {

// Whether the stream is a terminal.
bool isTerminal(std::FILE* stream);

// Whether to colour what goes to the stream: never with NO_COLOR set (to anything), always with
// CLICOLOR_FORCE=1 (through a pipe too), never on TERM=dumb, else when it is a terminal.
bool colourFor(std::FILE* stream);

// Select Graphic Rendition codes for `paint`.
inline constexpr const char* kGreen = "32";
inline constexpr const char* kRed = "31";
inline constexpr const char* kBold = "1";

// The text between the codes that colour it and those that end the colour.
std::string paint(std::string_view text, const char* sgr);

// One line typed at the terminal; the line end is not part of it.
struct HiddenLine {
  std::string text;
  // More input came with the line or right after it, as when several lines are pasted at
  // once. It was discarded: a caller that cannot take one line for the whole refuses it.
  bool moreWasWaiting = false;
};

// Reads one line from the terminal on standard input with its echo off, after `prompt` on
// standard error. Whatever is waiting after it is discarded from the terminal. The terminal is
// restored on every path, Ctrl-C included.
Result<HiddenLine> readHidden(const std::string& prompt);

// Opens `url` in the user's browser, in the background with its output discarded, when
// standard output is a terminal of a desktop session ($DISPLAY or $WAYLAND_DISPLAY) or $BROWSER
// names a browser, unless TAVORI_NO_BROWSER=1. $BROWSER is run when set, else xdg-open. Says
// whether it tried; a browser that fails to start changes nothing.
bool openInBrowser(const std::string& url);

}  // namespace tavori::terminal
