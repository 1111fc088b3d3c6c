/*
 * Turns JSON text into a MachineDescription, checking the kind and range of what it reads. A file
 * is loaded up to a size bound, parsed into a document, and walked from the top level down, with
 * one function per section. Each of these wraps its JSON object in an ObjectReader, asks for its
 * fields by key, and calls Finish() last so that leftover keys are refused. A field that is absent
 * leaves the target as it was, so defaults come from the description types. A Location travels
 * along with each value, and any failure leaves as an exception carrying its path, so no partly
 * filled description is returned.
 */
#include "Simulator/Description/MachineDescriptionReader.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Simulator/Description/StrictJsonParser.h"

namespace zorvane::sim {

namespace {

using nlohmann::json;

// Scalars are shown by value, while lists and objects are only named, so a message never carries a
// whole subtree. dump() keeps the quotes, so the number 12 and the string "12" can be told apart.
std::string KindOf(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return value.dump();
    case json::value_t::string: return "the string " + value.dump();
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "an unreadable value";
  }
}

// The prefix is a literal because std::uppercase is meant for the digits only: 255 gives 0xFF,
// with a small x.
std::string Hex(uint64_t value) {
  std::ostringstream text;
  text << "0x" << std::uppercase << std::hex << value;
  return text.str();
}

// Where a value sits, for error messages.
class Location {
 public:
  Location(const std::string& source, std::string path) : source_(&source), path_(std::move(path)) {}

  // Returns a longer path and leaves this one unchanged. An empty path adds no dot, so
  // Field("processors"), Element(2), Field("nominal_ratio") builds processors[2].nominal_ratio.
  [[nodiscard]] Location Field(std::string_view key) const {
    return Location(*source_, path_.empty() ? std::string(key) : path_ + "." + std::string(key));
  }
  [[nodiscard]] Location Element(size_t index) const {
    return Location(*source_, path_ + "[" + std::to_string(index) + "]");
  }
  // Being noreturn, this lets callers go on after a failed check without an else branch or a dummy
  // return value.
  [[noreturn]] void Fail(const std::string& problem) const {
    throw MachineDescriptionError(*source_ + ": " + (path_.empty() ? "top level" : path_) +
                                  ": " + problem);
  }
  [[noreturn]] void Expected(const std::string& expectation, const json& found) const {
    Fail("expected " + expectation + ", found " + KindOf(found));
  }

 private:
  // Not owned: the source name must outlive every Location made from it, including those that
  // Field() and Element() derive.
  const std::string* source_;
  std::string path_;
};

// Reads the fields of one JSON object; Finish() refuses the fields nobody asked for.
class ObjectReader {
 public:
  ObjectReader(const json& value, Location location)
      : value_(value), location_(std::move(location)) {
    // Needed before any lookup: find() on a JSON value that is not an object returns end(), so a
    // list would otherwise look like an object with every field absent.
    if (!value_.is_object()) {
      location_.Expected("an object ({ ... })", value_);
    }
  }

  // The value of an optional field, or null when absent.
  const json* Find(std::string_view key) {
    // Recorded even when the field is absent, so that the list of known fields in Finish() is
    // complete.
    known_.insert(std::string(key));
    const auto found = value_.find(key);
    // A field written as null still gives a non-null pointer, to a JSON null. Each caller decides
    // whether that counts as absent.
    return found == value_.end() ? nullptr : &*found;
  }

  // Leaves `out` alone when the field is absent; an explicit null is an error. The default bounds
  // are those of the target type, so 256 for a uint8_t is refused instead of being cut to 0. A
  // caller that passes its own maximum must keep it within Integer, or the cast would drop high
  // bits. Use it with unsigned types: a negative minimum would turn into a huge uint64_t bound.
  template <typename Integer>
  void ReadInteger(std::string_view key, Integer& out,
                   uint64_t minimum = std::numeric_limits<Integer>::min(),
                   uint64_t maximum = std::numeric_limits<Integer>::max()) {
    if (const json* value = Find(key)) {
      out = static_cast<Integer>(IntegerValue(*value, location_.Field(key), minimum, maximum));
    }
  }

