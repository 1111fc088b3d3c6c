#include "Simulator/Description/StrictJsonParser.h"

#include <optional>
#include <vector>

#include "Simulator/Description/MachineDescriptionReader.h"

namespace zorvane::sim {

namespace {

using nlohmann::json;

// "line:column" of a byte offset of the text.
std::string PositionOf(std::string_view text, size_t offset) {
  size_t line = 1;
  size_t column = 1;
  for (size_t index = 0; index < offset && index < text.size(); ++index) {
    if (text[index] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// Builds the document from the parser's events. Values are only ever added to the innermost
// open object or array, so the pointers to the open ones stay valid. A repeated key is found in
// the object itself, in logarithmic time: the parser's own callback mode, which this replaces,
// made the whole parse grow with the square of the entries of a list.
class DocumentBuilder : public nlohmann::json_sax<json> {
 public:
  explicit DocumentBuilder(std::string_view text) : text_(text) {}

  bool null() override { return Add(nullptr); }
  bool boolean(bool value) override { return Add(value); }
  bool number_integer(number_integer_t value) override { return Add(value); }
  bool number_unsigned(number_unsigned_t value) override { return Add(value); }
  bool number_float(number_float_t value, const string_t&) override { return Add(value); }
  bool string(string_t& value) override { return Add(std::move(value)); }
  bool binary(binary_t&) override { return Fail("binary values are not JSON text"); }

  bool start_object(std::size_t) override { return Open(json::object(), false); }
  bool start_array(std::size_t) override { return Open(json::array(), true); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& key) override {
    Frame& frame = open_.back();
    frame.key = std::move(key);
    if (frame.value->contains(frame.key)) {
      return Fail(" " + Path() + ": given twice (the second would silently replace the first)");
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) override {
    std::string what = error.what();
    if (error.id == kNumberOverflow) {
      // The parser stands just past the number: name where it starts.
      const size_t start = position >= token.size() ? position - token.size() : 0;
      return Fail(PositionOf(text_, start) + ": the number " + token +
                  " is too large (it does not fit a 64-bit floating-point value)");
    }
    if (const size_t detail = what.find("syntax error"); detail != std::string::npos) {
      what = what.substr(detail);
    }
    // The position is 1-based and points just past the offending character.
    return Fail(PositionOf(text_, position > 0 ? position - 1 : 0) + ": not valid JSON: " + what);
  }

  [[nodiscard]] json TakeDocument() { return std::move(document_); }
  [[nodiscard]] const std::optional<std::string>& Failure() const { return failure_; }

 private:
  // nlohmann's out_of_range 406: "number overflow parsing '...'".
  static constexpr int kNumberOverflow = 406;

  struct Frame {
    json* value;
    bool is_array;
    size_t next_index = 0;
    std::string key;
  };

  // Where the next value goes: the document itself, the open array's end, or the open object's
  // latest key.
  json* Slot() {
    if (open_.empty()) {
      return &document_;
    }
    Frame& frame = open_.back();
    if (frame.is_array) {
      ++frame.next_index;
      frame.value->push_back(nullptr);
      return &frame.value->back();
    }
    return &(*frame.value)[frame.key];
  }

  bool Add(json value) {
    *Slot() = std::move(value);
    return true;
  }

  bool Open(json empty, bool is_array) {
    json* slot = Slot();
    *slot = std::move(empty);
    open_.push_back(Frame{slot, is_array, 0, {}});
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  bool Fail(std::string message) {
    failure_ = std::move(message);
    return false;
  }

  // The path of the latest key, such as processors[1].nominal_ratio.
  [[nodiscard]] std::string Path() const {
    std::string path;
    for (const Frame& frame : open_) {
      if (frame.is_array) {
        path += "[" + std::to_string(frame.next_index - 1) + "]";
      } else {
        path += (path.empty() ? "" : ".") + frame.key;
      }
    }
    return path;
  }

  std::string_view text_;
  json document_;
  std::vector<Frame> open_;
  std::optional<std::string> failure_;
};

}  // namespace

json ParseStrictJson(std::string_view text, const std::string& source_name) {
  DocumentBuilder builder(text);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder);
  if (const auto& failure = builder.Failure()) {
    throw MachineDescriptionError(source_name + ":" + *failure);
  }
  if (!parsed) {
    throw MachineDescriptionError(source_name + ": not valid JSON");
  }
  return builder.TakeDocument();
}

}  // namespace zorvane::sim
