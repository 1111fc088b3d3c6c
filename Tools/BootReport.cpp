/*
 * Turns the result of one simulated boot into a report, either as text on a stream or as a JSON
 * object. Both forms draw on the same BootResult, and both ask DescribeLiveBlock about each block
 * left allocated. That lookup goes through the machine's configuration table and may read the
 * block's memory, so the machine and its pool have to be still there when the report is made. The
 * text form leaves out most lines that have nothing to tell, while the JSON form keeps its keys
 * and uses null or an empty array.
 */
#include "Tools/BootReport.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "Platform/Uefi/ConfigurationTableGuids.h"
#include "Simulator/Hii/GuidText.h"
#include "Tools/ReportDocument.h"
#include "Tools/StatusText.h"

namespace zorvane::tool {

namespace {

// Only a count of 1 takes the singular, so zero gives "0 blocks". The words may include a verb, as
// in "allocation was" and "allocations were".
std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Looks for a configuration table entry that points exactly at the block's start; the first match
// decides. A block without such an entry is called a leak, even if something else still points to
// it.
std::string DescribeLiveBlock(sim::Machine& machine, const sim::PoolBlock& block) {
  const EFI_SYSTEM_TABLE* system_table = machine.Firmware().SystemTable();
  for (UINTN index = 0; index < system_table->NumberOfTableEntries; ++index) {
    const EFI_CONFIGURATION_TABLE& entry = system_table->ConfigurationTable[index];
    if (entry.VendorTable != block.address) {
      continue;
    }
    // The size check comes before the copy, which reads 8 bytes. A smaller block under this GUID
    // gets the general description below instead.
    if (GuidsEqual(entry.VendorGuid, TscFrequencyGuid) && block.size >= sizeof(uint64_t)) {
      uint64_t frequency = 0;
      std::memcpy(&frequency, block.address, sizeof frequency);
      return "the TSC frequency cell of the configuration table (" + std::to_string(frequency) +
             " Hz)";
    }
    return "configuration table entry " + sim::GuidText(entry.VendorGuid);
  }
  return "not referenced by the firmware: a leak";
}

namespace {

void WriteMachineAndStatus(std::ostream& out, const BootReportContext& context,
                           const sim::MachineDescription& description,
                           const sim::BootResult& result) {
  out << "machine: " << context.machine_source;
  if (!description.name.empty()) {
    out << " (" << description.name << ")";
  }
  out << ", " << Plural(description.processors.size(), "processor", "processors") << "\n";
  out << "driver: " << context.driver_path << "\n";
  // An aborted boot has no status returned by the driver, so the reason for the abort takes its
  // place.
  if (result.aborted) {
    out << "status: boot aborted: " << *result.aborted << "\n";
  } else {
    // "0x", up to 16 hex digits and the terminating zero take 19 bytes. The cast below gives the
    // argument the width that PRIX64 expects.
    char code[24];
    std::snprintf(code, sizeof code, "0x%" PRIX64, static_cast<uint64_t>(result.status));
    out << "status: " << StatusName(result.status) << " (" << code << ")\n";
  }
}

// The pool's balance and every block still allocated, then what the pool refused or caught.
void WritePoolReport(std::ostream& out, sim::Machine& machine, const sim::BootResult& result) {
  const sim::PoolStatistics& pool = result.pool;
  // The number of blocks still allocated is the length of the leak list, not allocations minus
  // frees. After an abort the two can differ, because the blocks held at that moment are in a list
  // of their own. The colon appears only when a list follows.
  out << "pool: " << Plural(pool.allocations, "allocation", "allocations") << ", "
      << Plural(pool.frees, "free", "frees") << ", peak " << pool.peak_bytes << " bytes; "
      << Plural(result.leaks.size(), "block", "blocks") << " still allocated"
      << (result.leaks.empty() ? "\n" : ":\n");
  for (const sim::PoolBlock& block : result.leaks) {
    out << "  " << block.size << " bytes (allocation " << block.allocation_number
        << "): " << DescribeLiveBlock(machine, block) << "\n";
  }
  // These blocks are summed up and not described one by one: one block of 24 bytes gives "1 block
  // (24 bytes)".
  if (!result.held_when_aborted.empty()) {
    uint64_t bytes = 0;
    for (const sim::PoolBlock& block : result.held_when_aborted) {
      bytes += block.size;
    }
    out << "pool: " << Plural(result.held_when_aborted.size(), "block", "blocks") << " ("
        << bytes << " bytes) still held when the boot was aborted (not leaks: the driver never "
        << "got to free them)\n";
  }
  if (pool.failed_allocations != 0) {
    out << "pool: " << Plural(pool.failed_allocations, "allocation was", "allocations were")
        << " refused\n";
  }
  for (const sim::PoolError& error : result.pool_errors) {
    out << "pool error: " << error.Describe() << "\n";
  }
  // The type is cast to a number because the stream is to show its value, which also covers types
  // without a name.
  for (const sim::PoolBlock& block : result.other_type_allocations) {
    out << "pool: allocation " << block.allocation_number << " asked for memory type "
        << static_cast<uint32_t>(block.type) << ", not EfiBootServicesData\n";
  }
}

// Breakpoints, hardware faults and firmware services the simulated machine does not offer.
void WriteFaults(std::ostream& out, const sim::BootResult& result) {
  if (result.breakpoints != 0) {
    out << "breakpoints: " << result.breakpoints << "\n";
  }
  for (const sim::HardwareFault& fault : result.hardware_faults) {
    out << "hardware fault on processor " << fault.processor << ": " << fault.message << "\n";
  }
  for (const std::string& name : result.unsupported_calls) {
    out << "unsupported firmware service called: " << name << "\n";
  }
}

// The byte count is that of the raw output, while the lines come from its printable form, so the
// two need not add up. A newline at the very end adds no empty line, since getline returns nothing
// after it.
void WriteUartOutput(std::ostream& out, const std::string& uart_output) {
  out << "debug UART (COM A): " << Plural(uart_output.size(), "byte", "bytes")
      << (uart_output.empty() ? "\n" : ":\n");
  if (!uart_output.empty()) {
    std::istringstream lines(PrintableUartText(uart_output));
    for (std::string line; std::getline(lines, line);) {
      out << "  | " << line << "\n";
    }
  }
}

}  // namespace

void WriteBootReport(std::ostream& out, const BootReportContext& context, sim::Machine& machine,
                     const sim::BootResult& result) {
  WriteMachineAndStatus(out, context, machine.Description(), result);
  WritePoolReport(out, machine, result);
  WriteFaults(out, result);
  WriteUartOutput(out, result.uart_output);
}

// The ordered JSON type writes keys in the order they are added, so the order in the code is the
// order in the document.
nlohmann::ordered_json BootReportJson(const BootReportContext& context, sim::Machine& machine,
                                      const sim::BootResult& result) {
  using json = nlohmann::ordered_json;
  const sim::MachineDescription& description = machine.Description();
  const sim::PoolStatistics& pool = result.pool;
  // Starts as an explicit array, here and for the lists below, because a default json value is
  // null and an empty list would then not come out as [].
  json left = json::array();
  for (const sim::PoolBlock& block : result.leaks) {
    // Each inner pair begins with a string, which makes the braces an object and not an array of
    // arrays.
    left.push_back({{"bytes", block.size},
                    {"allocation", block.allocation_number},
                    {"what", DescribeLiveBlock(machine, block)}});
  }
  json errors = json::array();
  for (const sim::PoolError& error : result.pool_errors) {
    errors.push_back(error.Describe());
  }
  json other_types = json::array();
  for (const sim::PoolBlock& block : result.other_type_allocations) {
    other_types.push_back({{"allocation", block.allocation_number},
                           {"memory_type", static_cast<uint32_t>(block.type)}});
  }
  json hardware = json::array();
  for (const sim::HardwareFault& fault : result.hardware_faults) {
    hardware.push_back({{"processor", fault.processor}, {"message", fault.message}});
  }
  // Used twice: as the text itself and as the source of the assertion lines. The byte count still
  // comes from the raw output.
  const std::string text = PrintableUartText(result.uart_output);
  // An aborted boot has a null status and its reason under "aborted"; a finished one has its
  // status and a null "aborted". Both arms of each choice have to be json values, hence the
  // explicit json(nullptr).
  return json{
      {"machine",
       {{"source", context.machine_source},
        {"name", description.name.empty() ? json(nullptr) : json(description.name)},
        {"processors", description.processors.size()}}},
      {"driver", context.driver_path},
      {"status", result.aborted ? json(nullptr) : StatusJson(result.status)},
      {"aborted", result.aborted ? json(*result.aborted) : json(nullptr)},
      {"debug_port",
       {{"bytes", result.uart_output.size()}, {"text", text}, {"assertions", AssertionLines(text)}}},
      {"pool",
       {{"allocations", pool.allocations},
        {"frees", pool.frees},
        {"peak_bytes", pool.peak_bytes},
        {"refused", pool.failed_allocations},
        {"left", std::move(left)},
        {"errors", std::move(errors)},
        {"other_memory_types", std::move(other_types)}}},
      {"faults",
       {{"breakpoints", result.breakpoints},
        {"hardware", std::move(hardware)},
        {"unsupported_calls", result.unsupported_calls}}},
  };
}

}  // namespace zorvane::tool
