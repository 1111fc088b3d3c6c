// What the test volume's applications reported over the console (their "Z..." lines, see
// Tests/Firmware/Apps/PageCheck.cpp and Loader.cpp), and what the driver's debug port said.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tools/Ovmf/ConsoleTranscript.h"

namespace zorvane::ovmf {

// The page as read back from the firmware's HII database in one language.
struct PageReadBack {
  std::string title;
  std::vector<std::string> lines;  // every TEXT statement of the form, in form order
  bool complete = false;           // the "end" line came and its count matched
};

struct ImageRun {
  uint64_t status = 0;
  uint64_t ticks = 0;  // time-stamp counter ticks from StartImage to its return
};

// The loader's marks of the driver's phases ("ZPHASE" lines, Tests/Firmware/Apps/
// DriverPhaseProbes.h): ticks of the time-stamp counter since the driver's StartImage.
struct DriverPhaseMarks {
  std::optional<uint64_t> tsc_frequency_hz;  // the loader's own 100 ms measurement
  std::map<std::string, uint64_t> ticks;     // by event: "mp-count-entry", ..., "return"
  // Every value of an event in the order printed ("floor-list" comes several times); ticks
  // holds the first.
  std::map<std::string, std::vector<uint64_t>> samples;
  std::map<std::string, uint64_t> calls;     // by protocol member: "NewString", ...
  std::map<std::string, uint64_t> inside;    // ticks spent in each member over its calls
  // The firmware's StartupAllAPs of an empty procedure after the driver, by mode ("serial",
  // "parallel"): ticks from call to return, of every call in order.
  std::map<std::string, std::vector<uint64_t>> idle_dispatch;
};

// The PCI Express configuration window of the ACPI MCFG table (its first allocation).
struct PciExpressWindow {
  uint64_t base = 0;
  unsigned first_bus = 0;
  unsigned last_bus = 0;
};

struct CheckerReport {
  std::optional<unsigned> package_lists;  // lists that carry the page's form set GUID
  std::map<std::string, PageReadBack> pages;  // by language tag
  std::optional<uint64_t> tsc_frequency_hz;   // the configuration table's entry
  std::optional<PciExpressWindow> pcie_window;
  std::optional<ImageRun> driver_run;
  DriverPhaseMarks phase_marks;
  std::vector<uint16_t> prompt_ids;  // string id of every statement of the form, in form order
  std::optional<std::string> hob_records;  // the platform-record driver's line, if it ran
  bool checker_ready = false;
  std::vector<std::string> assertions;  // the driver's "ASSERT ..." reports
  std::vector<std::string> exceptions;  // processor exception reports of the firmware
  std::vector<std::string> problems;    // report lines that could not be read
};

[[nodiscard]] CheckerReport ReadCheckerReport(const ConsoleTranscript& transcript);

// The "\uXXXX" escapes of the checker's lines back to UTF-8.
[[nodiscard]] std::string DecodeCheckerText(const std::string& text);

}  // namespace zorvane::ovmf
