/*
 * Turns the loader's raw time-stamp marks into durations and prints them as tables.
 * ComputeDriverPhases needs a frequency and five marks in rising order, and gives nothing without
 * them; the remaining figures are optional and become 0 when their marks are missing. Results stay
 * in ticks, and DriverPhases::Microseconds converts them only when WritePhaseTable prints a row.
 */
#include "Tools/Ovmf/DriverPhases.h"

#include <cstdio>

namespace zorvane::ovmf {
namespace {

constexpr uint64_t kDelayPerCollectorMicroseconds = 100;
constexpr uint64_t kTscMeasurementMicroseconds = 1'000;

// A missing mark is described in why, if the caller passed one. The caller looks up all its marks
// before it tests them, so with several missing the text names the last.
std::optional<uint64_t> Mark(const DriverPhaseMarks& marks, const char* event, std::string* why) {
  const auto found = marks.ticks.find(event);
  if (found == marks.ticks.end()) {
    if (why != nullptr) {
      *why = std::string("no mark ") + event;
    }
    return std::nullopt;
  }
  return found->second;
}

// A missing key and a recorded 0 look the same to the caller.
uint64_t Lookup(const std::map<std::string, uint64_t>& values, const char* key) {
  const auto found = values.find(key);
  return found == values.end() ? 0 : found->second;
}

uint64_t MedianSample(const std::map<std::string, std::vector<uint64_t>>& samples,
                      const char* key) {
  const auto found = samples.find(key);
  return found == samples.end() ? 0 : MedianOf(found->second);
}

// Later minus Earlier, or 0 when either mark is missing or they are out of order.
uint64_t Between(const DriverPhaseMarks& marks, const char* earlier, const char* later) {
  const uint64_t from = Lookup(marks.ticks, earlier);
  const uint64_t to = Lookup(marks.ticks, later);
  // Marks at 500 and 800 give 300. A missing later mark counts as 0 and so falls under the second
  // test, which also keeps the unsigned subtraction from wrapping.
  return from == 0 || to < from ? 0 : to - from;
}

}  // namespace

double DriverPhases::Microseconds(uint64_t ticks) const {
  // 3,000,000 ticks at 3 GHz are 1,000 microseconds. The ticks become a double before the
  // multiplication, so large counts cannot overflow 64 bits; a zero frequency gives 0 instead of a
  // division by zero.
  return tsc_frequency_hz == 0 ? 0.0
                               : static_cast<double>(ticks) * 1e6 /
                                     static_cast<double>(tsc_frequency_hz);
}

std::optional<DriverPhases> ComputeDriverPhases(const DriverPhaseMarks& marks, std::string* why) {
  if (!marks.tsc_frequency_hz || *marks.tsc_frequency_hz == 0) {
    if (why != nullptr) {
      *why = "no TSC frequency";
    }
    return std::nullopt;
  }
  const auto count_entry = Mark(marks, "mp-count-entry", why);
  const auto count_return = Mark(marks, "mp-count-return", why);
  const auto aps_return = Mark(marks, "all-aps-return", why);
  const auto list_entry = Mark(marks, "new-list-entry", why);
  const auto end = Mark(marks, "return", why);
  if (!count_entry || !count_return || !aps_return || !list_entry || !end) {
    return std::nullopt;
  }
  // The subtractions below are unsigned, so marks out of order would turn into huge durations.
  // Equal marks are allowed and give 0.
  if (!(*count_entry <= *count_return && *count_return <= *aps_return &&
        *aps_return <= *list_entry && *list_entry <= *end)) {
    if (why != nullptr) {
      *why = "marks out of order";
    }
    return std::nullopt;
  }
  DriverPhases phases;
  phases.tsc_frequency_hz = *marks.tsc_frequency_hz;
  // Marks count from the driver's StartImage, so the first one is already the length of the
  // start-up, just as the last one is the total.
  phases.startup_ticks = *count_entry;
  // With the count returned at 4,000 and the processors done at 10,000, collection is 6,000 ticks.
  // The three phases need not add up to the total: the count call itself and the time from
  // all-aps-return to new-list-entry belong to none of them.
  phases.collection_ticks = *aps_return - *count_return;
  phases.page_ticks = *end - *list_entry;
  phases.total_ticks = *end;
  phases.string_calls = Lookup(marks.calls, "NewString") + Lookup(marks.calls, "SetString");
  phases.list_updates = Lookup(marks.calls, "UpdatePackageList");
  phases.new_lists = Lookup(marks.calls, "NewPackageList");
  phases.idle_serial_ticks = MedianSample(marks.idle_dispatch, "serial");
  phases.idle_parallel_ticks = MedianSample(marks.idle_dispatch, "parallel");
  // This is a frequency, not a time; it sits among the ticks because the report reader files every
  // name without a key there.
  phases.tsc_nominal_hz = Lookup(marks.ticks, "tsc-hz-nominal");
  phases.floor_list_ticks = MedianSample(marks.samples, "floor-list");
  phases.first_locate_ticks = Lookup(marks.ticks, "locate-entry");
  phases.tsc_installed_ticks = Lookup(marks.ticks, "install-table-entry");
  phases.code_page_ticks = MedianSample(marks.samples, "code-page");
  DriverSteps& steps = phases.steps;
  steps.before_dispatch_ticks = Between(marks, "mp-count-return", "all-aps-entry");
  // The inside values are time summed over the calls of a member, whereas Between measures the
  // span from one mark to another, whatever ran in it.
  steps.dispatch_ticks = Lookup(marks.inside, "StartupAllAPs");
  steps.list_build_ticks = Between(marks, "all-aps-return", "new-list-entry");
  steps.new_list_ticks = Lookup(marks.inside, "NewPackageList");
  steps.after_list_ticks = Between(marks, "new-list-return", "return");
  steps.pool_ticks = Lookup(marks.inside, "AllocatePool") + Lookup(marks.inside, "FreePool") +
                     Lookup(marks.inside, "AllocatePages") + Lookup(marks.inside, "FreePages");
  return phases;
}

uint64_t CollectionFloorMicroseconds(unsigned processors) {
  // Four processors give 5 * 100 + 1,000 = 1,500 microseconds. The 1ull widens the sum to 64 bits
  // before the addition, so it cannot wrap at the top of unsigned.
  return (processors + 1ull) * kDelayPerCollectorMicroseconds + kTscMeasurementMicroseconds;
}

void WritePhaseTable(std::ostream& out, const std::vector<PhaseRow>& rows) {
  char line[256];
  // The heading and the row format below must keep the same 14 columns and widths, or the table no
  // longer lines up.
  std::snprintf(line, sizeof(line),
                "%-10s %5s %12s %12s %12s %12s %10s %8s %7s %11s %11s %9s %9s %9s\n", "image",
                "vCPUs", "start-up us", "collect us", "page us", "total us", "floor us",
                "strings", "updates", "idle-ser us", "idle-par us", "port us", "tsc-at us",
                "list us");
  out << line;
  for (const PhaseRow& row : rows) {
    const DriverPhases& p = row.phases;
    std::snprintf(line, sizeof(line),
                  "%-10s %5u %12.0f %12.0f %12.0f %12.0f %10llu %8llu %7llu %11.0f %11.0f %9.0f %9.0f "
                  "%9.0f\n",
                  row.image.c_str(), row.processors, p.Microseconds(p.startup_ticks),
                  p.Microseconds(p.collection_ticks), p.Microseconds(p.page_ticks),
                  p.Microseconds(p.total_ticks),
                  static_cast<unsigned long long>(CollectionFloorMicroseconds(row.processors)),
                  static_cast<unsigned long long>(p.string_calls),
                  static_cast<unsigned long long>(p.list_updates),
                  p.Microseconds(p.idle_serial_ticks), p.Microseconds(p.idle_parallel_ticks),
                  p.Microseconds(p.first_locate_ticks), p.Microseconds(p.tsc_installed_ticks),
                  p.Microseconds(p.floor_list_ticks));
    out << line;
  }
  // The second table repeats the four main durations unrounded, with each row's frequency, so the
  // microseconds can be recalculated.
  out << "ticks:\n";
  for (const PhaseRow& row : rows) {
    const DriverPhases& p = row.phases;
    std::snprintf(line, sizeof(line), "%-10s %5u %12llu %12llu %12llu %12llu  at %llu Hz\n",
                  row.image.c_str(), row.processors,
                  static_cast<unsigned long long>(p.startup_ticks),
                  static_cast<unsigned long long>(p.collection_ticks),
                  static_cast<unsigned long long>(p.page_ticks),
                  static_cast<unsigned long long>(p.total_ticks),
                  static_cast<unsigned long long>(p.tsc_frequency_hz));
    out << line;
  }
}

}  // namespace zorvane::ovmf
