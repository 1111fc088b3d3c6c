// The driver's time in real firmware, split at the firmware calls that bound its phases (the
// loader's marks, see Tests/Firmware/Apps/DriverPhaseProbes.h):
//   start-up    StartImage to the driver's GetNumberOfProcessors (debug port, firmware tables,
//               the 1 ms TSC measurement, locating the MP services)
//   collection  GetNumberOfProcessors' return to StartupAllAPs' return (the string tables, the
//               bootstrap processor's collector, every application processor's)
//   page        NewPackageList to the driver's return (registration, every line, the update)
//   total       StartImage to its return
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Tools/Ovmf/CheckerReport.h"

namespace zorvane::ovmf {

// The collection and the page, finer (0 where a mark is missing): GetNumberOfProcessors' return
// to StartupAllAPs (the tables and the bootstrap processor's record), the ticks inside
// StartupAllAPs, its return to NewPackageList (the finished list, in one registration), the ticks
// inside NewPackageList, its return to the driver's (the releases, or in the string-by-string
// page every string and the update); and the ticks inside the driver's own AllocatePool,
// FreePool, AllocatePages and FreePages calls, wherever they fall.
struct DriverSteps {
  uint64_t before_dispatch_ticks = 0;
  uint64_t dispatch_ticks = 0;
  uint64_t list_build_ticks = 0;
  uint64_t new_list_ticks = 0;
  uint64_t after_list_ticks = 0;
  uint64_t pool_ticks = 0;
};
inline constexpr uint64_t DriverSteps::*kDriverStepMembers[] = {
    &DriverSteps::before_dispatch_ticks, &DriverSteps::dispatch_ticks,
    &DriverSteps::list_build_ticks,      &DriverSteps::new_list_ticks,
    &DriverSteps::after_list_ticks,      &DriverSteps::pool_ticks};

struct DriverPhases {
  uint64_t tsc_frequency_hz = 0;
  uint64_t startup_ticks = 0;
  uint64_t collection_ticks = 0;
  uint64_t page_ticks = 0;
  uint64_t total_ticks = 0;
  uint64_t string_calls = 0;  // NewString and SetString
  uint64_t list_updates = 0;  // UpdatePackageList
  uint64_t new_lists = 0;     // NewPackageList
  // The firmware's StartupAllAPs of an empty procedure, one processor after another and all at
  // once (0 when not measured): the part of any collection that is the MP services' own. The
  // median of the boot's samples.
  uint64_t idle_serial_ticks = 0;
  uint64_t idle_parallel_ticks = 0;
  // The same ticks against the 250 ms the loader's Stall was asked for (tsc_frequency_hz counts
  // the ACPI timer ticks that really passed): far apart when the host held the virtual processor.
  uint64_t tsc_nominal_hz = 0;
  // After the driver: one NewPackageList of a copy of the finished page's package list (0 when
  // not measured), the median of the boot's samples.
  uint64_t floor_list_ticks = 0;
  // Inside start-up (0 when not marked): the driver's first LocateProtocol, behind the debug
  // port's set-up and the firmware tables, and its InstallConfigurationTable of the measured TSC
  // frequency, behind the HII protocols, the HOB list and the 1 ms measurement.
  uint64_t first_locate_ticks = 0;
  uint64_t tsc_installed_ticks = 0;
  // After the driver: the first run of a fresh page of code less a second run (0 when not
  // measured), the median of the boot's samples. Under TCG it grows with the processor count,
  // and the driver pays it once for each page of its code it runs; the floor pays none.
  uint64_t code_page_ticks = 0;
  DriverSteps steps;

  [[nodiscard]] double Microseconds(uint64_t ticks) const;
};

// The middle value, or the mean of the two middle ones; 0 for none.
template <typename Value>
[[nodiscard]] Value MedianOf(std::vector<Value> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Nothing when a mark is missing or out of order; Why then says which.
[[nodiscard]] std::optional<DriverPhases> ComputeDriverPhases(const DriverPhaseMarks& marks,
                                                              std::string* why = nullptr);

// The collection's floor in microseconds for N processors: 100 us of delay on each, another on
// the bootstrap processor, and the 1 ms TSC measurement.
[[nodiscard]] uint64_t CollectionFloorMicroseconds(unsigned processors);

struct PhaseRow {
  std::string image;  // profile name or file
  unsigned processors = 0;
  DriverPhases phases;
};

// A fixed-width table of the rows: every phase in ticks and microseconds, the floor, and the
// firmware's empty dispatch.
void WritePhaseTable(std::ostream& out, const std::vector<PhaseRow>& rows);

}  // namespace zorvane::ovmf
