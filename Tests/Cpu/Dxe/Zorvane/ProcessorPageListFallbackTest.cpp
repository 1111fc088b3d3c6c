// The finished page list called directly (the driver unit is built with the default settings, so
// the test calls it rather than the collection pass): it registers the page in one NewPackageList
// without a string call, and whenever it cannot (memory short, the database refusing the list)
// it registers nothing and leaves the pool as it was, so that the string-by-string path can take
// over.
#include "Cpu/Dxe/Zorvane/ProcessorPageList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageBench.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"

namespace zorvane::test {
namespace {

using sim::HiiOperation;

// The bench registers the stored packages; the finished list, made from the unpacked stored list
// as the collection pass unpacks it, replaces them here.
void RemoveStoredPackages(ProcessorPageBench& bench) {
  ASSERT_EQ(bench.Hii().RemovePackageList(bench.Handle()), EFI_SUCCESS);
  ExpectNoProcessorPage(bench.Hii());
  UnpackProcessorPageList();
}

TEST(RegisterProcessorPageListTest, RegistersThePageInOneListWithoutAStringCall) {
  ProcessorPageBench bench(3);
  RemoveStoredPackages(bench);
  const auto before = bench.HiiCalls();
  const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;

  EXPECT_NE(RegisterProcessorPageList(), nullptr);

  ExpectProcessorPage(bench.Hii(), bench.FullPage());
  const auto after = bench.HiiCalls();
  for (size_t index = 0; index < std::size(kHiiOperations); ++index) {
    const uint64_t expected = kHiiOperations[index] == HiiOperation::NewPackageList ? 1 : 0;
    EXPECT_EQ(after[index] - before[index], expected) << "operation " << index;
  }
  EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before) << "the list is freed";
  EXPECT_TRUE(bench.Machine().Pool().Errors().empty());
  EXPECT_EQ(bench.Machine().TakeAssertions(), std::vector<std::string>{});
}

TEST(RegisterProcessorPageListTest, MemoryShortRegistersNothing) {
  ProcessorPageBench bench(2);
  RemoveStoredPackages(bench);
  const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;
  bench.Machine().FailAllocationFromNow(1);

  EXPECT_EQ(RegisterProcessorPageList(), nullptr);

  ExpectNoProcessorPage(bench.Hii());
  EXPECT_EQ(bench.Hii().CallCount(HiiOperation::NewPackageList), 1u) << "the bench's own";
  EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before);
  EXPECT_TRUE(bench.Machine().Pool().Errors().empty());
}

TEST(RegisterProcessorPageListTest, AListTheDatabaseRefusesLeavesNothingBehind) {
  ProcessorPageBench bench(2);
  RemoveStoredPackages(bench);
  const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;
  bench.Hii().FailNextCall(HiiOperation::NewPackageList, EFI_OUT_OF_RESOURCES);

  EXPECT_EQ(RegisterProcessorPageList(), nullptr);

  ExpectNoProcessorPage(bench.Hii());
  EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before) << "the list is freed";
  EXPECT_TRUE(bench.Machine().Pool().Errors().empty());
}

}  // namespace
}  // namespace zorvane::test
