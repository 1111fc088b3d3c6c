// The collector on every application processor at once (the fast profile's driver module)
// against one after another (the default profile's), each booted on its own copy of the same
// simulated machine: the tables as the pass releases them and the page read back from the HII
// database must be the same, the bootstrap processor must take the MPERF reference before any
// application processor runs, and reports that processors make at once must reach the port
// whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Simulator/Hardware/SimulatedProcessor.h"
#include "Simulator/Machine/Machine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"
#include "Tests/Cpu/Dxe/Zorvane/FreedBlocks.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"
#include "Tests/Cpu/Dxe/Zorvane/VariedMachine.h"

namespace zorvane::test {
namespace {

constexpr uint32_t kEveryDebugLevel = 0xFFFFFFFF;

// The two modules, and where each profile expects the PCI Express window (Profiles/).
struct Module {
  std::filesystem::path path;
  uint64_t pcie_base;
};

Module SequentialModule() { return {sim::DriverModule::DefaultPath(), 0x80000000}; }

Module ParallelModule() {
  return {sim::DriverModule::DefaultPath().parent_path().parent_path() / "fast" / "libZorvane.so",
          0xB0000000};
}

sim::MachineDescription CollectionMachine(size_t count,
                                         std::optional<size_t> disabled = std::nullopt) {
  sim::MachineDescription description = VariedMachine("parallel collection machine", count);
  if (disabled) {
    description.processors.at(*disabled).enabled = false;
  }
  return description;
}

sim::MachineDescription For(sim::MachineDescription description, const Module& module) {
  description.pcie_base = module.pcie_base;
  return description;
}

struct Boot {
  sim::BootResult result;
  std::vector<FreedBlock> freed;
};

Boot BootModule(sim::Machine& machine, const Module& module, sim::BootOptions options = {}) {
  Boot boot;
  options.pool_observer = FreedBlocks::Into(boot.freed);
  boot.result = machine.BootDriver(sim::DriverModule(module.path), options);
  return boot;
}

void ExpectCleanBoot(const sim::BootResult& result) {
  ASSERT_FALSE(result.aborted) << *result.aborted;
  EXPECT_EQ(result.status, EFI_SUCCESS);
  EXPECT_TRUE(result.pool_errors.empty());
  EXPECT_TRUE(result.hardware_faults.empty());
  EXPECT_EQ(result.uart_output, "");
  EXPECT_EQ(result.leaks.size(), 1u) << "only the TSC frequency cell stays";
}

// The virtual times at which the application processors cleared IA32_APERF, one per processor
// that ran the collector.
std::vector<uint64_t> AperfClearTimes(const sim::AccessLog& log) {
  std::vector<uint64_t> times;
  for (const sim::AccessRecord& record : log.Of(sim::AccessKind::kMsr)) {
    if (record.processor != 0 && record.direction == sim::AccessDirection::kWrite &&
        record.address == sim::msr::kAperf) {
      times.push_back(record.time_us);
    }
  }
  return times;
}

struct EqualityCase {
  const char* name;
  size_t processors;
  std::optional<size_t> disabled;
};

void PrintTo(const EqualityCase& equality, std::ostream* out) { *out << equality.name; }

class ParallelCollectionBootTest : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(ParallelCollectionBootTest, RowsAndPageEqualThoseOfTheSequentialPass) {
  const EqualityCase& equality = GetParam();
  const sim::MachineDescription description =
      CollectionMachine(equality.processors, equality.disabled);
  sim::Machine sequential_machine(For(description, SequentialModule()));
  sim::Machine parallel_machine(For(description, ParallelModule()));

  const Boot sequential = BootModule(sequential_machine, SequentialModule());
  const Boot parallel = BootModule(parallel_machine, ParallelModule());
  ExpectCleanBoot(sequential.result);
  ExpectCleanBoot(parallel.result);
  if (HasFatalFailure()) {
    return;
  }

  // The tables as the pass released them: row for row the same, and what the machine implies.
  const std::optional<PassBlocks> sequential_pass =
      FindPassBlocks(sequential.freed, equality.processors, true);
  const std::optional<PassBlocks> parallel_pass =
      FindPassBlocks(parallel.freed, equality.processors, true, PassLayout::kOneBlock);
  ASSERT_TRUE(sequential_pass && parallel_pass);
  EXPECT_EQ(parallel_pass->total_line, sequential_pass->total_line);
  for (size_t table = 0; table < kTableCount; ++table) {
    EXPECT_EQ(parallel_pass->tables[table], sequential_pass->tables[table]) << kTableNames[table];
  }
  const std::vector<ProcessorLines> rows = ExpectedProcessorRows(
      parallel_machine.Description(), *parallel_machine.Firmware().TscFrequencyEntry());
  ExpectTables(*parallel_pass, rows);

