#include "Cpu/Dxe/Zorvane/CollectionPass.h"

#include "Cpu/Dxe/Zorvane/CpuStringTable.h"
#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/ProcessorCollector.h"
#include "Cpu/Dxe/Zorvane/ProcessorPage.h"
#include "Cpu/Dxe/Zorvane/ProcessorPageList.h"
#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Cpu/Dxe/Zorvane/Probes.h"
#include "Cpu/Dxe/Zorvane/WideText.h"
#include "Library/UefiHiiLib/HiiLib.h"
#include "Platform/BuildSettings.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Firmware.h"
#include "Platform/Pool.h"

namespace {

// Every digit of any count: five would show 262,145 processors as 26214.
constexpr UINTN TOTAL_COUNT_WIDTH = VALUE_TEXT_MAX_DIGITS;
static_assert((sizeof(TOTAL_CPU_PREFIX) + TOTAL_COUNT_WIDTH) * sizeof(CHAR16) <=
              TOTAL_CPU_STRING_BYTES);

// StartupAllAPs: no completion event (block until done), no time limit.
constexpr EFI_EVENT BLOCKING = nullptr;
constexpr UINTN NO_TIMEOUT = 0;

// Allocates the total line's buffer and then the tables, in order, and stops at the first
// failure. A table size that does not fit in UINTN counts as a failed allocation. Returns how
// many were obtained.
UINTN AllocateCpuStringBuffers() {
  UINTN TableBytes = 0;
  const bool SizeFits = !__builtin_mul_overflow(mNumberofCpus, CPU_STRING_ROW_BYTES, &TableBytes);

  UINTN Obtained = 0;
  UINTN Bytes = TOTAL_CPU_STRING_BYTES;
  for (CHAR16*& Buffer : mCpuStringBuffers) {
    Buffer = static_cast<CHAR16*>(PoolAllocateZeroed(Bytes));
    if (Buffer == nullptr) {
      break;
    }
    ++Obtained;
    if (!SizeFits) {
      break;
    }
    Bytes = TableBytes;
  }
  return Obtained;
}

// One pool block for the page's handle cell, the total line and the tables, in that order (the
// cell at the block's 8-byte aligned start, each line at an even offset): one allocation and one
// release instead of ten of each, which the firmware's pool charges per call. The block is not
// zeroed: every row gets its prefix, and the total line its text, before anything reads them,
// and PublishPage sets the cell before it reads it. Null when a size does not fit in UINTN or the
// allocation fails; nothing is then obtained.
[[maybe_unused]] EFI_HII_HANDLE* AllocateCollectionBlock() {
  constexpr UINTN LEADING_BYTES = sizeof(EFI_HII_HANDLE) + TOTAL_CPU_STRING_BYTES;
  static_assert(sizeof(EFI_HII_HANDLE) % alignof(CHAR16) == 0 &&
                TOTAL_CPU_STRING_BYTES % alignof(CHAR16) == 0 &&
                CPU_STRING_ROW_BYTES % alignof(CHAR16) == 0);
  UINTN TableBytes = 0;
  UINTN BlockBytes = 0;
  if (__builtin_mul_overflow(mNumberofCpus, CPU_STRING_ROW_BYTES, &TableBytes) ||
      __builtin_mul_overflow(TableBytes, CPU_STRING_TABLE_COUNT, &BlockBytes) ||
      __builtin_add_overflow(BlockBytes, LEADING_BYTES, &BlockBytes)) {
    return nullptr;
  }
  auto* Block = static_cast<UINT8*>(PoolAllocate(BlockBytes));
  if (Block == nullptr) {
    return nullptr;
  }
  mTotalCpuString = reinterpret_cast<CHAR16*>(Block + sizeof(EFI_HII_HANDLE));
  UINT8* Table = Block + LEADING_BYTES;
  for (UINTN Index = 0; Index < CPU_STRING_TABLE_COUNT; ++Index) {
    mCpuStringTables[Index] = reinterpret_cast<CHAR16*>(Table);
    Table += TableBytes;
  }
  return reinterpret_cast<EFI_HII_HANDLE*>(Block);
}

// The count is written straight behind the prefix's last character, where appending it would put
// it.
void WriteTotalLine() {
  CopyAsciiAsWide(mTotalCpuString, TOTAL_CPU_PREFIX);
  ValueToWideText(mTotalCpuString + sizeof(TOTAL_CPU_PREFIX) - 1, VALUE_TEXT_LEFT_JUSTIFY,
                  mNumberofCpus, TOTAL_COUNT_WIDTH);
}

void WritePrefixes() {
  for (UINTN ProcessorNumber = 0; ProcessorNumber < mNumberofCpus; ++ProcessorNumber) {
    const CHAR8* Prefix = CPU_STRING_PREFIXES;
    for (UINTN Table = 0; Table < CPU_STRING_TABLE_COUNT; ++Table) {
      Prefix = CopyAsciiAsWide(CpuStringRow(mCpuStringTables[Table], ProcessorNumber), Prefix);
    }
  }
}

// The application processors run the collector one after another, or all at once.
constexpr BOOLEAN AP_SINGLE_THREAD = PcdParallelCollection ? FALSE : TRUE;

void CollectOnEveryProcessor() {
  if constexpr (PcdParallelCollection) {
    // Taken here, on the bootstrap processor, before any application processor starts: the
    // collectors that run at once then only read it.
    MeasureMperfReference();
  }
  CollectProcessorRecord(nullptr);
  // A system without application processors answers with an error, and the bootstrap
  // processor's record is all there is. Either way the call returns only once every collector
  // has finished, so no row is read while it is still being written.
  mMpService->StartupAllAPs(mMpService, CollectProcessorRecord, AP_SINGLE_THREAD, BLOCKING,
                            NO_TIMEOUT, nullptr, nullptr);
}

// Every line the page shows: the total line, every row's prefix, then each processor's values.
void FillCpuStrings() {
  WriteTotalLine();
  WritePrefixes();
  CollectOnEveryProcessor();
}

// Kept out of line: inlined, its working values join those of the whole start-up in one frame,
// and the image grows by the registers it then saves and restores.
[[gnu::noinline]] void PublishPage(EFI_HII_HANDLE* HiiHandleCell) {
  UnpackProcessorPageList();
  // With every line collected, the page can go to the database finished; when that list cannot
  // be made or is refused, nothing is registered yet and the page is built string by string.
  if constexpr (PcdPageStringsInOneUpdate) {
    *HiiHandleCell = RegisterProcessorPageList();
    if (*HiiHandleCell != nullptr) {
      return;
    }
  }
  *HiiHandleCell = RegisterPackageList(mProcessorPageList, nullptr);
  PublishProcessorPage(HiiHandleCell);
}

// Handed straight to the firmware; there is nothing to do about a failing release.
void ReleaseBuffer(void* Buffer) { gBS->FreePool(Buffer); }

}  // namespace

