/*
 * Checks the bookkeeping of SimulatedPool, which answers UEFI-style pool and page allocation
 * calls. No pool is shared between tests, so allocation numbers start again at 1 and the order of
 * calls inside a test decides the numbers it expects. Calls return an EFI status, and the tests
 * then compare that status with the pool's own record of statistics, live blocks and errors. A
 * refused release has to show up in the error list while the live blocks stay as they were.
 */
#include "Simulator/Firmware/Pool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zorvane::sim {
namespace {

// A failed allocation is reported by EXPECT_EQ, which does not stop the test, so the caller still
// gets a pointer back. Starting from null keeps that pointer defined if Allocate writes nothing.
void* AllocateOrFail(SimulatedPool& pool, size_t size) {
  void* buffer = nullptr;
  EXPECT_EQ(pool.Allocate(EfiBootServicesData, size, &buffer), EFI_SUCCESS);
  return buffer;
}

TEST(PoolTest, AccountsLiveBlocksAndPeak) {
  SimulatedPool pool;
  void* first = AllocateOrFail(pool, 100);
  void* second = AllocateOrFail(pool, 8);
  void* third = AllocateOrFail(pool, 3);
  // Freeing the middle block separates the live figure from the peak: 100 + 8 + 3 = 111 bytes were
  // live at most, and 111 - 8 = 103 remain. The sums use the requested sizes, with no rounding for
  // alignment.
  ASSERT_EQ(pool.Free(second), EFI_SUCCESS);

  const PoolStatistics statistics = pool.Statistics();
  EXPECT_EQ(statistics.allocation_calls, 3u);
  EXPECT_EQ(statistics.allocations, 3u);
  EXPECT_EQ(statistics.frees, 1u);
  EXPECT_EQ(statistics.live_blocks, 2u);
  EXPECT_EQ(statistics.live_bytes, 103u);
  EXPECT_EQ(statistics.peak_bytes, 111u);

  // Live blocks come back in allocation order. A block keeps the number it was given, so releasing
  // the second leaves 1 and 3 and does not renumber the third.
  const std::vector<PoolBlock> live = pool.LiveBlocks();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].address, first);
  EXPECT_EQ(live[0].size, 100u);
  EXPECT_EQ(live[0].allocation_number, 1u);
  EXPECT_EQ(live[1].address, third);
  EXPECT_EQ(live[1].allocation_number, 3u);
  for (void* block : {first, third}) {
    // The sizes 100 and 3 are not multiples of 8, so the alignment has to come from the pool and
    // not from the request.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
  }
  EXPECT_TRUE(pool.Errors().empty());
}

TEST(PoolTest, FreshBlocksAreNotZero) {
  SimulatedPool pool;
  const auto* bytes = static_cast<const std::byte*>(AllocateOrFail(pool, 16));
  // The loop covers the full requested length, so a fill that stopped short of 16 bytes would fail
  // here.
  for (size_t index = 0; index < 16; ++index) {
    EXPECT_EQ(bytes[index], SimulatedPool::kFreshFill);
  }
}

TEST(PoolTest, MisusedFreeIsRefusedAndRecorded) {
  // The enumerators serve as indexes into the targets array built for each case, so both must keep
  // the same order. The table can't hold the addresses themselves, as they exist only once the
  // case has its own pool.
  enum class Target { kReleased, kForeign, kInsideBlock, kNull };
  struct Case {
    const char* name;
    Target target;
    PoolErrorKind expected;
  };
  const Case cases[] = {
      {"double free", Target::kReleased, PoolErrorKind::kDoubleFree},
      {"foreign pointer", Target::kForeign, PoolErrorKind::kForeignFree},
      {"pointer inside a block", Target::kInsideBlock, PoolErrorKind::kForeignFree},
      {"null", Target::kNull, PoolErrorKind::kNullFree},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SimulatedPool pool;
    // A local variable supplies an address that this pool has never handed out.
    uint64_t not_from_the_pool = 0;
    void* released = AllocateOrFail(pool, 16);
    void* live = AllocateOrFail(pool, 32);
    ASSERT_EQ(pool.Free(released), EFI_SUCCESS);
    // Taken after the one valid free, so the later comparison shows that the refused call changed
    // neither the live count nor the count of frees.
    const PoolStatistics before = pool.Statistics();

    // Offset 8 lies well inside the 32-byte live block. It belongs to the pool's memory but is not
    // the start of a block, and so counts as a foreign pointer.
    void* const targets[] = {released, &not_from_the_pool, static_cast<char*>(live) + 8,
                             nullptr};
    EXPECT_EQ(pool.Free(targets[static_cast<int>(test.target)]), EFI_INVALID_PARAMETER);

    ASSERT_EQ(pool.Errors().size(), 1u);
    EXPECT_EQ(pool.Errors()[0].kind, test.expected);
    EXPECT_EQ(pool.Statistics().live_blocks, before.live_blocks);
    EXPECT_EQ(pool.Statistics().frees, before.frees);
    EXPECT_TRUE(pool.Owns(live));
  }
}

