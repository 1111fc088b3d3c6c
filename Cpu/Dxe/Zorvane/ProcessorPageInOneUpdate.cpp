// One export, one rebuilt package list, one UpdatePackageList for the whole page.
#include "Cpu/Dxe/Zorvane/ProcessorPageInOneUpdate.h"

#include "Cpu/Dxe/Zorvane/CpuStringTable.h"
#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Cpu/Dxe/Zorvane/ProcessorPageSection.h"
#include "Library/UefiHiiLib/HiiLib.h"
#include "Library/UefiHiiLib/HiiPackageListExport.h"
#include "Library/UefiHiiLib/HiiPackageListRebuild.h"
#include "Library/UefiHiiLib/HiiStringBlockWrite.h"
#include "Library/UefiHiiLib/HiiStringPackageScan.h"
#include "Platform/Firmware.h"
#include "Platform/Pool.h"

namespace {

// Hands out the ids of the new line strings as the database would: counting up from one above the
// list's highest id, while ids last and the blocks still fit every string package. A line refused
// gets no id and takes no room; a later, shorter line may still fit, as a later NewString may
// succeed after one that failed.
class LineIdAssigner {
 public:
  LineIdAssigner(UINT32 FirstId, UINTN Room) : NextId_(FirstId), Room_(Room) {}

  [[nodiscard]] EFI_STRING_ID Take(UINTN BlockSize) {
    if (NextId_ > HII_HIGHEST_STRING_ID || BlockSize > Room_ - Used_) {
      return 0;
    }
    Used_ += BlockSize;
    return static_cast<EFI_STRING_ID>(NextId_++);
  }

  [[nodiscard]] UINTN Used() const { return Used_; }

 private:
  UINT32 NextId_;
  UINTN Room_;
  UINTN Used_ = 0;
};

template <typename Visit>
void ForEachLine(Visit&& VisitLine) {
  for (UINTN ProcessorNumber = 0; ProcessorNumber < mNumberofCpus; ++ProcessorNumber) {
    for (const CpuStringTableIndex Table : PROCESSOR_BLOCK_DISPLAY_ORDER) {
      VisitLine(CpuStringRow(mCpuStringTables[Table], ProcessorNumber));
    }
  }
}

// Everything the update holds, released in one place whatever the outcome.
struct PageUpdateBuffers {
  OpCodeHandle StartOpCodeHandle = nullptr;
  OpCodeHandle EndOpCodeHandle = nullptr;
  ExportedPackageList Export;
  UINT8* LineBlocks = nullptr;
  RebuiltPackageList Rebuilt;

  ~PageUpdateBuffers() {
    if (StartOpCodeHandle != nullptr) {
      FreeOpCodeBuffer(StartOpCodeHandle);
    }
    if (EndOpCodeHandle != nullptr) {
      FreeOpCodeBuffer(EndOpCodeHandle);
    }
    ReleaseExportedPackageList(&Export);
    if (LineBlocks != nullptr) {
      PoolRelease(LineBlocks);
    }
    if (Rebuilt.Bytes != nullptr) {
      PoolRelease(Rebuilt.Bytes);
    }
  }
};

[[nodiscard]] bool ExportPage(EFI_HII_HANDLE HiiHandle, ExportedPackageList* Export) {
  UINTN Size = 0;
  if (gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &Size, nullptr) !=
      EFI_BUFFER_TOO_SMALL) {
    return false;
  }
  return ExportPackageListCopy(HiiHandle, Size, Export) == EFI_SUCCESS;
}

// Both handles with their labels, as the string-by-string path makes them.
[[nodiscard]] bool CreateSectionHandles(PageUpdateBuffers* Buffers) {
  Buffers->StartOpCodeHandle = NewOpCodeBuffer();
  Buffers->EndOpCodeHandle = NewOpCodeBuffer();
  if (Buffers->StartOpCodeHandle == nullptr || Buffers->EndOpCodeHandle == nullptr) {
    return false;
  }
  AppendLabel(Buffers->StartOpCodeHandle, LABEL_PROCESSOR_START);
  AppendLabel(Buffers->EndOpCodeHandle, LABEL_PROCESSOR_END);
  return true;
}

}  // namespace

