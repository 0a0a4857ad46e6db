#include "render/table.h"

#include "render/text.h"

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
  row(cells);
  std::vector<json::Value> underline;
  for (const json::Value& cell : cells) underline.emplace_back(std::string(textForm(cell).size(), '-'));
  row(underline);
}

void Table::endCell() {
  size_t width = displayWidth(cell_);
  lines_.back().push_back({std::move(cell_), width});
  cell_.clear();
}

void Table::endLine() { lines_.emplace_back(); }

void Table::flush() {
  unterminated_ = !cell_.empty() || !lines_.back().empty();
  if (!cell_.empty()) endCell();
  if (!unterminated_) lines_.pop_back();
  format(0, lines_.size());
  lines_.assign(1, Line{});
  widths_.clear();
}

// Column by column, from the left: consecutive lines that have a cell in the next column form
// a block sharing one width; lines without one end the block.
void Table::format(size_t first, size_t last) {
  size_t column = widths_.size();
  for (size_t at = first; at < last; ++at) {
    if (column + 1 >= lines_[at].size()) continue;
    writeLines(first, at);
    first = at;
    size_t width = 0;
    for (; at < last && column + 1 < lines_[at].size(); ++at) {
      width = std::max(width, lines_[at][column].width + kPadding);
    }
    widths_.push_back(width);
    format(first, at);
    widths_.pop_back();
    first = at;
  }
  writeLines(first, last);
}

void Table::writeLines(size_t first, size_t last) {
  for (size_t i = first; i < last; ++i) {
    std::string text;
    const Line& line = lines_[i];
    for (size_t j = 0; j < line.size(); ++j) {
      text += line[j].text;
      if (j < widths_.size() && j + 1 < line.size()) {
        text.append(widths_[j] - line[j].width, ' ');
      }
    }
    if (!(unterminated_ && i + 1 == lines_.size())) text += '\n';  // a last line keeps its end
    std::fwrite(text.data(), 1, text.size(), out_);
  }
}

}  // namespace tavori::render
