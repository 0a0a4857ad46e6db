#include "render/table.h"

#include <algorithm>

#include "render/text.h"
#include "streams.h"

namespace tavori::render {

namespace {
constexpr size_t kPadding = 2;
}

void Table::write(std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\t':
      case '\v':
        endCell();
        break;
      case '\n':
      case '\f': {
        endCell();
        bool singleCell = lines_.back().size() == 1;
        endLine();
        // A one-cell line takes no part in alignment, so all before it can go out now.
        if (c == '\f' || singleCell) flush();
        break;
      }
      default:
        cell_ += c;
    }
  }
}

void Table::row(const std::vector<json::Value>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    line += textForm(cells[i]);
  }
  write(line + "\n");
}

void Table::header(const std::vector<json::Value>& cells) {
  inHeader_ = boldHeader_;
  row(cells);
  inHeader_ = false;
  std::vector<json::Value> underline;
  for (const json::Value& cell : cells)
    underline.emplace_back(std::string(textForm(cell).size(), '-'));
  row(underline);
}

void Table::endCell() {
  size_t width = displayWidth(cell_);
  lines_.back().push_back({.text = std::move(cell_), .width = width, .bold = inHeader_});
  cell_.clear();
}

void Table::endLine() { lines_.emplace_back(); }

void Table::flush() {
  unterminated_ = !cell_.empty() || !lines_.back().empty();
  if (!cell_.empty()) endCell();
  if (!unterminated_) lines_.pop_back();
  alignColumns();
  writeLines();
  lines_.assign(1, Line{});
}

// Column by column, consecutive lines that have a cell after the one in that column form a
// block sharing one width. A line continues the blocks of its padded columns and ends those of
// the columns it does not pad; the blocks open at a line are always its leftmost columns, so
// one pass with a stack of them finds every block, however many columns there are.
void Table::alignColumns() {
  struct Block {
    size_t firstLine;
    size_t width;
  };
  std::vector<Block> open;  // open[column]
  auto closeLast = [&](size_t endLine) {
    size_t column = open.size() - 1;
    for (size_t i = open.back().firstLine; i < endLine; ++i) {
      lines_[i][column].columnWidth = open.back().width;
    }
    open.pop_back();
  };
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    size_t padded = line.empty() ? 0 : line.size() - 1;  // a line's last cell is never padded
    while (open.size() > padded) closeLast(i);
    while (open.size() < padded) open.push_back({i, 0});
    for (size_t column = 0; column < padded; ++column) {
      open[column].width = std::max(open[column].width, line[column].width + kPadding);
    }
  }
  while (!open.empty()) closeLast(lines_.size());
}

void Table::writeLines() {
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string text;
    const Line& line = lines_[i];
    for (size_t j = 0; j < line.size(); ++j) {
      text += line[j].bold ? "\033[1m" + line[j].text + "\033[0m" : line[j].text;
      if (j + 1 < line.size()) text.append(line[j].columnWidth - line[j].width, ' ');
    }
    if (!(unterminated_ && i + 1 == lines_.size())) text += '\n';  // a last line keeps its end
    tavori::write(out_, text);
  }
}

}  // namespace tavori::render