  // Here null means the same as absent: both leave `out` untouched rather than resetting it. The
  // bounds have no defaults, so the caller must state them.
  template <typename Integer>
  void ReadOptionalInteger(std::string_view key, std::optional<Integer>& out, uint64_t minimum,
                           uint64_t maximum) {
    if (const json* value = Find(key); value != nullptr && !value->is_null()) {
      out = static_cast<Integer>(IntegerValue(*value, location_.Field(key), minimum, maximum));
    }
  }

  void ReadBoolean(std::string_view key, bool& out) {
    if (const json* value = Find(key)) {
      // Nothing is converted: 0, 1 and "true" are all refused.
      if (!value->is_boolean()) {
        location_.Field(key).Expected("true or false", *value);
      }
      out = value->get<bool>();
    }
  }

  void ReadString(std::string_view key, std::string& out) {
    if (const json* value = Find(key)) {
      if (!value->is_string()) {
        location_.Field(key).Expected("a string", *value);
      }
      out = value->get<std::string>();
    }
  }

  [[nodiscard]] const Location& Where() const { return location_; }

  // Call this after the last read, since a key that has not been asked for yet counts as unknown.
  // It stops at the first such key and lists the known ones in alphabetical order, the order of
  // the set.
  void Finish() const {
    for (const auto& [key, value] : value_.items()) {
      if (!known_.contains(key)) {
        std::string known_list;
        for (const std::string& name : known_) {
          known_list += (known_list.empty() ? "" : ", ") + name;
        }
        location_.Field(key).Fail("unknown field (known fields here: " + known_list + ")");
      }
    }
  }

  // A JSON number, or a hex string such as "0x000606A6", within [minimum, maximum].
  static uint64_t IntegerValue(const json& value, const Location& where, uint64_t minimum,
                               uint64_t maximum) {
    // For the bounds 0 and 31 this reads: an integer from 0 to 31 (0x1F), as a number or a hex
    // string such as "0x1F".
    const std::string expectation = "an integer from " + std::to_string(minimum) + " to " +
                                    std::to_string(maximum) + " (" + Hex(maximum) +
                                    "), as a number or a hex string such as \"" + Hex(maximum) +
                                    "\"";
    uint64_t result = 0;
    // This test has to come first, because is_number_integer() is true for unsigned values as
    // well. A number with a fraction or exponent, even 3.0, is a float and falls through to the
    // last branch.
    if (value.is_number_unsigned()) {
      result = value.get<uint64_t>();
    } else if (value.is_number_integer()) {
      where.Expected(expectation, value);  // negative: an unsigned register never is
    } else if (value.is_string()) {
      const std::string text = value.get<std::string>();
      // The length test also guards the two index accesses after it, and it demands at least one
      // digit, so "0x" alone is refused.
      if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        where.Expected(expectation, value);
      }
      const char* first = text.data() + 2;
      const char* last = text.data() + text.size();
      // from_chars does not accept a 0x prefix in base 16, hence the start two characters in. It
      // stops at the first character that is not a digit, so "0x1G" is caught by end != last, and
      // a value beyond 64 bits is caught by the error code.
      const auto [end, error] = std::from_chars(first, last, result, 16);
      if (error != std::errc() || end != last) {
        where.Expected(expectation, value);
      }
    } else {
      where.Expected(expectation, value);
    }
    // Both notations meet here, so a hex string obeys the same bounds as a number.
    if (result < minimum || result > maximum) {
      where.Expected(expectation, value);
    }
    return result;
  }

 private:
  // Not owned: the parsed document must outlive the reader.
  const json& value_;
  Location location_;
  std::set<std::string> known_;
};

// Hands back the same reference it was given, without a copy, so the list lives only as long as
// the caller's value.
const json& RequireList(const json& value, const Location& where) {
  if (!value.is_array()) {
    where.Expected("a list ([ ... ])", value);
  }
  return value;
}

// A PCI address has five bits for the device and three for the function, hence 31 and 7.
constexpr uint64_t kMaximumPciDevice = 31;
constexpr uint64_t kMaximumPciFunction = 7;
// An ordinary (type 0) PCI configuration header has six base address registers.
constexpr size_t kPciBarCount = 6;

