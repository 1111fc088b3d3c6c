// The lines of text that went over the serial console, in order, whatever the screen later did
// with them. libvterm's parser separates the text from the control functions; a line ends at a
// line feed or wherever the firmware moved the cursor or cleared the screen.
//
// The console carries both the firmware's text console (the test applications' report lines)
// and the driver's own debug port output (assertion reports), since both use the first UART.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;

namespace zorvane::ovmf {

class ConsoleTranscript {
 public:
  ConsoleTranscript();
  ~ConsoleTranscript();
  ConsoleTranscript(const ConsoleTranscript&) = delete;
  ConsoleTranscript& operator=(const ConsoleTranscript&) = delete;

  void Feed(std::string_view bytes);

  // Completed lines, trimmed of blanks at both ends; empty lines are dropped.
  [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }
  // The first completed line at or after index From that starts with Prefix, or -1.
  [[nodiscard]] std::ptrdiff_t Find(std::string_view prefix, size_t from = 0) const;

  // Parser callbacks (libvterm's C interface).
  void AppendText(std::string_view text) { current_.append(text); }
  void EndLine();

 private:
  VTerm* parser_;
  std::string current_;
  std::vector<std::string> lines_;
};

}  // namespace zorvane::ovmf
