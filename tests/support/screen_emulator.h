#pragma once

// What a person finally sees on a terminal: the bytes a program wrote to it, with the escapes
// applied as a terminal applies them.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavori::rig {

// The rows of a terminal `columns` wide after `output`, as text: each row's trailing blanks
// dropped, the rows joined with "\n" up to the cursor's. Lines wrap at the last column as
// xterm's do (the wrap waits for the next character); "\r", "\n", "\b", erasing to the end of the
// line ("\e[K") and colour ("\e[...m", dropped) are understood; any other escape throws, so that
// a test never passes on a sequence it did not apply. UTF-8 characters take one column each.
std::string emulateScreen(std::string_view output, size_t columns);

}  // namespace tavori::rig
