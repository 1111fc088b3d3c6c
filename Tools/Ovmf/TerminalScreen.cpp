/*
 * Passes console bytes to a libvterm terminal and reads its grid of cells back as UTF-8. RowText
 * does the reading for RowTexts, FindRow and Dump, so they share its trimming and show whatever
 * has been fed up to the call.
 */
#include "Tools/Ovmf/TerminalScreen.h"

#include <vterm.h>

#include <algorithm>
#include <stdexcept>

namespace zorvane::ovmf {
namespace {

// Lead byte first, then six bits a byte: U+2500, a box-drawing line, becomes E2 94 80.
void AppendUtf8(std::string& out, uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

TerminalScreen::TerminalScreen(int rows, int columns)
    : rows_(rows), columns_(columns), terminal_(vterm_new(rows, columns)) {
  if (terminal_ == nullptr) {
    throw std::runtime_error("cannot create the terminal emulator");
  }
  // OVMF's terminal driver speaks PC-ANSI: box-drawing characters are single code page 437
  // bytes, not UTF-8.
  vterm_set_utf8(terminal_, 0);
  // The screen belongs to the terminal and is freed with it, so the destructor frees only
  // terminal_.
  screen_ = vterm_obtain_screen(terminal_);
  vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(terminal_); }

void TerminalScreen::Feed(std::string_view bytes) {
  vterm_input_write(terminal_, bytes.data(), bytes.size());
}

std::string TerminalScreen::RowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    // Zero means a position outside the screen, so a row out of range gives empty text.
    if (vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell) == 0) {
      break;
    }
    // An empty cell becomes a blank, which keeps the text behind it in its place.
    if (cell.chars[0] == 0) {
      text.push_back(' ');
      continue;
    }
    // A cell may hold a base character followed by combining ones.
    for (int index = 0; index < VTERM_MAX_CHARS_PER_CELL && cell.chars[index] != 0; ++index) {
      AppendUtf8(text, cell.chars[index]);
    }
    // Skips the further columns a wide character covers; a position in the text is therefore not
    // always a column.
    if (cell.width > 1) {
      column += cell.width - 1;
    }
  }
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

std::vector<std::string> TerminalScreen::RowTexts() const {
  std::vector<std::string> rows;
  for (int row = 0; row < rows_; ++row) {
    rows.push_back(RowText(row));
  }
  return rows;
}

int TerminalScreen::FindRow(std::string_view text, int first_row) const {
  for (int row = std::max(first_row, 0); row < rows_; ++row) {
    // A match lies within one row, and blanks at the end of a row are already gone, so text that
    // ends in blanks may not be found there.
    if (RowText(row).find(text) != std::string::npos) {
      return row;
    }
  }
  return -1;
}

std::string TerminalScreen::Dump() const {
  std::string dump;
  for (const std::string& row : RowTexts()) {
    // The bar marks the left edge, making leading blanks and empty rows visible.
    dump += "|" + row + "\n";
  }
  return dump;
}

}  // namespace zorvane::ovmf
