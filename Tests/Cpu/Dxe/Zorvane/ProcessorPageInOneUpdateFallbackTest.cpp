// The one-update path called directly (the driver unit is built with the default settings, so
// the test calls it rather than PublishProcessorPage): it publishes the page with no string
// call, and whenever it cannot build the list (memory short at any of its allocations, a stored
// string 6 it cannot replace) it says so and leaves the database and the pool as they were, so
// that the string-by-string path can take over.
#include "Cpu/Dxe/Zorvane/ProcessorPageInOneUpdate.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Library/UefiHiiLib/HiiLib.h"
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"

namespace zorvane::test {
namespace {

using sim::HiiOperation;

constexpr size_t kRowCharacters = 50;

CHAR16** const kTableGlobals[kTableCount] = {
    &mCpuNameTable,   &mPlatformIdTable, &mSteppingTable,   &mMicrocodeTable,
    &mCpuidTable,     &mCoreFreqTable,   &mActualFreqTable, &mLlcSizeTable,
};

// The page's packages registered (or a strings blob the test gives), and the module globals
// that population reads set up for `processors`, every line distinct.
class OneUpdateBench {
 public:
  explicit OneUpdateBench(size_t processors, const UINT8* strings_blob = ProcessorStringsBlob)
      : machine_(TestMachineDescription({TestProcessor(20)})),
        handle_(RegisterPackages(&ProcessorFormSetGuid, nullptr, strings_blob, ProcessorFormBlob,
                                 static_cast<const UINT8*>(nullptr))) {
    EXPECT_NE(handle_, nullptr);
    mNumberofCpus = processors;
    rows_.assign(processors, {});
    for (size_t table = 0; table < kTableCount; ++table) {
      tables_[table].assign(processors * kRowCharacters, u'\0');
      for (size_t n = 0; n < processors; ++n) {
        const std::string tag = "#" + std::to_string(n);
        rows_[n][table] = kTablePrefixes[table] + std::u16string(tag.begin(), tag.end());
        std::copy(rows_[n][table].begin(), rows_[n][table].end(),
                  tables_[table].begin() + static_cast<std::ptrdiff_t>(n * kRowCharacters));
      }
      *kTableGlobals[table] = tables_[table].data();
    }
    total_line_ = TotalLine(processors);
    mTotalCpuString = total_line_.data();
  }

  [[nodiscard]] ExpectedPage FullPage() const {
    const std::u16string total = TotalLine(rows_.size());
    return {total, total, PageLines(rows_)};
  }

  [[nodiscard]] std::vector<uint8_t> Exported() {
    return machine_.Machine().Hii().Export(handle_).value_or(std::vector<uint8_t>{});
  }

  [[nodiscard]] DriverTestMachine& Machine() { return machine_; }
  [[nodiscard]] sim::SimulatedHiiDatabase& Hii() { return machine_.Machine().Hii(); }
  [[nodiscard]] EFI_HII_HANDLE Handle() const { return handle_; }

 private:
  DriverTestMachine machine_;
  EFI_HII_HANDLE handle_;
  std::array<std::vector<char16_t>, kTableCount> tables_;
  std::vector<ProcessorLines> rows_;
  std::u16string total_line_;
};

TEST(PublishProcessorPageInOneUpdateTest, PublishesThePageWithoutAStringCall) {
  OneUpdateBench bench(3);
  const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;

  EXPECT_EQ(PublishProcessorPageInOneUpdate(bench.Handle()), OneUpdateOutcome::HandedToDatabase);

  ExpectProcessorPage(bench.Hii(), bench.FullPage());
  EXPECT_EQ(bench.Hii().CallCount(HiiOperation::NewString), 0u);
  EXPECT_EQ(bench.Hii().CallCount(HiiOperation::SetString), 0u);
  EXPECT_EQ(bench.Hii().CallCount(HiiOperation::UpdatePackageList), 1u);
  EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before);
  EXPECT_TRUE(bench.Machine().Pool().Errors().empty());
  EXPECT_EQ(bench.Machine().TakeAssertions(), std::vector<std::string>{});
}

// Each allocation of the path in turn fails, until one run needs no more than were allowed.
TEST(PublishProcessorPageInOneUpdateTest, MemoryShortAtAnyAllocationChangesNothing) {
  size_t failures_seen = 0;
  for (uint64_t k = 1;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
    OneUpdateBench bench(2);
    const std::vector<uint8_t> stored = bench.Exported();
    const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;
    bench.Machine().FailAllocationFromNow(k);

    const OneUpdateOutcome outcome = PublishProcessorPageInOneUpdate(bench.Handle());

    EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before);
    EXPECT_TRUE(bench.Machine().Pool().Errors().empty());
    if (outcome == OneUpdateOutcome::HandedToDatabase) {
      ExpectProcessorPage(bench.Hii(), bench.FullPage());
      break;
    }
    ++failures_seen;
    EXPECT_EQ(bench.Exported(), stored);
    EXPECT_EQ(bench.Hii().CallCount(HiiOperation::UpdatePackageList), 0u);
    ASSERT_LT(k, 64u) << "the path never got through";
  }
  // Handles (two blocks each), the export, the line blocks, the new list.
  EXPECT_EQ(failures_seen, 7u);
}