  // The page read back from each database.
  for (sim::Machine* machine : {&sequential_machine, &parallel_machine}) {
    ExpectProcessorPage(machine->Hii(),
                        ExpectedPage{.total_line_en = TotalLine(equality.processors),
                                     .total_line_fr = TotalLine(equality.processors),
                                     .lines = PageLines(rows)});
  }

  // They really ran at once: every application processor started its sample at the same
  // virtual instant, where one after another each starts a sample later.
  const std::vector<uint64_t> parallel_starts = AperfClearTimes(parallel_machine.Hardware().Log());
  const size_t collectors = equality.processors - 1 - (equality.disabled ? 1 : 0);
  ASSERT_EQ(parallel_starts.size(), collectors);
  if (collectors > 1) {
    EXPECT_EQ(std::count(parallel_starts.begin(), parallel_starts.end(), parallel_starts.front()),
              static_cast<std::ptrdiff_t>(collectors));
    const std::vector<uint64_t> sequential_starts =
        AperfClearTimes(sequential_machine.Hardware().Log());
    EXPECT_LT(sequential_starts.front(), sequential_starts.back());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, ParallelCollectionBootTest,
    ::testing::Values(EqualityCase{"OneProcessor", 1, std::nullopt},
                      EqualityCase{"TwoProcessors", 2, std::nullopt},
                      EqualityCase{"ThreeProcessorsMiddleDisabled", 3, 1},
                      EqualityCase{"NinetySixProcessorsOneDisabled", 96, 37},
                      EqualityCase{"ThousandTwentyFourProcessorsLastDisabled", 1024, 1023}),
    [](const ::testing::TestParamInfo<EqualityCase>& info) {
      return std::string(info.param.name);
    });

// The bootstrap processor clears IA32_MPERF (0xE7) once, and before any application processor
// has made a single access; no application processor touches the register. Its own IA32_APERF
// count comes from the same window: it clears APERF once, at the instant it clears MPERF, and
// reads both at that window's end, so that it waits one sample delay, not two.
TEST(ParallelCollectionReferenceTest, BootstrapProcessorMeasuresMperfBeforeAnyOtherRuns) {
  const Module module = ParallelModule();
  sim::Machine machine(For(CollectionMachine(24), module));
  const Boot boot = BootModule(machine, module);
  ExpectCleanBoot(boot.result);

  const std::vector<sim::AccessRecord>& records = machine.Hardware().Log().Records();
  const auto first_application_access = std::find_if(
      records.begin(), records.end(), [](const sim::AccessRecord& r) { return r.processor != 0; });
  ASSERT_NE(first_application_access, records.end());
  std::vector<uint64_t> bootstrap_aperf_clears;
  std::vector<uint64_t> bootstrap_aperf_reads;
  std::vector<uint64_t> bootstrap_mperf_reads;
  uint64_t mperf_clear_time = 0;
  for (const sim::AccessRecord& record : records) {
    if (record.processor == 0 && record.kind == sim::AccessKind::kMsr) {
      const bool write = record.direction == sim::AccessDirection::kWrite;
      if (record.address == sim::msr::kAperf) {
        (write ? bootstrap_aperf_clears : bootstrap_aperf_reads).push_back(record.time_us);
      } else if (record.address == sim::msr::kMperf) {
        if (write) {
          mperf_clear_time = record.time_us;
        } else {
          bootstrap_mperf_reads.push_back(record.time_us);
        }
      }
    }
  }
  ASSERT_EQ(bootstrap_aperf_clears.size(), 1u) << "the bootstrap processor sampled APERF again";
  EXPECT_EQ(bootstrap_aperf_clears[0], mperf_clear_time);
  ASSERT_EQ(bootstrap_aperf_reads.size(), 1u);
  ASSERT_EQ(bootstrap_mperf_reads.size(), 1u);
  EXPECT_EQ(bootstrap_aperf_reads[0], bootstrap_mperf_reads[0]);

  size_t bootstrap_clears = 0;
  for (auto record = records.begin(); record != records.end(); ++record) {
    if (record->kind != sim::AccessKind::kMsr || record->address != sim::msr::kMperf) {
      continue;
    }
    EXPECT_EQ(record->processor, 0u) << sim::Describe(*record);
    if (record->direction == sim::AccessDirection::kWrite) {
      ++bootstrap_clears;
      EXPECT_LT(record, first_application_access) << "MPERF cleared after an application "
                                                      "processor started";
    }
  }
  EXPECT_EQ(bootstrap_clears, 1u);
}

// The fast module keeps its handle cell, total line and tables in one block: when that one
// allocation fails nothing is collected and nothing is registered, and every other failed
// allocation leaves the boot as clean; no failure leaves anything behind but the TSC cell.
TEST(ParallelCollectionMemoryTest, EachFailedAllocationLeavesNothingBehind) {
  constexpr size_t kProcessors = 3;
  const Module module = ParallelModule();
  const sim::MachineDescription description = For(CollectionMachine(kProcessors), module);
  sim::Machine clean_machine(description);
  const Boot clean = BootModule(clean_machine, module);
  ExpectCleanBoot(clean.result);
  const std::optional<PassBlocks> pass =
      FindPassBlocks(clean.freed, kProcessors, true, PassLayout::kOneBlock);
  ASSERT_TRUE(pass);
  const uint64_t block_call = clean.freed.back().allocation_number;

  for (uint64_t call = 1; call <= clean.result.pool.allocation_calls; ++call) {
    SCOPED_TRACE("allocation " + std::to_string(call) + " fails");
    sim::Machine machine(description);
    sim::BootOptions options;
    options.fail_allocation = call;
    const Boot boot = BootModule(machine, module, options);
    ASSERT_FALSE(boot.result.aborted) << *boot.result.aborted;
    EXPECT_EQ(boot.result.status, EFI_SUCCESS);
    EXPECT_TRUE(boot.result.pool_errors.empty());
    EXPECT_TRUE(boot.result.hardware_faults.empty());
    EXPECT_LE(boot.result.leaks.size(), 1u) << "at most the TSC frequency cell stays";
    if (call == block_call) {
      EXPECT_EQ(boot.result.pool.frees, 0u);
      EXPECT_TRUE(AperfClearTimes(machine.Hardware().Log()).empty()) << "a collector ran";
      ExpectNoProcessorPage(machine.Hii());
    }
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start != text.size()) {
    lines.push_back(text.substr(start));  // an unterminated tail: never whole
  }
  return lines;
}

// Without either platform record every processor reports "IioUds" and "PlatformInfo"; run at
// once, the 96 processors make their reports together. Each must reach the port whole, on a
// line of its own: the same lines as the sequential boot prints, in some order.
TEST(ParallelCollectionDebugTest, ReportsOfProcessorsPrintingAtOnceArriveWholeLineByLine) {
  constexpr size_t kProcessors = 96;
  sim::MachineDescription description = CollectionMachine(kProcessors);
  description.platform_records.iio_uds_present = false;
  description.platform_records.platform_info_present = false;
  sim::Machine sequential_machine(For(description, SequentialModule()));
  sim::Machine parallel_machine(For(description, ParallelModule()));
  sim::BootOptions options;
  options.debug_level = kEveryDebugLevel;

  const Boot sequential = BootModule(sequential_machine, SequentialModule(), options);
  const Boot parallel = BootModule(parallel_machine, ParallelModule(), options);
  ASSERT_FALSE(sequential.result.aborted);
  ASSERT_FALSE(parallel.result.aborted);

  std::vector<std::string> sequential_lines = Lines(sequential.result.uart_output);
  std::vector<std::string> parallel_lines = Lines(parallel.result.uart_output);
  // The count message, then two reports per processor.
  ASSERT_EQ(sequential_lines.size(), 1 + 2 * kProcessors) << sequential.result.uart_output;
  EXPECT_EQ(sequential_lines.front(), "The mNumberofCpus in Zorvane is 96");
  EXPECT_EQ(std::count_if(sequential_lines.begin(), sequential_lines.end(),
                          [](const std::string& line) {
                            return line.starts_with("ASSERT LlcSizeProbe.cpp(") &&
                                   line.ends_with("): PlatformInfo");
                          }),
            static_cast<std::ptrdiff_t>(kProcessors));
  EXPECT_EQ(parallel.result.uart_output.back(), '\n');
  std::sort(sequential_lines.begin(), sequential_lines.end());
  std::sort(parallel_lines.begin(), parallel_lines.end());
  EXPECT_EQ(parallel_lines, sequential_lines) << parallel.result.uart_output;
}

}  // namespace
}  // namespace zorvane::test
