/*
 * Replays terminal output on a grid of cells, each holding one UTF-8 character as a string, then
 * joins the cells into text. The cursor never moves up and nothing scrolls away, so the grid grows
 * by a row whenever the cursor goes down.
 */
#include "screen_emulator.h"

#include <stdexcept>
#include <vector>

namespace tavori::rig {

std::string emulateScreen(std::string_view output, size_t columns) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(columns, " "));
  size_t row = 0;
  size_t column = 0;
  bool wrapPending = false;  // the last column was written: the next character wraps
  // Keeps the column, as a bare line feed does; only "\r" or a wrap returns to column 0.
  auto down = [&] {
    if (++row == rows.size()) rows.emplace_back(columns, " ");
  };

  for (size_t at = 0; at < output.size();) {
    char c = output[at];
    if (c == '\r') {
      column = 0;
      wrapPending = false;
      ++at;
    } else if (c == '\n') {
      down();
      wrapPending = false;
      ++at;
    } else if (c == '\b') {
      if (column > 0) --column;
      wrapPending = false;
      ++at;
    } else if (c == '\x1b') {
      // An escape cut off by the end of the output gives npos here and throws below.
      size_t end = output.find_first_not_of("0123456789;", at + 2);
      if (output.substr(at + 1, 1) != "[" || end == std::string_view::npos) {
        throw std::runtime_error("an escape the screen does not know: " +
                                 std::string(output.substr(at, 8)));
      }
      std::string_view parameters = output.substr(at + 2, end - at - 2);
      if (output[end] == 'K' && (parameters.empty() || parameters == "0")) {
        for (size_t i = column; i < columns; ++i) rows[row][i] = " ";
      } else if (output[end] != 'm') {
        throw std::runtime_error("an escape the screen does not know: " +
                                 std::string(output.substr(at, end + 1 - at)));
      }
      at = end + 1;
    } else {
      size_t length = 1;  // a UTF-8 character: its lead byte and its continuation bytes
      while (at + length < output.size() &&
             (static_cast<unsigned char>(output[at + length]) & 0xC0) == 0x80) {
        ++length;
      }
      // With 3 columns, "abcd" puts d on a second row, while "abc\r\nd" gives the same two rows
      // and no empty one between, since "\r" cancels the pending wrap.
      if (wrapPending) {
        down();
        column = 0;
        wrapPending = false;
      }
      rows[row][column] = std::string(output.substr(at, length));
      if (column + 1 == columns) {
        wrapPending = true;
      } else {
        ++column;
      }
      at += length;
    }
  }

  std::string screen;
  for (size_t i = 0; i <= row; ++i) {
    std::string text;
    for (const std::string& cell : rows[i]) text += cell;
    // In a blank row nothing is found, and npos + 1 is 0, so the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    screen += text + (i < row ? "\n" : "");
  }
  return screen;
}

}  // namespace tavori::rig
