// Building the processor page on the simulated HII database as the driver does: per processor
// eight lines, each a NewString in en-US and a SetString in fr-FR through the protocol tables,
// then one export (two-call sizing) and one UpdatePackageList with the grown form package.
// Run: HiiStringBenchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Uefi/HiiIfr.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"
#include "Tests/Simulator/Hii/PagePackageList.h"

namespace zorvane::sim {
namespace {

// Times three uses of the simulated HII database: building a whole page, changing one string in a
// filled list, and adding a batch of strings to a filled list. All three start by registering the
// test page's package list and then work through the protocol tables with the returned handle. In
// the page build, each new string's identifier goes into a text statement, and the collected
// statements are spliced into the exported form package once every string exists.
constexpr int kLinesPerProcessor = 8;
constexpr EFI_STRING_ID kHelpString = 7;
// Where the section between the labels begins inside the page's form package.
constexpr size_t kSectionOffset = test::kPageFormSectionOffset;

// Lines come out grouped by processor, so processor n owns the eight entries from n * 8. For n = 1
// the second of them is "CPUID: 1000806F8": prefix, number, then the value for odd processors.
std::vector<std::u16string> PageLines(int processors) {
  // One prefix is needed for each of the kLinesPerProcessor slots; a slot left out would be a null
  // pointer, which the concatenation below must not get.
  static const char* const kPrefixes[kLinesPerProcessor] = {
      "CPU",           "CPUID: ",           "Stepping: ",            "MicroCodeRev: ",
      "PlatformID: ",  "CpuCoreFreq (MHz): ", "ActualCpuFreq (MHz): ", "LLC Size (MB): "};
  std::vector<std::u16string> lines;
  lines.reserve(static_cast<size_t>(processors) * kLinesPerProcessor);
  for (int n = 0; n < processors; ++n) {
    for (const char* prefix : kPrefixes) {
      std::string line = prefix + std::to_string(n) + (n % 2 ? "000806F8" : "00002400");
      lines.emplace_back(line.begin(), line.end());
    }
  }
  return lines;
}

// The status is not passed on, so a caller that checks for failure does it on the later calls that
// use the handle.
EFI_HII_HANDLE RegisterPage(EFI_HII_DATABASE_PROTOCOL* database,
                            const std::vector<uint8_t>& page) {
  EFI_HII_HANDLE handle = nullptr;
  database->NewPackageList(database,
                           reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(page.data()),
                           nullptr, &handle);
  return handle;
}

// Appends the raw bytes of one statement, whose help and second text share one string. The scope
// bit stays zero, so the statement opens no scope and needs no end opcode.
void AppendText(std::vector<uint8_t>& section, EFI_STRING_ID prompt) {
  const EFI_IFR_TEXT text{{EFI_IFR_TEXT_OP, sizeof(EFI_IFR_TEXT)}, prompt, kHelpString,
                          kHelpString};
  const auto* bytes = reinterpret_cast<const uint8_t*>(&text);
  section.insert(section.end(), bytes, bytes + sizeof text);
}

// Export, splice the statements behind the start label, hand the list back.
bool UpdateForm(EFI_HII_DATABASE_PROTOCOL* database, EFI_HII_HANDLE handle,
                const std::vector<uint8_t>& section) {
  UINTN size = 0;
  // With a size of zero the only acceptable answer is "buffer too small", which also delivers the
  // size needed; even success counts as a failure here.
  if (database->ExportPackageLists(database, handle, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return false;
  }
  std::vector<uint8_t> list(size);
  if (database->ExportPackageLists(database, handle, &size,
                                   reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data())) !=
      EFI_SUCCESS) {
    return false;
  }
  size_t offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (offset < list.size()) {
    auto* header = reinterpret_cast<EFI_HII_PACKAGE_HEADER*>(list.data() + offset);
    if (header->Type == EFI_HII_PACKAGE_FORMS) {
      // The length must be raised before the insertion, which may move the vector's storage and
      // leave the header pointer dangling. The field has 24 bits: 4,096 processors add 32,768
      // statements of 8 bytes, 262,144 bytes, which fits.
      header->SetLength(header->Length() + static_cast<UINT32>(section.size()));
      list.insert(list.begin() + static_cast<ptrdiff_t>(offset + kSectionOffset),
                  section.begin(), section.end());
      // The list header carries its own total, taken after the insertion so that it covers the new
      // statements; data() is fetched again because the storage may have moved.
      const auto length = static_cast<uint32_t>(list.size());
      std::memcpy(list.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), &length,
                  sizeof length);
      return database->UpdatePackageList(
                 database, handle,
                 reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data())) ==
             EFI_SUCCESS;
    }
    // A package's length includes its header, so this lands on the next package. A list without a
    // form package ends the loop and returns false.
    offset += header->Length();
  }
  return false;
}

