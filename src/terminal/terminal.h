#pragma once

// What the client does only when a person is at a terminal: a secret typed without echo, the
// sign-in page opened in a browser. Through pipes and files nothing here happens.

#include <cstdio>
#include <string>

#include "error.h"

namespace tavori::terminal {

// Whether the stream is a terminal.
bool isTerminal(std::FILE* stream);

// Reads one line from the terminal on standard input with its echo off, after `prompt` on
// standard error. The terminal is restored on every path, Ctrl-C included; the line end is
// not part of the value.
Result<std::string> readHidden(const std::string& prompt);

// Opens `url` in the user's browser, in the background with its output discarded, when
// standard output is a terminal of a desktop session ($DISPLAY or $WAYLAND_DISPLAY) or $BROWSER
// names a browser, unless TAVORI_NO_BROWSER=1. $BROWSER is run when set, else xdg-open. Says
// whether it tried; a browser that fails to start changes nothing.
bool openInBrowser(const std::string& url);

}  // namespace tavori::terminal
