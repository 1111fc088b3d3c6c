// Boot-services pool of the simulated firmware: real host memory, every block accounted.
// Misuse (a double free, a free of a pointer the pool never gave out, a null buffer argument) is
// answered with EFI_INVALID_PARAMETER and recorded, so a test can see it; it is never undefined
// behaviour on the host. Page allocations (AllocatePages of any pages, FreePages) are blocks of
// the same pool, counted and failed with the pool's own calls; a page block released with
// FreePool, or a pool block or another page count with FreePages, is misuse too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Uefi/SystemTable.h"

namespace zorvane::sim {

struct PoolBlock {
  const void* address = nullptr;
  size_t size = 0;
  EFI_MEMORY_TYPE type = EfiBootServicesData;
  uint64_t allocation_number = 0;  // 1-based count of allocation calls when it was made
  size_t pages = 0;                 // a block of AllocatePages: its page count; 0 for the pool
};

enum class PoolErrorKind {
  kDoubleFree,         // FreePool of a block that was already released
  kForeignFree,        // FreePool of a pointer the pool never gave out
  kNullFree,           // FreePool(NULL)
  kNullBufferArgument, // AllocatePool with a null Buffer argument
  kInvalidPoolType,    // AllocatePool with a type UEFI reserves
  kWrongRelease,       // FreePool of a page block, FreePages of a pool block or another count
};

struct PoolError {
  PoolErrorKind kind;
  const void* address = nullptr;
  [[nodiscard]] std::string Describe() const;
};

struct PoolStatistics {
  uint64_t allocation_calls = 0;     // every AllocatePool and AllocatePages call, failed or not
  uint64_t allocations = 0;          // blocks handed out
  uint64_t failed_allocations = 0;   // calls answered with an error (injected or not)
  uint64_t frees = 0;                // blocks released
  size_t live_blocks = 0;
  size_t live_bytes = 0;
  size_t peak_bytes = 0;             // highest live_bytes seen
};

// Called with each block and its bytes just before the block is released.
using PoolFreeObserver = std::function<void(const PoolBlock&, std::span<const std::byte>)>;

class SimulatedPool {
 public:
  // Largest block the pool hands out; a larger request is EFI_OUT_OF_RESOURCES, as on a machine
  // whose memory is smaller than the request.
  static constexpr size_t kMaximumBlockSize = size_t{1} << 30;
  // Fresh blocks are filled with this, so code that relies on pool memory being zero shows up.
  static constexpr std::byte kFreshFill{0xAF};

  SimulatedPool() = default;
  SimulatedPool(const SimulatedPool&) = delete;
  SimulatedPool& operator=(const SimulatedPool&) = delete;

  EFI_STATUS Allocate(EFI_MEMORY_TYPE type, UINTN size, void** buffer);
  EFI_STATUS Free(void* buffer);
  // Only AllocateAnyPages is modelled (another search is EFI_UNSUPPORTED); the block is
  // page-aligned and its size is the pages' bytes.
  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE search, EFI_MEMORY_TYPE type, UINTN pages,
                           EFI_PHYSICAL_ADDRESS* memory);
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);

  // Makes the k-th allocation call (1-based, counting every AllocatePool and AllocatePages call)
  // answer EFI_OUT_OF_RESOURCES.
  void FailAllocation(std::optional<uint64_t> call_number);
  void SetFreeObserver(PoolFreeObserver observer);

  [[nodiscard]] PoolStatistics Statistics() const;
  [[nodiscard]] std::vector<PoolBlock> LiveBlocks() const;  // in allocation order
  [[nodiscard]] std::vector<PoolError> Errors() const;
  // Allocations asked for with a type other than EfiBootServicesData.
  [[nodiscard]] std::vector<PoolBlock> OtherTypeAllocations() const;
  [[nodiscard]] bool Owns(const void* address) const;

 private:
  struct AlignedDelete {
    std::align_val_t alignment;
    void operator()(std::byte* bytes) const { ::operator delete[](bytes, alignment); }
  };
  using Storage = std::unique_ptr<std::byte[], AlignedDelete>;
  struct LiveBlock {
    PoolBlock info;
    Storage storage;
  };

  void Record(PoolErrorKind kind, const void* address);
  // The checks both allocation calls share, then the block: null (and the failure counted)
  // when the call fails.
  [[nodiscard]] EFI_STATUS AllocateBlock(EFI_MEMORY_TYPE type, size_t size, size_t pages,
                                         void** buffer);
  [[nodiscard]] EFI_STATUS FreeBlock(void* buffer, size_t pages);

  mutable std::mutex mutex_;
  std::map<uintptr_t, LiveBlock> live_;
  std::unordered_set<uintptr_t> released_;  // addresses freed and not handed out again
  std::vector<PoolError> errors_;
  std::vector<PoolBlock> other_type_allocations_;
  PoolStatistics statistics_;
  std::optional<uint64_t> failing_call_;
  PoolFreeObserver observer_;
};

}  // namespace zorvane::sim
