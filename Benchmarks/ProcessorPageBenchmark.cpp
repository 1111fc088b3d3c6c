// Host time of a whole boot of the driver module on the simulated machine, the default profile
// (the page string by string: per line a NewString in en-US and a SetString in fr-FR) against
// the fast profile (the page in one package list update). The collection pass is the same in
// both, so the difference is the page. Each iteration boots a fresh machine; building it is not
// timed.
// Run: ProcessorPageBenchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Simulator/Machine/DriverModule.h"
#include "Simulator/Machine/Machine.h"

namespace zorvane::sim {
namespace {

// The fast profile starts from the QEMU q35 profile, whose PCI Express window is at 0xB0000000.
constexpr uint64_t kDefaultProfilePcieBase = 0x80000000;
constexpr uint64_t kFastProfilePcieBase = 0xB0000000;

std::filesystem::path ProfileModule(const char* profile) {
  return DriverModule::DefaultPath().parent_path().parent_path() / profile / "libZorvane.so";
}

MachineDescription Server(size_t processors, uint64_t pcie_base) {
  MachineDescription description;
  description.name = "benchmark server";
  description.pcie_base = pcie_base;
  for (size_t n = 0; n < processors; ++n) {
    description.processors.push_back(ProcessorDescription{
        .cpuid_signature = 0x000606A6,
        .platform_id = 0x0004000000000000,
        .microcode_revision = 0x0D000390,
        .nominal_ratio = 24,
        .effective_percent = static_cast<uint32_t>(95 + n % 5),
    });
  }
  description.platform_records.platform_info_bus = 0x7E;
  description.llc_register = 0x0600;
  return description;
}

void BootPage(benchmark::State& state, const char* profile, uint64_t pcie_base) {
  const DriverModule driver(ProfileModule(profile));
  const auto processors = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto machine = std::make_unique<Machine>(Server(processors, pcie_base));
    state.ResumeTiming();
    const BootResult result = machine->BootDriver(driver);
    state.PauseTiming();
    if (result.aborted || result.status != EFI_SUCCESS ||
        machine->Hii().CallCount(HiiOperation::UpdatePackageList) != 1) {
      state.SkipWithError("the boot did not publish the page in one form update");
    }
    state.counters["NewString"] =
        static_cast<double>(machine->Hii().CallCount(HiiOperation::NewString));
    machine.reset();
    state.ResumeTiming();
  }
}

void BM_PageStringByString(benchmark::State& state) {
  BootPage(state, "default", kDefaultProfilePcieBase);
}
void BM_PageInOneUpdate(benchmark::State& state) {
  BootPage(state, "fast", kFastProfilePcieBase);
}

BENCHMARK(BM_PageStringByString)->Arg(96)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageInOneUpdate)->Arg(96)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvane::sim

BENCHMARK_MAIN();
