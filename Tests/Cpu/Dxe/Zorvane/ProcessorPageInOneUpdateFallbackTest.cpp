// The one-update path called directly (the driver unit is built with the default settings, so
// the test calls it rather than PublishProcessorPage): it publishes the page with no string
// call, and whenever it cannot build the list (memory short at any of its allocations, a stored
// string 6 it cannot replace) it says so and leaves the database and the pool as they were, so
// that the string-by-string path can take over.
#include "Cpu/Dxe/Zorvane/ProcessorPageInOneUpdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageBench.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"

namespace zorvane::test {
namespace {

using sim::HiiOperation;

TEST(PublishProcessorPageInOneUpdateTest, PublishesThePageWithoutAStringCall) {
  ProcessorPageBench bench(3);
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
    ProcessorPageBench bench(2);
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

  ProcessorPageBench bench(1, blob.data());
  const std::vector<uint8_t> stored = bench.Exported();
  ASSERT_FALSE(stored.empty());
  const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;

  EXPECT_EQ(PublishProcessorPageInOneUpdate(bench.Handle()), OneUpdateOutcome::NothingChanged);

  EXPECT_EQ(bench.Exported(), stored);
  EXPECT_EQ(bench.Hii().CallCount(HiiOperation::UpdatePackageList), 0u);
  EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before);
}

TEST(PublishProcessorPageInOneUpdateTest, WithoutAHandleNothingIsTried) {
  ProcessorPageBench bench(1);
  EXPECT_EQ(PublishProcessorPageInOneUpdate(nullptr), OneUpdateOutcome::NothingChanged);
  EXPECT_EQ(bench.Hii().CallCount(HiiOperation::ExportPackageLists), 0u);
}

}  // namespace
}  // namespace zorvane::test