TEST(PoolTest, AllocationArgumentsAreChecked) {
  struct Case {
    const char* name;
    EFI_MEMORY_TYPE type;
    UINTN size;
    bool null_buffer;
    EFI_STATUS expected;
    // Empty where no error record is expected. That covers success and also running out of memory,
    // which is a failure the caller did not cause by a wrong argument.
    std::optional<PoolErrorKind> recorded;
  };
  const Case cases[] = {
      {"null buffer", EfiBootServicesData, 8, true, EFI_INVALID_PARAMETER,
       PoolErrorKind::kNullBufferArgument},
      {"reserved type", static_cast<EFI_MEMORY_TYPE>(0x100), 8, false, EFI_INVALID_PARAMETER,
       PoolErrorKind::kInvalidPoolType},
      {"larger than the machine", EfiBootServicesData, UINTN{1} << 62, false,
       EFI_OUT_OF_RESOURCES, std::nullopt},
      {"OEM type", static_cast<EFI_MEMORY_TYPE>(0x70000001), 8, false, EFI_SUCCESS, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SimulatedPool pool;
    // The variable starts with its own address, a value that is not null, so the check below can
    // tell that a failing call really cleared it.
    void* buffer = &buffer;
    EXPECT_EQ(pool.Allocate(test.type, test.size, test.null_buffer ? nullptr : &buffer),
              test.expected);
    // The null buffer case is left out because the pool never received the address of this
    // variable and could not have cleared it.
    if (test.expected != EFI_SUCCESS && !test.null_buffer) {
      EXPECT_EQ(buffer, nullptr);
    }
    if (test.recorded) {
      ASSERT_EQ(pool.Errors().size(), 1u);
      EXPECT_EQ(pool.Errors()[0].kind, *test.recorded);
    } else {
      EXPECT_TRUE(pool.Errors().empty());
    }
  }
}

TEST(PoolTest, RecordsAllocationsOfOtherTypes) {
  SimulatedPool pool;
  AllocateOrFail(pool, 8);
  void* loader_data = nullptr;
  ASSERT_EQ(pool.Allocate(EfiRuntimeServicesData, 24, &loader_data), EFI_SUCCESS);

  // The EfiBootServicesData block allocated first must not appear here, so the list holds one
  // entry although two blocks are live.
  const std::vector<PoolBlock> other = pool.OtherTypeAllocations();
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].address, loader_data);
  EXPECT_EQ(other[0].type, EfiRuntimeServicesData);
  EXPECT_EQ(other[0].size, 24u);
}

TEST(PoolTest, FailsTheChosenAllocationOnly) {
  SimulatedPool pool;
  // The argument is the number of the call, counted from 1, and the fault strikes once: call 2
  // fails and call 3 succeeds again.
  pool.FailAllocation(2);
  void* buffers[3] = {};
  EXPECT_EQ(pool.Allocate(EfiBootServicesData, 8, &buffers[0]), EFI_SUCCESS);
  EXPECT_EQ(pool.Allocate(EfiBootServicesData, 8, &buffers[1]), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(pool.Allocate(EfiBootServicesData, 8, &buffers[2]), EFI_SUCCESS);

  EXPECT_NE(buffers[0], nullptr);
  EXPECT_EQ(buffers[1], nullptr);
  EXPECT_NE(buffers[2], nullptr);
  EXPECT_EQ(pool.Statistics().failed_allocations, 1u);
  EXPECT_EQ(pool.Statistics().live_blocks, 2u);
}

TEST(PoolTest, ObserverSeesEachBlockBeforeRelease) {
  SimulatedPool pool;
  struct Seen {
    const void* address;
    size_t size;
    // A copy of the contents, because the span passed to the observer refers to a block that is
    // about to be released.
    std::vector<std::byte> bytes;
  };
  std::vector<Seen> seen;
  pool.SetFreeObserver([&](const PoolBlock& block, std::span<const std::byte> bytes) {
    seen.push_back({block.address, block.size, {bytes.begin(), bytes.end()}});
  });
  void* buffer = AllocateOrFail(pool, 4);
  std::memcpy(buffer, "Zv9!", 4);
  // This block is never freed, so it must stay out of the observer's list and still be owned at
  // the end.
  void* untouched = AllocateOrFail(pool, 2);

  ASSERT_EQ(pool.Free(buffer), EFI_SUCCESS);
  EXPECT_EQ(pool.Free(buffer), EFI_INVALID_PARAMETER);  // a refused free is not observed

  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].address, buffer);
  EXPECT_EQ(seen[0].size, 4u);
  const std::vector<std::byte> expected = {std::byte{'Z'}, std::byte{'v'}, std::byte{'9'},
                                           std::byte{'!'}};
  EXPECT_EQ(seen[0].bytes, expected);
  EXPECT_TRUE(pool.Owns(untouched));
}