// fr-FR's string 6 lies in a SKIP: there is no block to replace in place, so the path hands
// nothing over and the string-by-string path (whose SetString fills the hole) takes over.
TEST(PublishProcessorPageInOneUpdateTest, AStringSixItCannotReplaceChangesNothing) {
  const auto package = [](const char* language, std::vector<std::vector<uint8_t>> blocks) {
    std::vector<uint8_t> bytes = {0, 0, 0, EFI_HII_PACKAGE_STRINGS};
    const size_t header = sizeof(EFI_HII_STRING_PACKAGE_HDR) + std::string(language).size() + 1;
    for (size_t field = 0; field < 2; ++field) {  // HdrSize, StringInfoOffset
      for (size_t byte = 0; byte < 4; ++byte) {
        bytes.push_back(static_cast<uint8_t>(header >> (8 * byte)));
      }
    }
    bytes.resize(bytes.size() + 32, 0);  // LanguageWindow
    bytes.insert(bytes.end(), {1, 0});  // LanguageName
    bytes.insert(bytes.end(), language, language + std::string(language).size() + 1);
    for (const auto& block : blocks) {
      bytes.insert(bytes.end(), block.begin(), block.end());
    }
    bytes.push_back(EFI_HII_SIBT_END);
    reinterpret_cast<EFI_HII_PACKAGE_HEADER*>(bytes.data())
        ->SetLength(static_cast<uint32_t>(bytes.size()));
    return bytes;
  };
  const std::vector<uint8_t> empty = {EFI_HII_SIBT_STRING_UCS2, 0, 0};
  const std::vector<uint8_t> english =
      package("en-US", {empty, empty, empty, empty, empty, empty, empty});
  const std::vector<uint8_t> french = package("fr-FR", {empty, {EFI_HII_SIBT_SKIP1, 6}});
  std::vector<uint8_t> blob(4);
  blob.insert(blob.end(), english.begin(), english.end());
  blob.insert(blob.end(), french.begin(), french.end());
  const auto blob_length = static_cast<uint32_t>(blob.size());
  for (size_t byte = 0; byte < 4; ++byte) {
    blob[byte] = static_cast<uint8_t>(blob_length >> (8 * byte));
  }

  OneUpdateBench bench(1, blob.data());
  const std::vector<uint8_t> stored = bench.Exported();
  ASSERT_FALSE(stored.empty());
  const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;

  EXPECT_EQ(PublishProcessorPageInOneUpdate(bench.Handle()), OneUpdateOutcome::NothingChanged);

  EXPECT_EQ(bench.Exported(), stored);
  EXPECT_EQ(bench.Hii().CallCount(HiiOperation::UpdatePackageList), 0u);
  EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before);
}

TEST(PublishProcessorPageInOneUpdateTest, WithoutAHandleNothingIsTried) {
  OneUpdateBench bench(1);
  EXPECT_EQ(PublishProcessorPageInOneUpdate(nullptr), OneUpdateOutcome::NothingChanged);
  EXPECT_EQ(bench.Hii().CallCount(HiiOperation::ExportPackageLists), 0u);
}

}  // namespace
}  // namespace zorvane::test