// Expands the entries into one element per processor, in file order. An entry with count 1
// followed by one with count 3 gives four processors, the last three identical, so an entry's
// index in the file is not in general a processor number.
void ReadProcessors(const json& value, const Location& where,
                    std::vector<ProcessorDescription>& processors) {
  const json& list = RequireList(value, where);
  if (list.empty()) {
    where.Fail("expected at least one processor entry (processor 0 is the bootstrap processor)");
  }
  // The list replaces whatever the vector held; it does not add to it.
  processors.clear();
  for (size_t index = 0; index < list.size(); ++index) {
    ObjectReader entry(list[index], where.Element(index));
    uint64_t count = 1;
    // The lower bound of 1 means every entry yields a processor. The upper bound keeps the sum
    // checked below far from overflow.
    entry.ReadInteger("count", count, 1, kMaximumDescribedProcessors);
    ProcessorDescription processor;
    entry.ReadInteger("cpuid_signature", processor.cpuid_signature);
    entry.ReadInteger("platform_id", processor.platform_id);
    entry.ReadInteger("microcode_revision", processor.microcode_revision);
    entry.ReadInteger("nominal_ratio", processor.nominal_ratio);
    entry.ReadInteger("effective_percent", processor.effective_percent, 0,
                      kMaximumEffectivePercent);
    entry.ReadBoolean("enabled", processor.enabled);
    entry.Finish();
    // Checked before the insert, so an oversized machine is refused without allocating it. With
    // 1048575 processors so far, a count of 2 would make 1048577, one more than the limit of 2^20.
    if (processors.size() + count > kMaximumDescribedProcessors) {
      entry.Where().Fail("the machine would have more than " +
                         std::to_string(kMaximumDescribedProcessors) + " processors");
    }
    processors.insert(processors.end(), count, processor);
  }
  // front() exists because the list is not empty and each count is at least 1. Processor 0 always
  // comes from the first entry, so the error points there.
  if (!processors.front().enabled) {
    where.Element(0).Fail("processor 0 is the bootstrap processor and must be enabled");
  }
}

// As in the other section readers, only the fields present are changed: an empty object is
// accepted and leaves the section as it was.
void ReadPlatformRecords(const json& value, const Location& where,
                         PlatformRecordsDescription& records) {
  ObjectReader reader(value, where);
  reader.ReadBoolean("iio_uds_present", records.iio_uds_present);
  reader.ReadBoolean("platform_info_present", records.platform_info_present);
  reader.ReadInteger("platform_info_bus", records.platform_info_bus);
  reader.Finish();
}

// No bounds are given, so each register accepts the full range of its member's type.
void ReadLpcBridge(const json& value, const Location& where, LpcBridgeDescription& bridge) {
  ObjectReader reader(value, where);
  reader.ReadInteger("acpi_base", bridge.acpi_base);
  reader.ReadBoolean("acpi_decode_enabled", bridge.acpi_decode_enabled);
  reader.ReadInteger("io_decode_ranges", bridge.io_decode_ranges);
  reader.ReadInteger("decode_enables", bridge.decode_enables);
  reader.Finish();
}

void ReadSuperIo(const json& value, const Location& where, SuperIoDescription& super_io) {
  ObjectReader reader(value, where);
  reader.ReadInteger("uart_b_activate", super_io.uart_b_activate);
  reader.ReadInteger("uart_a_activate", super_io.uart_a_activate);
  reader.ReadInteger("device_11_register_f0", super_io.device_11_register_f0);
  reader.Finish();
}

void ReadUartState(const json& value, const Location& where, UartStateDescription& uart) {
  ObjectReader reader(value, where);
  reader.ReadInteger("line_control", uart.line_control);
  reader.ReadInteger("divisor", uart.divisor);
  reader.ReadBoolean("fifos_enabled", uart.fifos_enabled);
  reader.Finish();
}

