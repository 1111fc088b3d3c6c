// The firmware's serial console as a person's terminal shows it: the bytes go through libvterm
// (a full terminal emulator), and the screen's text can be read back row by row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace zorvane::ovmf {

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void Feed(std::string_view bytes);

  [[nodiscard]] int Rows() const { return rows_; }
  [[nodiscard]] int Columns() const { return columns_; }
  // Row text in UTF-8, trailing blanks removed.
  [[nodiscard]] std::string RowText(int row) const;
  [[nodiscard]] std::vector<std::string> RowTexts() const;
  // The first row at or below FirstRow that contains Text, or -1.
  [[nodiscard]] int FindRow(std::string_view text, int first_row = 0) const;
  [[nodiscard]] bool Contains(std::string_view text) const { return FindRow(text) >= 0; }
  // The screen as text, one row a line, for failure messages.
  [[nodiscard]] std::string Dump() const;

 private:
  int rows_;
  int columns_;
  VTerm* terminal_;
  VTermScreen* screen_;
};

}  // namespace zorvane::ovmf
