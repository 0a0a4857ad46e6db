#pragma once

// An aligned-column table: cells end with a tab, lines with a line feed; each column is padded
// to its widest cell plus two, block by block, and a line's last cell is never padded.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace tavori::render {

class Table {
 public:
  // With `boldHeader`, the header's cells are written in bold; widths count their text only.
  explicit Table(std::FILE* out, bool boldHeader = false) : out_(out), boldHeader_(boldHeader) {}

  // Text as the table reads it: a tab ends a cell, a line feed ends a line; cell values are
  // not escaped, so their own tabs and line feeds split cells and lines too.
  void write(std::string_view text);

  // A row of the cells' default text forms.
  void row(const std::vector<json::Value>& cells);
  // A row, then one of hyphens as long (in bytes) as each of its cells.
  void header(const std::vector<json::Value>& cells);

  // Writes every buffered line. A line of one cell flushes by itself.
  void flush();

 private:
  struct Cell {
    std::string text;
    size_t width = 0;
    size_t columnWidth = 0;  // what the cell is padded to, unless it ends its line
    bool bold = false;
  };
  using Line = std::vector<Cell>;

  void endCell();
  void endLine();
  void alignColumns();
  void writeLines();

  std::FILE* out_;
  bool boldHeader_ = false;
  bool inHeader_ = false;  // the cells being read are the header's
  std::vector<Line> lines_{Line{}};
  std::string cell_;
  bool unterminated_ = false;  // the last line being flushed has no line feed yet
};

}  // namespace tavori::render
