/*
 * Serves pool and page allocations from host memory and keeps the books on them. Both allocation
 * calls meet in AllocateBlock and both release calls in FreeBlock, where a page count of 0 stands
 * for a pool block. Freeing moves a block's address from live_ to released_, and these two
 * containers decide whether a later free is valid, repeated or foreign. The state is guarded by
 * mutex_, which is not recursive: AllocateBlock and Record rely on the caller's lock and must not
 * take it again.
 */
#include "Simulator/Firmware/Pool.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace zorvane::sim {

namespace {

// UEFI 2.10, section 7.2, AllocatePool: types from EfiMaxMemoryType (15) up to 0x6FFFFFFF are
// reserved; 0x70000000 and up belong to OEMs and OS loaders and are valid.
constexpr UINT32 kEfiMaxMemoryType = 15;
constexpr UINT32 kFirstOemMemoryType = 0x70000000;

bool IsValidPoolType(EFI_MEMORY_TYPE type) {
  const auto value = static_cast<UINT32>(type);
  return value < kEfiMaxMemoryType || value >= kFirstOemMemoryType;
}

// Pool memory is 8-byte aligned (UEFI 2.10, section 7.2); the host's operator new gives more.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8);
constexpr std::align_val_t kPoolAlignment{__STDCPP_DEFAULT_NEW_ALIGNMENT__};
constexpr std::align_val_t kPageAlignment{EFI_PAGE_SIZE};

}  // namespace

std::string PoolError::Describe() const {
  char address_text[32];
  std::snprintf(address_text, sizeof address_text, "%p", address);
  switch (kind) {
    case PoolErrorKind::kDoubleFree:
      return std::string("FreePool of ") + address_text + ", which was already freed";
    case PoolErrorKind::kForeignFree:
      return std::string("FreePool of ") + address_text + ", which the pool never gave out";
    case PoolErrorKind::kNullFree:
      return "FreePool(NULL)";
    case PoolErrorKind::kNullBufferArgument:
      return "AllocatePool with a null Buffer argument";
    case PoolErrorKind::kInvalidPoolType:
      return "AllocatePool with a reserved memory type";
    case PoolErrorKind::kWrongRelease:
      return std::string("release of ") + address_text +
             " by the other service, or FreePages with another page count";
  }
  return "unknown pool error";
}

void SimulatedPool::Record(PoolErrorKind kind, const void* address) {
  errors_.push_back(PoolError{kind, address});
}