OneUpdateOutcome PublishProcessorPageInOneUpdate(EFI_HII_HANDLE HiiHandle) {
  PageUpdateBuffers Buffers;
  if (HiiHandle == nullptr || mTotalCpuString == nullptr || !CreateSectionHandles(&Buffers) ||
      !ExportPage(HiiHandle, &Buffers.Export)) {
    return OneUpdateOutcome::NothingChanged;
  }

  // String 6 must be a plain string block in every string package to be replaced in place.
  StringPackagesSummary Strings;
  if (ScanStringPackages(Buffers.Export, STRING_ID_TOTAL_LINE, &Strings) != EFI_SUCCESS ||
      !Strings.WantedReplaceableEverywhere) {
    return OneUpdateOutcome::NothingChanged;
  }
  const UINTN TotalLineSize = Ucs2StringBlockSize(mTotalCpuString);
  const UINTN LargestBase = Strings.LargestLengthWithoutWanted + TotalLineSize;
  if (LargestBase > EFI_HII_PACKAGE_MAX_LENGTH) {
    return OneUpdateOutcome::NothingChanged;
  }
  const UINTN Room = EFI_HII_PACKAGE_MAX_LENGTH - LargestBase;

  // First walk: the statements, with the ids the lines will have.
  LineIdAssigner Ids(Strings.HighestId + 1, Room);
  bool Appended = true;
  ForEachLine([&](const CHAR16* Line) {
    const EFI_STRING_ID Prompt = Ids.Take(Ucs2StringBlockSize(Line));
    Appended = Appended && AppendTextOpCode(Buffers.StartOpCodeHandle, Prompt, STRING_ID_EMPTY,
                                            STRING_ID_EMPTY) != nullptr;
  });
  if (!Appended) {
    return OneUpdateOutcome::NothingChanged;
  }

  // Second walk: the same decisions again, now writing the blocks of the lines that got an id.
  const UINTN LineBlocksSize = Ids.Used();
  if (LineBlocksSize != 0) {
    Buffers.LineBlocks = static_cast<UINT8*>(PoolAllocate(LineBlocksSize));
    if (Buffers.LineBlocks == nullptr) {
      return OneUpdateOutcome::NothingChanged;
    }
    LineIdAssigner Again(Strings.HighestId + 1, Room);
    UINT8* Block = Buffers.LineBlocks;
    ForEachLine([&](const CHAR16* Line) {
      const UINTN BlockSize = Ucs2StringBlockSize(Line);
      if (Again.Take(BlockSize) != 0) {
        Block += WriteUcs2StringBlock(Block, Line);
      }
    });
  }

  StringPackagesChange StringChange;
  StringChange.ReplacedId = STRING_ID_TOTAL_LINE;
  StringChange.ReplacementText = mTotalCpuString;
  StringChange.AppendedBlocks = Buffers.LineBlocks;
  StringChange.AppendedSize = LineBlocksSize;
  FormSectionChange FormChange;
  FormChange.FormSetGuid = &ProcessorFormSetGuid;
  FormChange.FormId = PROCESSOR_FORM_ID;
  FormChange.StartOpCodeHandle = Buffers.StartOpCodeHandle;
  FormChange.EndOpCodeHandle = Buffers.EndOpCodeHandle;
  if (RebuildPackageList(Buffers.Export, StringChange, FormChange, &Buffers.Rebuilt) !=
      EFI_SUCCESS) {
    return OneUpdateOutcome::NothingChanged;
  }

  // Even without the form section found the strings go in, as they would string by string. A
  // refused update leaves the page with its stored content; there is nothing better to do here.
  gHiiDatabase->UpdatePackageList(
      gHiiDatabase, HiiHandle,
      reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(Buffers.Rebuilt.Bytes));
  return OneUpdateOutcome::HandedToDatabase;
}
