// Pool operations against the simulated firmware's accounted pool.
#include "Platform/Pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cstring>
#include <vector>

#include "Platform/Debug/Debug.h"
#include "Tests/Platform/SimulatedPlatform.h"

namespace zorvane::test {
namespace {

class PoolTest : public ::testing::Test {
 protected:
  sim::SimulatedPool& Pool() { return platform_.Firmware().Pool(); }
  // An empty range counts as a match, so callers pass the full size of the block they allocated.
  bool AllBytesAre(const void* buffer, size_t size, uint8_t value) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return std::all_of(bytes, bytes + size, [value](uint8_t b) { return b == value; });
  }

  SimulatedPlatform platform_;
};

TEST_F(PoolTest, AllocationsAreBootServicesDataAndAccounted) {
  void* plain = PoolAllocate(24);
  void* zeroed = PoolAllocateZeroed(40);
  const char source[] = "copied bytes";
  // The size includes the terminating zero, so 13 bytes are copied and compared.
  void* copy = PoolAllocateCopy(sizeof(source), source);

  ASSERT_NE(plain, nullptr);
  ASSERT_NE(zeroed, nullptr);
  ASSERT_NE(copy, nullptr);
  // Only the zeroed block has its contents checked; the plain one promises nothing about its
  // initial bytes.
  EXPECT_TRUE(AllBytesAre(zeroed, 40, 0));
  EXPECT_EQ(std::memcmp(copy, source, sizeof(source)), 0);
  // Counted while all three blocks are held, so that the zero after the releases shows that each
  // one was given back.
  EXPECT_EQ(Pool().Statistics().live_blocks, 3u);
  EXPECT_TRUE(Pool().OtherTypeAllocations().empty());

  PoolRelease(plain);
  PoolRelease(zeroed);
  PoolRelease(copy);
  EXPECT_EQ(Pool().Statistics().live_blocks, 0u);
  EXPECT_TRUE(Pool().Errors().empty());
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

TEST_F(PoolTest, AllocationFailureGivesNullWithoutAReport) {
  const char source[] = "x";
  for (uint64_t call = 1; call <= 3; ++call) {
    // The failing call is named by its running number. Taking the current count plus one arms the
    // very next allocation, and it is worked out again in each round because the count moves on.
    Pool().FailAllocation(Pool().Statistics().allocation_calls + 1);
    // One operation runs per round, so each meets its own armed failure: plain, zeroed, then copy.
    void* buffer = call == 1   ? PoolAllocate(8)
                   : call == 2 ? PoolAllocateZeroed(8)
                               : PoolAllocateCopy(sizeof(source), source);
    EXPECT_EQ(buffer, nullptr) << "operation " << call;
  }
  EXPECT_EQ(Pool().Statistics().live_blocks, 0u);
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

TEST_F(PoolTest, ReallocateGrowsIntoAZeroedBlockAndReleasesTheOld) {
  auto* old_block = static_cast<uint8_t*>(PoolAllocate(4));
  ASSERT_NE(old_block, nullptr);
  // Four distinct non-zero bytes, so the copied part can be told apart from the zero fill behind
  // it.
  std::memcpy(old_block, "\x11\x22\x33\x44", 4);

  auto* grown = static_cast<uint8_t*>(PoolReallocate(4, 12, old_block));

  ASSERT_NE(grown, nullptr);
  // The first 4 bytes come from the old block and the remaining 8 must be zero, 12 in all.
  EXPECT_EQ(std::vector<uint8_t>(grown, grown + 12),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The old pointer is only looked up here, never read through, since its block has been released.
  EXPECT_FALSE(Pool().Owns(old_block));
  // The one live block is the grown one; a count of two would mean that the old block leaked.
  EXPECT_EQ(Pool().Statistics().live_blocks, 1u);
  PoolRelease(grown);
}

// The copy stops at the smaller size (under the sanitizer preset a longer copy is a heap overflow
// of the exactly sized block).
TEST_F(PoolTest, ReallocateShrinksToTheNewSize) {
  auto* old_block = static_cast<uint8_t*>(PoolAllocate(8));
  ASSERT_NE(old_block, nullptr);
  std::memcpy(old_block, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);

  auto* shrunk = static_cast<uint8_t*>(PoolReallocate(8, 3, old_block));

  ASSERT_NE(shrunk, nullptr);
  // The pool's own record gives the size that was asked for, which the returned pointer cannot
  // show. A single block of 3 bytes means that the 8-byte one was replaced, not kept and handed
  // back.
  const std::vector<sim::PoolBlock> live = Pool().LiveBlocks();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].size, 3u);
  EXPECT_EQ(std::vector<uint8_t>(shrunk, shrunk + 3), (std::vector<uint8_t>{1, 2, 3}));
  PoolRelease(shrunk);
}

TEST_F(PoolTest, FailedReallocateKeepsTheOldBlock) {
  auto* old_block = static_cast<uint8_t*>(PoolAllocate(4));
  ASSERT_NE(old_block, nullptr);
  std::memcpy(old_block, "abcd", 4);
  // Armed after the first allocation, so the failure hits the one that the reallocation makes.
  Pool().FailAllocation(Pool().Statistics().allocation_calls + 1);

  EXPECT_EQ(PoolReallocate(4, 64, old_block), nullptr);

  // After a failure the caller still owns the old block with its contents intact, and must release
  // it itself, as the end of this test does. Overwriting the only pointer with the null result
  // would lose the block.
  EXPECT_TRUE(Pool().Owns(old_block));
  EXPECT_EQ(std::memcmp(old_block, "abcd", 4), 0);
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
  PoolRelease(old_block);
}

TEST_F(PoolTest, ReallocateWithoutAnOldBlockGivesAZeroedOne) {
  // With a null old block and an old size of 0 there is nothing to copy or release, so the call
  // acts as a zeroed allocation.
  void* fresh = PoolReallocate(0, 16, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(AllBytesAre(fresh, 16, 0));
  EXPECT_EQ(Pool().Statistics().live_blocks, 1u);
  PoolRelease(fresh);
}

TEST_F(PoolTest, ReleaseErrorIsReportedAsAStatusAssertion) {
  void* block = PoolAllocate(8);
  PoolRelease(block);
  // The first release must be silent, so that the report found later belongs to the second one.
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");

  PoolRelease(block);  // a second time

  // The text is searched in two parts because the source line number stands between them.
  EXPECT_NE(SimulatedPlatform::DebugOutput().find("ASSERT Pool.cpp("), std::string::npos)
      << SimulatedPlatform::DebugOutput();
  EXPECT_NE(SimulatedPlatform::DebugOutput().find("): !EFI_ERROR (Status)\n"), std::string::npos);
  // One bad release gives one breakpoint and one pool error; the test goes on because the
  // simulated trap returns.
  EXPECT_EQ(platform_.Hardware().Traps().BreakpointCount(), 1u);
  ASSERT_EQ(Pool().Errors().size(), 1u);
  EXPECT_EQ(Pool().Errors()[0].kind, sim::PoolErrorKind::kDoubleFree);
}

// With the writable level letting errors through, the status's name comes first, then the
// assertion at the release's own line.
TEST_F(PoolTest, ReleaseErrorNamesTheStatusWhenErrorsArePrinted) {
  // The level is a global that outlives the fixture. It is put back before any expectation runs,
  // with no early exit in between, so later tests see the old value.
  const UINT32 saved_level = PcdDebugPatchableLevel;
  PcdDebugPatchableLevel = static_cast<UINT32>(DEBUG_ERROR);
  void* block = PoolAllocate(8);
  PoolRelease(block);
  PoolRelease(block);
  PcdDebugPatchableLevel = saved_level;

  const std::string& output = SimulatedPlatform::DebugOutput();
  const std::string expected_start =
      "\nASSERT_EFI_ERROR (Status = Invalid Parameter)\nASSERT Pool.cpp(";
  // A reverse search limited to position 0 succeeds only if the output begins with this text, so
  // nothing may be printed before the status name.
  EXPECT_EQ(output.rfind(expected_start, 0), 0u) << output;
  EXPECT_TRUE(output.ends_with("): !EFI_ERROR (Status)\n")) << output;
}

}  // namespace
}  // namespace zorvane::test