EFI_STATUS ZorvaneEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  (void)ImageHandle;
  (void)SystemTable;

  const EFI_STATUS Status = LocateProtocolAt(MP_SERVICES_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  UINTN EnabledCpus;  // asked for by the interface, never read
  mMpService->GetNumberOfProcessors(mMpService, &mNumberofCpus, &EnabledCpus);
  DEBUG_MESSAGE(DEBUG_INFO, "The mNumberofCpus in Zorvane is %d\n", mNumberofCpus);

  if constexpr (PcdCollectionBuffersInOneBlock) {
    EFI_HII_HANDLE* HiiHandleCell = AllocateCollectionBlock();
    if (HiiHandleCell != nullptr) {
      FillCpuStrings();
      PublishPage(HiiHandleCell);
      ReleaseBuffer(HiiHandleCell);
    }
    return EFI_SUCCESS;
  }

  const UINTN BuffersObtained = AllocateCpuStringBuffers();
  EFI_HII_HANDLE* HiiHandleCell = nullptr;

  if (BuffersObtained == CPU_STRING_BUFFER_COUNT) {
    FillCpuStrings();

    HiiHandleCell = static_cast<EFI_HII_HANDLE*>(PoolAllocateZeroed(sizeof(EFI_HII_HANDLE)));
    if (HiiHandleCell != nullptr) {
      PublishPage(HiiHandleCell);
    }
  }

  for (UINTN Index = 0; Index < BuffersObtained; ++Index) {
    ReleaseBuffer(mCpuStringBuffers[Index]);
  }
  if (HiiHandleCell != nullptr) {
    ReleaseBuffer(HiiHandleCell);
  }
  return EFI_SUCCESS;
}
