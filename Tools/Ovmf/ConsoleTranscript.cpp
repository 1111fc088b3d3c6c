#include "Tools/Ovmf/ConsoleTranscript.h"

#include <vterm.h>

#include <stdexcept>

namespace zorvane::ovmf {
namespace {

ConsoleTranscript& Owner(void* user) { return *static_cast<ConsoleTranscript*>(user); }

bool IsControl(unsigned char byte) {
  constexpr unsigned char kDelete = 0x7F;
  constexpr unsigned char kFirstC1 = 0x80;
  constexpr unsigned char kLastC1 = 0x9F;
  return byte < 0x20 || byte == kDelete || (byte >= kFirstC1 && byte <= kLastC1);
}

// libvterm hands over the rest of the input and takes back as many bytes as the callback
// consumed: the text up to the next control character, which it then parses itself.
int OnText(const char* bytes, size_t length, void* user) {
  size_t text = 0;
  while (text < length && !IsControl(static_cast<unsigned char>(bytes[text]))) {
    ++text;
  }
  Owner(user).AppendText(std::string_view(bytes, text));
  return static_cast<int>(text);
}

int OnControl(unsigned char control, void* user) {
  constexpr unsigned char kLineFeed = 0x0A;
  if (control == kLineFeed) {
    Owner(user).EndLine();
  }
  return 1;
}

int OnEscape(const char*, size_t, void*) { return 1; }

// Any control sequence (cursor placement, erase, colours) separates pieces of text that the
// screen shows in different places; colour changes inside a line do not come from the report
// lines, which are printed in one attribute.
int OnCsi(const char*, const long[], int, const char*, char command, void* user) {
  constexpr char kSelectGraphicRendition = 'm';
  if (command != kSelectGraphicRendition) {
    Owner(user).EndLine();
  }
  return 1;
}

int OnString(const char*, size_t, void*) { return 1; }
int OnResize(int, int, void*) { return 1; }

constexpr VTermParserCallbacks kCallbacks = {
    .text = OnText,
    .control = OnControl,
    .escape = OnEscape,
    .csi = OnCsi,
    .osc = OnString,
    .dcs = OnString,
    .resize = OnResize,
};

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return {};
  }
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

ConsoleTranscript::ConsoleTranscript() : parser_(vterm_new(25, 80)) {
  if (parser_ == nullptr) {
    throw std::runtime_error("cannot create the terminal parser");
  }
  vterm_set_utf8(parser_, 0);
  vterm_parser_set_callbacks(parser_, &kCallbacks, this);
}

ConsoleTranscript::~ConsoleTranscript() { vterm_free(parser_); }

void ConsoleTranscript::Feed(std::string_view bytes) {
  vterm_input_write(parser_, bytes.data(), bytes.size());
}

void ConsoleTranscript::EndLine() {
  std::string line = Trimmed(current_);
  current_.clear();
  if (!line.empty()) {
    lines_.push_back(std::move(line));
  }
}

std::ptrdiff_t ConsoleTranscript::Find(std::string_view prefix, size_t from) const {
  for (size_t index = from; index < lines_.size(); ++index) {
    if (std::string_view(lines_[index]).substr(0, prefix.size()) == prefix) {
      return static_cast<std::ptrdiff_t>(index);
    }
  }
  return -1;
}

}  // namespace zorvane::ovmf