// Page blocks share the pool's accounting and its failure injection: page-aligned, the pages'
// bytes, filled like pool blocks, and released only by FreePages with their own count.
TEST(PoolTest, PageBlocksAreCountedAlignedAndFailedWithThePool) {
  SimulatedPool pool;
  EFI_PHYSICAL_ADDRESS memory = 0;
  ASSERT_EQ(pool.AllocatePages(AllocateAnyPages, EfiBootServicesData, 3, &memory), EFI_SUCCESS);
  void* buffer = AllocateOrFail(pool, 8);
  // Two allocations have been made by now, and the next one fails. The number therefore counts
  // from the pool's creation, not from this call, and page and pool allocations share one
  // sequence.
  pool.FailAllocation(3);
  EFI_PHYSICAL_ADDRESS refused = 0;
  EXPECT_EQ(pool.AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &refused),
            EFI_OUT_OF_RESOURCES);
  // A request for a fixed address is not supported. It still counts, which gives 3 + 1 = 4
  // allocation calls and two failed ones.
  EXPECT_EQ(pool.AllocatePages(AllocateAddress, EfiBootServicesData, 1, &refused),
            EFI_UNSUPPORTED);

  EXPECT_EQ(memory % EFI_PAGE_SIZE, 0u);
  const std::vector<PoolBlock> live = pool.LiveBlocks();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].size, 3 * EFI_PAGE_SIZE);
  EXPECT_EQ(live[0].pages, 3u);
  // A page count of zero marks a block that came from Allocate, as opposed to AllocatePages.
  EXPECT_EQ(live[1].pages, 0u);
  const auto* bytes = reinterpret_cast<const std::byte*>(static_cast<uintptr_t>(memory));
  EXPECT_EQ(bytes[0], SimulatedPool::kFreshFill);
  // The last byte of the third page shows that the fill covers all the pages.
  EXPECT_EQ(bytes[3 * EFI_PAGE_SIZE - 1], SimulatedPool::kFreshFill);
  const PoolStatistics statistics = pool.Statistics();
  EXPECT_EQ(statistics.allocation_calls, 4u);
  EXPECT_EQ(statistics.failed_allocations, 2u);
  EXPECT_EQ(statistics.live_bytes, 3 * EFI_PAGE_SIZE + 8);

  // Each wrong release is refused and leaves the block live.
  EXPECT_EQ(pool.Free(reinterpret_cast<void*>(static_cast<uintptr_t>(memory))),
            EFI_INVALID_PARAMETER);
  // The block has three pages, so a count of 2 must not release part of it.
  EXPECT_EQ(pool.FreePages(memory, 2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pool.FreePages(memory, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pool.FreePages(reinterpret_cast<uintptr_t>(buffer), 1), EFI_INVALID_PARAMETER);
  const std::vector<PoolError> errors = pool.Errors();
  // Four wrong releases give four records, which also shows that neither failed page allocation
  // above was recorded as an error.
  ASSERT_EQ(errors.size(), 4u);
  for (const PoolError& error : errors) {
    EXPECT_EQ(error.kind, PoolErrorKind::kWrongRelease) << error.Describe();
  }
  EXPECT_EQ(pool.Statistics().live_blocks, 2u);

  EXPECT_EQ(pool.FreePages(memory, 3), EFI_SUCCESS);
  // Even with the right count, a second release is a double free and no longer a wrong release.
  // The newest error is at the back of the list.
  EXPECT_EQ(pool.FreePages(memory, 3), EFI_INVALID_PARAMETER);
  EXPECT_EQ(pool.Errors().back().kind, PoolErrorKind::kDoubleFree);
  EXPECT_EQ(pool.Free(buffer), EFI_SUCCESS);
  EXPECT_EQ(pool.Statistics().live_blocks, 0u);
}

}  // namespace
}  // namespace zorvane::sim