// Each register is checked on its own. No relation between a base and its limit, or between the
// two bus numbers, is enforced here.
void ReadBridge(const json& value, const Location& where, PciBridgeDescription& bridge) {
  ObjectReader reader(value, where);
  reader.ReadInteger("device", bridge.device, 0, kMaximumPciDevice);
  reader.ReadInteger("function", bridge.function, 0, kMaximumPciFunction);
  reader.ReadInteger("secondary_bus", bridge.secondary_bus);
  reader.ReadInteger("subordinate_bus", bridge.subordinate_bus);
  reader.ReadInteger("memory_base", bridge.memory_base);
  reader.ReadInteger("memory_limit", bridge.memory_limit);
  reader.ReadInteger("io_base", bridge.io_base);
  reader.ReadInteger("io_limit", bridge.io_limit);
  reader.ReadInteger("io_base_upper", bridge.io_base_upper);
  reader.ReadInteger("io_limit_upper", bridge.io_limit_upper);
  reader.ReadInteger("pmcsr_offset", bridge.pmcsr_offset);
  // PCI power states run from D0 to D3.
  reader.ReadInteger("power_state", bridge.power_state, 0, 3);
  reader.Finish();
}

void ReadPciUart(const json& value, const Location& where, PciUartDescription& uart) {
  ObjectReader reader(value, where);
  reader.ReadInteger("device", uart.device, 0, kMaximumPciDevice);
  reader.ReadInteger("function", uart.function, 0, kMaximumPciFunction);
  if (const json* bars = reader.Find("bars")) {
    const Location bars_where = where.Field("bars");
    const json& list = RequireList(*bars, bars_where);
    // Fewer than six is accepted, and the vector then has just that many elements; it is not
    // padded.
    if (list.size() > kPciBarCount) {
      bars_where.Fail("expected at most " + std::to_string(kPciBarCount) +
                      " base address registers, found " + std::to_string(list.size()));
    }
    uart.bars.clear();
    for (size_t index = 0; index < list.size(); ++index) {
      // List elements have no key, so ReadInteger() does not fit and the check is called directly.
      // The cast loses nothing because the maximum passed is that of uint32_t.
      uart.bars.push_back(static_cast<uint32_t>(ObjectReader::IntegerValue(
          list[index], bars_where.Element(index), 0, std::numeric_limits<uint32_t>::max())));
    }
  }
  reader.ReadInteger("pmcsr_offset", uart.pmcsr_offset);
  reader.ReadInteger("power_state", uart.power_state, 0, 3);
  reader.Finish();
}

void ReadPciUartPath(const json& value, const Location& where, PciUartPathDescription& path) {
  ObjectReader reader(value, where);
  if (const json* bridges = reader.Find("bridges")) {
    const Location bridges_where = where.Field("bridges");
    const json& list = RequireList(*bridges, bridges_where);
    // Every bridge starts from the type's defaults, so nothing of an earlier list carries over,
    // and each entry is then filled in place at its own index.
    path.bridges.assign(list.size(), PciBridgeDescription{});
    for (size_t index = 0; index < list.size(); ++index) {
      ReadBridge(list[index], bridges_where.Element(index), path.bridges[index]);
    }
  }
  // A null uart counts as absent, while an empty object creates one with default values.
  if (const json* uart = reader.Find("uart"); uart != nullptr && !uart->is_null()) {
    // The optional must hold a value before it is dereferenced on the next line; emplace() also
    // discards any earlier one.
    path.uart.emplace();
    ReadPciUart(*uart, where.Field("uart"), *path.uart);
  }
  reader.Finish();
}

void ReadFirmware(const json& value, const Location& where, FirmwareDescription& firmware) {
  ObjectReader reader(value, where);
  reader.ReadInteger("system_table_revision", firmware.system_table_revision);
  reader.ReadInteger("firmware_revision", firmware.firmware_revision);
  reader.Finish();
}

void ReadFaults(const json& value, const Location& where, FaultDescription& faults) {
  ObjectReader reader(value, where);
  // Zero is refused; leaving the field out or writing null keeps the optional as it was.
  reader.ReadOptionalInteger("fail_allocation", faults.fail_allocation, 1,
                             std::numeric_limits<uint64_t>::max());
  reader.Finish();
}

// The shared Section type ties the target to its reader, so pairing a section with the wrong
// function does not compile. An absent section never reaches `read`; a null one does, and is
// refused there because it is not an object.
template <typename Section>
void ReadSection(ObjectReader& reader, std::string_view key, Section& section,
                 void (*read)(const json&, const Location&, Section&)) {
  if (const json* value = reader.Find(key)) {
    read(*value, reader.Where().Field(key), section);
  }
}

