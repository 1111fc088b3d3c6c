// The real image in real firmware: Zorvane.efi (qemu-q35 profile) booted by Debian's OVMF on
// QEMU's q35 machine under TCG, its page read back from the firmware's own HII database by the
// page checker, for several processor counts, without and with the platform records.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/Firmware/OvmfTestSupport.h"
#include "Tools/Ovmf/DriverPhases.h"
#include "ZorvaneProfile.h"  // the qemu-q35 profile's build settings

namespace zorvane::ovmf::test {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Checks every part of the report that does not depend on the platform records.
void ExpectPageOfMachine(const CheckerBoot& checked, const VirtualMachine& machine) {
  const CheckerReport& report = checked.report;
  ASSERT_TRUE(report.checker_ready);
  EXPECT_TRUE(report.problems.empty()) << report.problems.front();
  EXPECT_EQ(report.package_lists, 1u) << "one package list under the page's form set GUID";
  ASSERT_TRUE(report.driver_run.has_value()) << ConsoleTail(*checked.boot);
  EXPECT_EQ(report.driver_run->status, 0u) << "the driver returns EFI_SUCCESS";

  const std::vector<std::string> expected = ExpectedPageLines(machine);
  const PageReadBack& english = report.pages.at("en-US");
  EXPECT_TRUE(english.complete);
  EXPECT_EQ(english.title, "All Cpu Information");
  EXPECT_EQ(english.lines, expected);
  ASSERT_EQ(english.lines.size(), 1 + 8 * machine.processors);

  const PageReadBack& french = report.pages.at("fr-FR");
  EXPECT_TRUE(french.complete);
  EXPECT_EQ(french.title, "French: All Cpu Information");
  EXPECT_EQ(french.lines, english.lines) << "every added line reads the same in both languages";

  // Its value is not bounded here: the 1 ms measurement against the ACPI timer is only as good
  // as the host lets the virtual processor run, and a loaded host preempts it mid-measurement.
  ASSERT_TRUE(report.tsc_frequency_hz.has_value())
      << "the TSC frequency entry is in the configuration table";
  EXPECT_GT(*report.tsc_frequency_hz, 0u);
  EXPECT_TRUE(report.exceptions.empty()) << report.exceptions.front();
  ASSERT_TRUE(report.pcie_window.has_value()) << "the firmware publishes an ACPI MCFG table";
  EXPECT_EQ(report.pcie_window->base, PcdPciExpressBaseAddress)
      << "the qemu-q35 profile's PCI Express window is the one the machine declares";
  EXPECT_EQ(report.pcie_window->first_bus, 0u);

  // The driver's phases, against the floor of (N + 1) x 100 us of delays and the 1 ms
  // measurement; shown, not bounded (a loaded host stretches any of them).
  EXPECT_EQ(report.prompt_ids.size(), english.lines.size()) << "a string id for every statement";
  std::string why;
  const auto phases = ComputeDriverPhases(report.phase_marks, &why);
  ASSERT_TRUE(phases.has_value()) << why << "\n" << ConsoleTail(*checked.boot);
  EXPECT_EQ(phases->total_ticks, report.driver_run->ticks) << "StartImage to its return";
  ::testing::Test::RecordProperty("driver_microseconds",
                                  std::to_string(phases->Microseconds(phases->total_ticks)));
  ::testing::Test::RecordProperty("floor_microseconds",
                                  std::to_string(CollectionFloorMicroseconds(machine.processors)));
  std::ostringstream table;
  WritePhaseTable(table, {{"qemu-q35", machine.processors, *phases}});
  std::printf("%s", table.str().c_str());

  EXPECT_EQ(english.lines, SimulatedPageLines(machine, checked.boot->WorkDir()))
      << "the simulator shows the same page for the machine's description";
}

class PlainOvmfTest : public ::testing::TestWithParam<unsigned> {};

// Plain OVMF has neither platform record: every processor reports both, its LLC line shows
// "0.0", and nothing else is reported.
TEST_P(PlainOvmfTest, PageShowsEveryVirtualProcessor) {
  const VirtualMachine machine{.processors = GetParam()};
  CheckerBoot checked = BootToChecker(machine);
  ASSERT_NO_FATAL_FAILURE(ExpectPageOfMachine(checked, machine));
  const std::vector<std::string>& assertions = checked.report.assertions;
  ASSERT_EQ(assertions.size(), 2 * machine.processors) << ConsoleTail(*checked.boot);
  for (size_t index = 0; index < assertions.size(); ++index) {
    EXPECT_TRUE(EndsWith(assertions[index], index % 2 == 0 ? ": IioUds" : ": PlatformInfo"))
        << assertions[index];
  }
  EXPECT_FALSE(checked.report.hob_records.has_value());
  ShutDownAndExpectExit(*checked.boot);
}

INSTANTIATE_TEST_SUITE_P(ProcessorCounts, PlainOvmfTest, ::testing::Values(1u, 2u, 4u, 16u),
                         [](const auto& info) { return "Smp" + std::to_string(info.param); });

struct RecordsCase {
  const char* name;
  bool llc_register_device;
};

void PrintTo(const RecordsCase& records, std::ostream* out) { *out << records.name; }

class PlatformRecordsTest : public ::testing::TestWithParam<RecordsCase> {};

// With both records in the HOB list nothing is reported, and the LLC line follows register
// 0x84 of 0:30.3 that the record's bus byte points at: a device there reads 0 ("2.5"), an empty
// slot reads all ones (code 7, "0.0").
TEST_P(PlatformRecordsTest, NoAssertionAndLlcLineFollowsTheRegister) {
  const VirtualMachine machine{.processors = 2,
                               .platform_records = true,
                               .llc_register_device = GetParam().llc_register_device};
  CheckerBoot checked = BootToChecker(machine);
  ASSERT_TRUE(checked.report.hob_records.has_value()) << ConsoleTail(*checked.boot);
  EXPECT_EQ(*checked.report.hob_records, "added bus=0");
  ASSERT_NO_FATAL_FAILURE(ExpectPageOfMachine(checked, machine));
  EXPECT_TRUE(checked.report.assertions.empty()) << checked.report.assertions.front();
  ShutDownAndExpectExit(*checked.boot);
}

INSTANTIATE_TEST_SUITE_P(LlcRegister, PlatformRecordsTest,
                         ::testing::Values(RecordsCase{"DeviceAt30_3", true},
                                           RecordsCase{"NothingAt30_3", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvane::ovmf::test