EFI_STATUS SimulatedPool::AllocateBlock(EFI_MEMORY_TYPE type, size_t size, size_t pages,
                                        void** buffer) {
  // Counted before any check, so a rejected call uses up a number too and FailAllocation has to
  // allow for it.
  const uint64_t call_number = ++statistics_.allocation_calls;
  if (buffer == nullptr) {
    Record(PoolErrorKind::kNullBufferArgument, nullptr);
    ++statistics_.failed_allocations;
    return EFI_INVALID_PARAMETER;
  }
  *buffer = nullptr;
  if (!IsValidPoolType(type)) {
    Record(PoolErrorKind::kInvalidPoolType, nullptr);
    ++statistics_.failed_allocations;
    return EFI_INVALID_PARAMETER;
  }
  // Argument errors win over an injected failure: if call 3 is set to fail but has a null buffer,
  // it gets EFI_INVALID_PARAMETER and call 4 is unaffected.
  if (failing_call_ == call_number || size > kMaximumBlockSize) {
    ++statistics_.failed_allocations;
    return EFI_OUT_OF_RESOURCES;
  }

  // Memory must be deleted with the alignment it was allocated with, so the deleter carries this
  // value.
  const std::align_val_t alignment = pages != 0 ? kPageAlignment : kPoolAlignment;
  // nothrow turns host exhaustion into a null result. A request of 0 bytes still allocates one,
  // while the recorded size stays 0.
  Storage storage(new (alignment, std::nothrow) std::byte[std::max<size_t>(size, 1)],
                  AlignedDelete{alignment});
  if (!storage) {
    ++statistics_.failed_allocations;
    return EFI_OUT_OF_RESOURCES;
  }
  std::fill_n(storage.get(), size, kFreshFill);

  const PoolBlock info{storage.get(), size, type, call_number, pages};
  const auto key = reinterpret_cast<uintptr_t>(storage.get());
  // The host may reuse a freed address; removing it keeps live addresses out of released_.
  released_.erase(key);
  live_.emplace(key, LiveBlock{info, std::move(storage)});
  if (type != EfiBootServicesData) {
    other_type_allocations_.push_back(info);
  }
  ++statistics_.allocations;
  ++statistics_.live_blocks;
  statistics_.live_bytes += size;
  statistics_.peak_bytes = std::max(statistics_.peak_bytes, statistics_.live_bytes);
  *buffer = const_cast<void*>(info.address);
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedPool::Allocate(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
  std::lock_guard lock(mutex_);
  return AllocateBlock(type, size, 0, buffer);
}

EFI_STATUS SimulatedPool::AllocatePages(EFI_ALLOCATE_TYPE search, EFI_MEMORY_TYPE type,
                                        UINTN pages, EFI_PHYSICAL_ADDRESS* memory) {
  std::lock_guard lock(mutex_);
  if (search != AllocateAnyPages) {
    ++statistics_.allocation_calls;
    ++statistics_.failed_allocations;
    return EFI_UNSUPPORTED;
  }
  // No page count this large fits the pool; the product is only taken below the bound.
  const size_t size = pages <= kMaximumBlockSize / EFI_PAGE_SIZE ? pages * EFI_PAGE_SIZE
                                                                 : kMaximumBlockSize + 1;
  void* buffer = nullptr;
  // A null memory is passed on as a null buffer so that AllocateBlock records the misuse. A
  // request for 0 pages is stored as a one-page block of size 0, so its release needs a count of
  // 1.
  const EFI_STATUS status =
      AllocateBlock(type, size, std::max<size_t>(pages, 1), memory != nullptr ? &buffer : nullptr);
  if (memory != nullptr && status == EFI_SUCCESS) {
    *memory = reinterpret_cast<uintptr_t>(buffer);
  }
  return status;
}

EFI_STATUS SimulatedPool::FreeBlock(void* buffer, size_t pages) {
  // Declared outside the locked scope: the block's memory has to outlive the observer call and is
  // released when the function returns.
  LiveBlock block;
  PoolFreeObserver observer;
  {
    std::lock_guard lock(mutex_);
    const auto key = reinterpret_cast<uintptr_t>(buffer);
    if (buffer == nullptr) {
      Record(PoolErrorKind::kNullFree, nullptr);
      return EFI_INVALID_PARAMETER;
    }
    const auto found = live_.find(key);
    if (found == live_.end()) {
      Record(released_.contains(key) ? PoolErrorKind::kDoubleFree : PoolErrorKind::kForeignFree,
             buffer);
      return EFI_INVALID_PARAMETER;
    }
    // Free passes 0 and page blocks hold at least 1, so one comparison catches the wrong service
    // as well as a wrong count. The block stays live after the error.
    if (found->second.info.pages != pages) {
      Record(PoolErrorKind::kWrongRelease, buffer);
      return EFI_INVALID_PARAMETER;
    }
    block = std::move(found->second);
    live_.erase(found);
    released_.insert(key);
    ++statistics_.frees;
    --statistics_.live_blocks;
    statistics_.live_bytes -= block.info.size;
    // A copy, so a concurrent SetFreeObserver cannot replace the function while it runs.
    observer = observer_;
  }
  // Outside the lock: the observer may look at the pool itself.
  if (observer) {
    observer(block.info, std::span<const std::byte>(block.storage.get(), block.info.size));
  }
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedPool::Free(void* buffer) { return FreeBlock(buffer, 0); }

EFI_STATUS SimulatedPool::FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  // A count of 0 matches no page block (each holds at least one page).
  return FreeBlock(reinterpret_cast<void*>(static_cast<uintptr_t>(memory)),
                   pages == 0 ? SIZE_MAX : pages);
}

// The number is absolute over the pool's life: after 4 calls, 5 fails the next one, while 4 or
// less has no effect. nullopt cancels the injection.
void SimulatedPool::FailAllocation(std::optional<uint64_t> call_number) {
  std::lock_guard lock(mutex_);
  failing_call_ = call_number;
}

void SimulatedPool::SetFreeObserver(PoolFreeObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

PoolStatistics SimulatedPool::Statistics() const {
  std::lock_guard lock(mutex_);
  return statistics_;
}

std::vector<PoolBlock> SimulatedPool::LiveBlocks() const {
  std::lock_guard lock(mutex_);
  std::vector<PoolBlock> blocks;
  blocks.reserve(live_.size());
  for (const auto& [key, block] : live_) {
    blocks.push_back(block.info);
  }
  // live_ is ordered by address, so allocation order has to be restored.
  std::sort(blocks.begin(), blocks.end(), [](const PoolBlock& a, const PoolBlock& b) {
    return a.allocation_number < b.allocation_number;
  });
  return blocks;
}

std::vector<PoolError> SimulatedPool::Errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

std::vector<PoolBlock> SimulatedPool::OtherTypeAllocations() const {
  std::lock_guard lock(mutex_);
  return other_type_allocations_;
}

// True only for the start address of a live block, not for an address inside it.
bool SimulatedPool::Owns(const void* address) const {
  std::lock_guard lock(mutex_);
  return live_.contains(reinterpret_cast<uintptr_t>(address));
}

}  // namespace zorvane::sim
