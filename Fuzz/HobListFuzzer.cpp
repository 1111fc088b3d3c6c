// The driver's HOB walk (FindHobByGuid) over a HOB list made of the fuzzer's bytes, in a heap
// block of exactly their size. The walk may trust the handoff HOB's EfiEndOfHobList, which the
// firmware that built the list writes; so the target writes it too, at an offset inside the
// block that the fuzzed value chooses, and the walk must never read outside the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Cpu/Dxe/Zorvane/PlatformRecords.h"
#include "Fuzz/Support/DriverFuzzMachine.h"
#include "Platform/Firmware.h"
#include "Platform/HobList.h"

namespace {

constexpr size_t kHandoffSize = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
constexpr size_t kEndOfHobListOffset = offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A list holds at least its handoff HOB's bytes: the firmware starts it with one.
  if (size < kHandoffSize) {
    return 0;
  }
  auto& machine = zorvane::fuzz::DriverFuzzMachine::Get();
  const auto list = std::make_unique<uint8_t[]>(size);
  std::memcpy(list.get(), data, size);
  uint64_t end = 0;
  std::memcpy(&end, list.get() + kEndOfHobListOffset, sizeof end);
  end = reinterpret_cast<uintptr_t>(list.get()) + end % (size + 1);
  std::memcpy(list.get() + kEndOfHobListOffset, &end, sizeof end);
  machine.BeginInput();
  void* const saved = mHobList;
  mHobList = list.get();
  for (const EFI_GUID* guid : {&IioUdsGuid, &PlatformInfoGuid}) {
    if (const EFI_HOB_GUID_TYPE* hob = FindHobByGuid(*guid)) {
      const auto* found = reinterpret_cast<const uint8_t*>(hob);
      if (found < list.get() || found + sizeof(EFI_HOB_GUID_TYPE) > list.get() + size) {
        zorvane::fuzz::Finding("FindHobByGuid gave a HOB outside the list");
      }
    }
  }
  machine.EndInput();
  mHobList = saved;
  return 0;
}