// The description held by a parsed document.
MachineDescription ReadDocument(const json& document, const std::string& source_name) {
  MachineDescription description;
  ObjectReader reader(document, Location(source_name, ""));
  reader.ReadString("name", description.name);
  // The one field without which a description is refused, so it is looked up directly and its
  // absence reported here.
  const json* processors = reader.Find("processors");
  if (processors == nullptr) {
    reader.Where().Field("processors").Fail("expected a list of processor entries; it is missing");
  }
  ReadProcessors(*processors, reader.Where().Field("processors"), description.processors);
  reader.ReadBoolean("mp_services_present", description.mp_services_present);
  ReadSection(reader, "platform_records", description.platform_records, &ReadPlatformRecords);
  reader.ReadInteger("llc_register", description.llc_register);
  // The lower bound refuses a frequency of zero.
  reader.ReadInteger("tsc_frequency_hz", description.tsc_frequency_hz, 1,
                     std::numeric_limits<uint64_t>::max());
  reader.ReadBoolean("tsc_frequency_in_configuration_table",
                     description.tsc_frequency_in_configuration_table);
  reader.ReadInteger("pcie_base", description.pcie_base);
  ReadSection(reader, "lpc_bridge", description.lpc_bridge, &ReadLpcBridge);
  reader.ReadInteger("cmos_rate_select", description.cmos_rate_select);
  ReadSection(reader, "super_io", description.super_io, &ReadSuperIo);
  ReadSection(reader, "uart_at_boot", description.uart_at_boot, &ReadUartState);
  ReadSection(reader, "pci_uart_path", description.pci_uart_path, &ReadPciUartPath);
  ReadSection(reader, "firmware", description.firmware, &ReadFirmware);
  ReadSection(reader, "faults", description.faults, &ReadFaults);
  reader.Finish();
  return description;
}

}  // namespace

MachineDescription ParseMachineDescription(std::string_view text, const std::string& source_name) {
  // Stays outside the try block because its failures are already MachineDescriptionErrors that
  // begin with the source name. The document must live until ReadDocument() returns, as the
  // readers refer into it.
  const json document = ParseStrictJson(text, source_name);
  try {
    return ReadDocument(document, source_name);
  } catch (const json::exception& error) {
    // Every value is checked for its kind before it is read; this is a last line, so that no
    // library error ever leaves the reader without the file's name.
    throw MachineDescriptionError(source_name + ": " + error.what());
  }
}

MachineDescription ReadMachineDescriptionFile(const std::filesystem::path& path) {
  std::error_code error;
  // Opening a directory as a stream succeeds on some platforms and fails only at the first read,
  // so it gets its own message here. With the error_code overload nothing is thrown: a missing
  // path gives false and is reported as one that cannot be opened.
  if (std::filesystem::is_directory(path, error)) {
    throw MachineDescriptionError(path.string() + ": is a directory, not a machine description");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw MachineDescriptionError(path.string() + ": cannot be opened");
  }
  // Read in pieces, at most one piece past the bound, so that an endless file (/dev/zero) is
  // refused as soon as it is too long instead of filling memory.
  std::string text;
  char piece[64 * 1024];
  // A short last read sets the fail state but still delivers bytes, hence the gcount() test. A
  // file of 100000 bytes arrives as 65536 and then 34464, and a third read that delivers nothing
  // ends the loop.
  while (file.read(piece, sizeof piece) || file.gcount() > 0) {
    text.append(piece, static_cast<size_t>(file.gcount()));
    // A file of exactly 64 MiB passes; one more byte is refused.
    if (text.size() > kMaximumDescriptionBytes) {
      throw MachineDescriptionError(
          path.string() + ": longer than the " + std::to_string(kMaximumDescriptionBytes >> 20) +
          " MiB a machine description may have (a group of identical processors is one entry "
          "with a count)");
    }
  }
  // Only bad() marks a real read error here. The end of the file sets the eof and fail bits too,
  // so testing !file would refuse every file.
  if (file.bad()) {
    throw MachineDescriptionError(path.string() + ": cannot be read");
  }
  return ParseMachineDescription(text, path.string());
}

}  // namespace zorvane::sim
