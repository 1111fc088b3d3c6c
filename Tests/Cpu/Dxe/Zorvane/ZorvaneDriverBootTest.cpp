// The driver as the firmware loads it: the shared object booted on whole simulated machines.
// Every row of all eight tables is checked against values computed from the machine's own
// description, as the tables reach FreePool at the end of the collection pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Simulator/Description/DefaultMachine.h"
#include "Simulator/Machine/DriverModule.h"
#include "Simulator/Machine/Machine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"
#include "Tests/Cpu/Dxe/Zorvane/FreedBlocks.h"

namespace zorvane::test {
namespace {

// {DBF338FE-93BE-46D6-ADF5-C17C2236D838}, the page's package list.
constexpr EFI_GUID kProcessorFormSetGuid = {
    0xDBF338FE, 0x93BE, 0x46D6, {0xAD, 0xF5, 0xC1, 0x7C, 0x22, 0x36, 0xD8, 0x38}};

struct Boot {
  sim::BootResult result;
  std::vector<FreedBlock> freed;
  uint64_t tsc_frequency_used = 0;
  EFI_HII_HANDLE page = nullptr;
};

Boot BootOn(sim::Machine& machine, std::optional<uint32_t> debug_level = std::nullopt) {
  Boot boot;
  sim::BootOptions options;
  options.debug_level = debug_level;
  options.pool_observer = FreedBlocks::Into(boot.freed);
  boot.result = machine.BootDriver(sim::DriverModule(sim::DriverModule::DefaultPath()), options);
  boot.tsc_frequency_used = machine.Firmware().TscFrequencyEntry().value_or(0);
  boot.page = machine.Hii().FindPackageList(kProcessorFormSetGuid);
  return boot;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// What every successful boot leaves: the status, a pool balanced but for the TSC frequency cell
// that start-up installs for other modules, the registered page, and every row as described.
void ExpectBootAsDescribed(const sim::MachineDescription& description, const Boot& boot) {
  ASSERT_FALSE(boot.result.aborted.has_value()) << *boot.result.aborted;
  EXPECT_EQ(boot.result.status, EFI_SUCCESS);
  EXPECT_TRUE(boot.result.pool_errors.empty());
  EXPECT_TRUE(boot.result.hardware_faults.empty());
  EXPECT_TRUE(boot.result.unsupported_calls.empty());
  const size_t expected_leaks = description.tsc_frequency_in_configuration_table ? 0 : 1;
  ASSERT_EQ(boot.result.leaks.size(), expected_leaks);
  if (expected_leaks == 1) {
    EXPECT_EQ(boot.result.leaks[0].size, sizeof(uint64_t)) << "the TSC frequency cell";
  }

  const size_t processors = description.processors.size();
  const auto pass = FindPassBlocks(boot.freed, processors, true);
  ASSERT_TRUE(pass.has_value());
  EXPECT_EQ(Narrow(pass->total_line), "Total CPU Number: " + std::to_string(processors));
  ExpectTables(*pass, ExpectedProcessorRows(description, boot.tsc_frequency_used));
  ASSERT_NE(boot.page, nullptr);
  EXPECT_EQ(pass->handle_cell, reinterpret_cast<uint64_t>(boot.page));
}

TEST(ZorvaneDriverBootTest, TheDefaultMachineGivesEveryRowItsDescriptionImplies) {
  const sim::MachineDescription description = sim::DefaultMachineDescription();
  ASSERT_GT(description.processors.size(), 1u);
  sim::Machine machine(description);

  const Boot boot = BootOn(machine);

  ExpectBootAsDescribed(description, boot);
  EXPECT_EQ(boot.result.breakpoints, 0u);
  // With the debug level at its initial 0 only assertion reports could reach the port.
  EXPECT_EQ(boot.result.uart_output, "");
}

TEST(ZorvaneDriverBootTest, TheProcessorCountIsAnnouncedWhenTheInformationalLevelIsLetThrough) {
  constexpr uint32_t kDebugInfo = 0x00000040;
  const sim::MachineDescription description = sim::DefaultMachineDescription();
  sim::Machine machine(description);

  const Boot boot = BootOn(machine, kDebugInfo);

  EXPECT_EQ(boot.result.status, EFI_SUCCESS);
  EXPECT_EQ(Occurrences(boot.result.uart_output,
                        "The mNumberofCpus in Zorvane is " +
                            std::to_string(description.processors.size()) + "\n"),
            1u)
      << boot.result.uart_output;
}

// Processors that differ in every value, one disabled, one whose APERF outruns the bootstrap
// processor's MPERF, one at ratio 0; the TSC frequency already in the configuration table.
sim::MachineDescription VariedMachine() {
  auto processor = [](uint32_t signature, uint64_t platform_id, uint32_t microcode,
                      uint8_t ratio, uint32_t percent) {
    sim::ProcessorDescription p;
    p.cpuid_signature = signature;
    p.platform_id = platform_id;
    p.microcode_revision = microcode;
    p.nominal_ratio = ratio;
    p.effective_percent = percent;
    return p;
  };
  sim::MachineDescription description;
  description.name = "varied six-processor machine";
  description.processors = {
      processor(0x000806F8, 0x0010000000000000, 0x2B000461, 22, 100),
      processor(0x000806F8, 0x8000000000000000, 0x2B000461, 28, 100),  // above the reference
      processor(0x000806F5, 0x0000000000000001, 0x2B000111, 22, 93),
      processor(0x000806F8, 0x0010000000000000, 0x2B000461, 22, 100),  // disabled below
      processor(0x000606AF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFF, 0, 100),   // ratio 0
      processor(0x000606A0, 0x0000000000000000, 0x00000000, 25, 61),
  };
  description.processors[3].enabled = false;
  description.platform_records.platform_info_bus = 0x3F;
  description.llc_register = 1 << 9;  // "1.0"
  description.tsc_frequency_hz = 2'000'000'000;
  description.tsc_frequency_in_configuration_table = true;
  return description;
}

TEST(ZorvaneDriverBootTest, AVariedMachineGivesEveryRowItsDescriptionImplies) {
  const sim::MachineDescription description = VariedMachine();
  sim::Machine machine(description);

  const Boot boot = BootOn(machine);

  ExpectBootAsDescribed(description, boot);
  EXPECT_EQ(boot.tsc_frequency_used, description.tsc_frequency_hz);
}

TEST(ZorvaneDriverBootTest, WithoutPlatformInfoEveryProcessorReportsItAndShowsNoLlcSize) {
  sim::MachineDescription description = VariedMachine();
  description.platform_records.platform_info_present = false;
  sim::Machine machine(description);

  const Boot boot = BootOn(machine);

  ExpectBootAsDescribed(description, boot);
  // One report from each processor that ran the collector: all but the disabled one.
  EXPECT_EQ(Occurrences(boot.result.uart_output, "): PlatformInfo\n"),
            description.processors.size() - 1);
  EXPECT_EQ(boot.result.breakpoints, description.processors.size() - 1);
}

// The PCI Express window away from the build's base: the LPC bridge reads all ones and the ACPI
// timer port it points at is decoded by nothing. The boot goes on without a TSC frequency: the
// dead timer is reported once, nothing is installed or left allocated, and the page is published.
TEST(ZorvaneDriverBootTest, ATimerThatDoesNotCountIsReportedOnceAndThePageIsStillPublished) {
  sim::MachineDescription description = VariedMachine();
  description.tsc_frequency_in_configuration_table = false;
  description.pcie_base = 0x90000000;
  sim::Machine machine(description);

  const Boot boot = BootOn(machine);

  ASSERT_FALSE(boot.result.aborted.has_value()) << *boot.result.aborted;
  EXPECT_EQ(boot.result.status, EFI_SUCCESS);
  EXPECT_EQ(Occurrences(boot.result.uart_output, "): ACPI timer not counting\n"), 1u)
      << boot.result.uart_output;
  EXPECT_FALSE(machine.Firmware().TscFrequencyEntry().has_value());
  EXPECT_TRUE(boot.result.leaks.empty());
  const auto pass = FindPassBlocks(boot.freed, description.processors.size(), true);
  ASSERT_TRUE(pass.has_value());
  EXPECT_EQ(Narrow(pass->total_line),
            "Total CPU Number: " + std::to_string(description.processors.size()));
  ASSERT_NE(boot.page, nullptr);
  EXPECT_EQ(pass->handle_cell, reinterpret_cast<uint64_t>(boot.page));
}

// COM A left by earlier firmware at 8N1 and the selected rate but with its FIFOs off: every
// write would stop at its first IIR check. The port is programmed, so the reports of the
// missing platform records reach the serial port, one pair per processor that ran.
TEST(ZorvaneDriverBootTest, AUartLeftWithItsFifosOffIsProgrammedAndCarriesTheReports) {
  sim::MachineDescription description = VariedMachine();
  description.platform_records.iio_uds_present = false;
  description.platform_records.platform_info_present = false;
  description.uart_at_boot = {.line_control = 0x03, .divisor = 1, .fifos_enabled = false};
  sim::Machine machine(description);

  const Boot boot = BootOn(machine);

  EXPECT_EQ(boot.result.status, EFI_SUCCESS);
  EXPECT_TRUE(machine.Hardware().ComA().FifosEnabled());
  const size_t ran = description.processors.size() - 1;
  EXPECT_EQ(Occurrences(boot.result.uart_output, "): IioUds\n"), ran) << boot.result.uart_output;
  EXPECT_EQ(Occurrences(boot.result.uart_output, "): PlatformInfo\n"), ran);
  ASSERT_NE(boot.page, nullptr);
}

// The HII database refuses the page's package list: the boot says so once on the serial port
// (a single breakpoint), and no string or form call follows for the lines.
TEST(ZorvaneDriverBootTest, ARefusedRegistrationIsReportedOnce) {
  const sim::MachineDescription description = VariedMachine();
  sim::Machine machine(description);
  machine.Hii().FailNextCall(sim::HiiOperation::NewPackageList, EFI_OUT_OF_RESOURCES);

  const Boot boot = BootOn(machine);

  EXPECT_EQ(boot.result.status, EFI_SUCCESS);
  EXPECT_EQ(Occurrences(boot.result.uart_output, "ASSERT"), 1u) << boot.result.uart_output;
  EXPECT_EQ(Occurrences(boot.result.uart_output, "): page not registered\n"), 1u);
  EXPECT_EQ(boot.result.breakpoints, 1u);
  EXPECT_EQ(boot.page, nullptr);
  EXPECT_EQ(machine.Hii().CallCount(sim::HiiOperation::NewString), 0u);
  EXPECT_EQ(machine.Hii().CallCount(sim::HiiOperation::ExportPackageLists), 0u);
}

}  // namespace
}  // namespace zorvane::test