// The whole page for state.range(0) processors, from registration to the form update.
void BM_BuildProcessorPage(benchmark::State& state) {
  const int processors = static_cast<int>(state.range(0));
  const std::vector<std::u16string> lines = PageLines(processors);
  const std::vector<uint8_t> page = test::PagePackageList();
  for (auto _ : state) {
    // A fresh database for each pass keeps strings from piling up; creating and destroying it is
    // part of the measured time, while the lines and the page above are prepared once, untimed.
    SimulatedHiiDatabase hii;
    EFI_HII_DATABASE_PROTOCOL* database = hii.DatabaseProtocol();
    EFI_HII_STRING_PROTOCOL* strings = hii.StringProtocol();
    const EFI_HII_HANDLE handle = RegisterPage(database, page);
    std::vector<uint8_t> section;
    section.reserve(lines.size() * sizeof(EFI_IFR_TEXT));
    for (const std::u16string& line : lines) {
      EFI_STRING_ID id = 0;
      // SetString reuses the identifier NewString has just returned, so both languages share one.
      // For 4,096 processors that takes 32,768 identifiers, which fit the 16-bit type; separate
      // ones would need 65,536.
      if (strings->NewString(strings, handle, &id, "en-US", nullptr, line.c_str(), nullptr) !=
              EFI_SUCCESS ||
          strings->SetString(strings, handle, id, "fr-FR", line.c_str(), nullptr) !=
              EFI_SUCCESS) {
        state.SkipWithError("a string call failed");
        return;
      }
      AppendText(section, id);
    }
    if (!UpdateForm(database, handle, section)) {
      state.SkipWithError("the form update failed");
      return;
    }
    benchmark::DoNotOptimize(hii.Handles());
  }
  state.counters["strings"] = static_cast<double>(lines.size());
  // Counts two string calls per line, scaled by the iterations and divided by the time: 96
  // processors give 768 lines and 1,536 calls per pass. The form update's time is included in this
  // rate.
  state.counters["string_ops_per_s"] = benchmark::Counter(
      static_cast<double>(lines.size() * 2), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildProcessorPage)
    ->Arg(1)
    ->Arg(96)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

// One SetString in each language on a list that already holds state.range(0) strings: the cost
// must not grow with the size of the package.
void BM_SetStringPairOnAFullList(benchmark::State& state) {
  const std::vector<uint8_t> page = test::PagePackageList();
  SimulatedHiiDatabase hii;
  EFI_HII_STRING_PROTOCOL* strings = hii.StringProtocol();
  const EFI_HII_HANDLE handle = RegisterPage(hii.DatabaseProtocol(), page);
  for (int64_t i = 0; i < state.range(0); ++i) {
    EFI_STRING_ID id = 0;
    strings->NewString(strings, handle, &id, "en-US", nullptr, u"filler line 0123", nullptr);
  }
  EFI_STRING_ID id = 0;
  // Added after the filler, so the string being changed comes behind all of it in the list.
  strings->NewString(strings, handle, &id, "en-US", nullptr, u"CPU0", nullptr);
  for (auto _ : state) {
    strings->SetString(strings, handle, id, "en-US", u"ActualCpuFreq (MHz): 00002400", nullptr);
    // The first pass gives the string its French text; later passes set the same text again, so
    // the work stays alike from pass to pass.
    strings->SetString(strings, handle, id, "fr-FR", u"ActualCpuFreq (MHz): 00002400", nullptr);
  }
}
BENCHMARK(BM_SetStringPairOnAFullList)->Arg(0)->Arg(1024)->Arg(32768);

// 1,024 NewString calls on a list that already holds state.range(0) strings.
void BM_NewStringBatchOnAFullList(benchmark::State& state) {
  constexpr int kBatch = 1024;
  const std::vector<uint8_t> page = test::PagePackageList();
  std::unique_ptr<SimulatedHiiDatabase> hii;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass needs a new database, or the batches of earlier passes would add to the fill level
    // being measured.
    hii = std::make_unique<SimulatedHiiDatabase>();  // the previous one is released untimed
    EFI_HII_STRING_PROTOCOL* strings = hii->StringProtocol();
    const EFI_HII_HANDLE handle = RegisterPage(hii->DatabaseProtocol(), page);
    EFI_STRING_ID id = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
      strings->NewString(strings, handle, &id, "en-US", nullptr, u"filler line 0123", nullptr);
    }
    state.ResumeTiming();
    // Only these calls are timed. At the largest fill, 32,768 filler strings and 1,024 new ones
    // make 33,792, still within the 16-bit identifiers with room for the page's own.
    for (int i = 0; i < kBatch; ++i) {
      strings->NewString(strings, handle, &id, "en-US", nullptr, u"CpuCoreFreq (MHz): 00002400",
                         nullptr);
    }
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_NewStringBatchOnAFullList)->Arg(0)->Arg(1024)->Arg(20000)->Arg(32768);

}  // namespace
}  // namespace zorvane::sim

BENCHMARK_MAIN();
