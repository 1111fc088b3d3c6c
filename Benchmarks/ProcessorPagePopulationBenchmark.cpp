// Host time of page population alone, on the simulated HII database: PublishProcessorPage as the
// default settings build it (per line a NewString in en-US and a SetString in fr-FR, then one
// form update) against RegisterProcessorPageList (the finished page in one NewPackageList, its
// registration included). The driver units are linked in; every iteration registers the page's
// stored packages afresh on a new machine and sets up the tables, none of which is timed.
// Run: ProcessorPagePopulationBenchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Cpu/Dxe/Zorvane/CpuStringTable.h"
#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/ProcessorPage.h"
#include "Cpu/Dxe/Zorvane/ProcessorPageList.h"
#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Library/UefiHiiLib/HiiLib.h"
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"

namespace zorvane::test {
namespace {

CHAR16** const kTables[CPU_STRING_TABLE_COUNT] = {
    &mCpuNameTable,   &mPlatformIdTable, &mSteppingTable,   &mMicrocodeTable,
    &mCpuidTable,     &mCoreFreqTable,   &mActualFreqTable, &mLlcSizeTable,
};

// A machine with the page registered and the module globals set up as the collection pass
// leaves them for `processors`.
class PopulationBench {
 public:
  explicit PopulationBench(size_t processors)
      : machine_(TestMachineDescription({TestProcessor(24)})),
        handle_(RegisterPackages(&ProcessorFormSetGuid, nullptr, ProcessorStringsBlob,
                                 ProcessorFormBlob, static_cast<const UINT8*>(nullptr))) {
    mNumberofCpus = processors;
    for (size_t table = 0; table < CPU_STRING_TABLE_COUNT; ++table) {
      tables_[table].assign(processors * CPU_STRING_ROW_CHARACTERS, u'\0');
      for (size_t n = 0; n < processors; ++n) {
        const std::string line = "Line " + std::to_string(table) + " of CPU" + std::to_string(n);
        std::copy(line.begin(), line.end(),
                  tables_[table].begin() +
                      static_cast<std::ptrdiff_t>(n * CPU_STRING_ROW_CHARACTERS));
      }
      *kTables[table] = tables_[table].data();
    }
    total_ = u"Total CPU Number: ";
    const std::string count = std::to_string(processors);
    total_.append(count.begin(), count.end());
    mTotalCpuString = total_.data();
  }

  [[nodiscard]] EFI_HII_HANDLE* HandleCell() { return &handle_; }
  [[nodiscard]] sim::SimulatedHiiDatabase& Hii() { return machine_.Machine().Hii(); }

 private:
  DriverTestMachine machine_;
  EFI_HII_HANDLE handle_;
  std::array<std::vector<char16_t>, CPU_STRING_TABLE_COUNT> tables_;
  std::u16string total_;
};

// Populate returns whether the page went to the database as that way hands it over.
template <typename Populate>
void Population(benchmark::State& state, Populate populate) {
  const auto processors = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<PopulationBench>(processors);
    state.ResumeTiming();
    const bool handed_over = populate(*bench);
    state.PauseTiming();
    if (!handed_over) {
      state.SkipWithError("the page was not handed over as this way hands it over");
    }
    bench.reset();
    state.ResumeTiming();
  }
}

void BM_PopulateStringByString(benchmark::State& state) {
  Population(state, [](PopulationBench& bench) {
    PublishProcessorPage(bench.HandleCell());
    return bench.Hii().CallCount(sim::HiiOperation::UpdatePackageList) == 1;
  });
}

void BM_PopulateAsOneList(benchmark::State& state) {
  Population(state, [](PopulationBench&) {
    UnpackProcessorPageList();
    return RegisterProcessorPageList() != nullptr;
  });
}

BENCHMARK(BM_PopulateStringByString)->Arg(96)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopulateAsOneList)->Arg(96)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorvane::test

BENCHMARK_MAIN();
