#include "Cpu/Dxe/Zorvane/ProcessorPageList.h"

#include "Cpu/Dxe/Zorvane/CpuStringTable.h"
#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Cpu/Dxe/Zorvane/ProcessorPageSection.h"
#include "Library/UefiHiiLib/HiiLib.h"
#include "Library/UefiHiiLib/HiiStoredFields.h"
#include "Library/UefiHiiLib/HiiStringBlockWrite.h"
#include "Platform/MemoryOps.h"
#include "Platform/Pool.h"
#include "Platform/Uefi/HiiIfr.h"

namespace {

constexpr UINT32 END_PACKAGE_SIZE = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr UINT32 HIGHEST_STRING_ID = 0xFFFF;
constexpr UINT32 FIRST_LINE_ID = 8;  // one above the stored strings
// The stored string 6 is an empty UCS-2 block: its type and a NUL.
constexpr UINT32 EMPTY_BLOCK_SIZE = 3;

enum class LineWalk { Sizes, Statements, StringBlocks };

// Walks every line in display order, handing out the ids as NewString would: one after another
// while ids last and the blocks fit the Room left in the string packages. A line refused takes no
// id and no room (its statement gets prompt 0); a later, shorter one may still fit. Writes the
// statements or the string blocks at Out, and gives what follows them; Used gets the bytes the
// string blocks take. One walk serves all three steps, so they decide alike.
[[gnu::noinline]] UINT8* WalkLines(LineWalk Walk, UINT8* Out, UINTN Room, UINTN* Used) {
  UINT32 NextId = FIRST_LINE_ID;
  UINTN Left = Room;
  for (UINTN ProcessorNumber = 0; ProcessorNumber < mNumberofCpus; ++ProcessorNumber) {
    for (const CpuStringTableIndex Table : PROCESSOR_BLOCK_DISPLAY_ORDER) {
      const CHAR16* Line = CpuStringRow(mCpuStringTables[Table], ProcessorNumber);
      const UINTN BlockSize = Ucs2StringBlockSize(Line);
      EFI_STRING_ID Id = 0;
      if (NextId <= HIGHEST_STRING_ID && BlockSize <= Left) {
        Left -= BlockSize;
        Id = static_cast<EFI_STRING_ID>(NextId++);
      }
      if (Walk == LineWalk::Statements) {
        // EFI_IFR_TEXT: the opcode header, then Prompt, Help and TextTwo, little-endian.
        static_assert(sizeof(EFI_IFR_TEXT) == 8);
        Out[0] = EFI_IFR_TEXT_OP;
        Out[1] = sizeof(EFI_IFR_TEXT);
        Out[2] = static_cast<UINT8>(Id);
        Out[3] = static_cast<UINT8>(Id >> 8);
        Out[4] = STRING_ID_EMPTY;
        Out[5] = 0;
        Out[6] = STRING_ID_EMPTY;
        Out[7] = 0;
        Out += sizeof(EFI_IFR_TEXT);
      } else if (Walk == LineWalk::StringBlocks && Id != 0) {
        Out += WriteUcs2StringBlock(Out, Line);
      }
    }
  }
  *Used = Room - Left;
  return Out;
}

constexpr ProcessorPageLayout LAYOUT = PROCESSOR_PAGE_LAYOUT;

UINT8* Copy(UINT8* To, const UINT8* From, UINTN Size) {
  CopyMem(To, From, Size);
  return To + Size;
}

// What the finished list takes: computed before anything is allocated.
struct PageListSizes {
  UINTN Room;        // string package bytes left for the lines, within the 24-bit length
  UINTN LineBlocks;  // bytes of the lines' string blocks, in each language
  UINTN FormSize;    // the form package with a statement per line
  UINTN ListSize;    // the whole list, header and end package included
};

// False when a string package or the form package would outgrow its 24-bit length.
[[nodiscard]] bool SizePageList(PageListSizes* Sizes) {
  const UINTN TotalLineBlock = Ucs2StringBlockSize(mTotalCpuString);
  constexpr UINTN LARGEST_STORED = LAYOUT.StringPackageLength[0] > LAYOUT.StringPackageLength[1]
                                       ? LAYOUT.StringPackageLength[0]
                                       : LAYOUT.StringPackageLength[1];
  static_assert(PAGE_LANGUAGE_COUNT == 2);
  const UINTN Base = LARGEST_STORED - EMPTY_BLOCK_SIZE + TotalLineBlock;
  if (Base > EFI_HII_PACKAGE_MAX_LENGTH || mNumberofCpus > EFI_HII_PACKAGE_MAX_LENGTH) {
    return false;
  }
  Sizes->Room = EFI_HII_PACKAGE_MAX_LENGTH - Base;
  (void)WalkLines(LineWalk::Sizes, nullptr, Sizes->Room, &Sizes->LineBlocks);
  const UINTN Lines = mNumberofCpus * CPU_STRING_TABLE_COUNT;
  if (Lines > (EFI_HII_PACKAGE_MAX_LENGTH - LAYOUT.FormPackageLength) / sizeof(EFI_IFR_TEXT)) {
    return false;  // the form package's length could not hold the statements
  }
  Sizes->FormSize = LAYOUT.FormPackageLength + Lines * sizeof(EFI_IFR_TEXT);
  // The stored list grows by the statements, and each string package by the total line's text
  // and the lines' blocks.
  Sizes->ListSize = PROCESSOR_PAGE_LIST_LENGTH + Lines * sizeof(EFI_IFR_TEXT) +
                    PAGE_LANGUAGE_COUNT * (TotalLineBlock - EMPTY_BLOCK_SIZE + Sizes->LineBlocks);
  return true;
}

// Each string package: the stored strings with string 6 replaced, the lines, the end block.
[[nodiscard]] UINT8* WriteStringPackages(UINT8* Out, const PageListSizes& Sizes) {
  for (UINTN Language = 0; Language < PAGE_LANGUAGE_COUNT; ++Language) {
    const UINT8* Stored = mProcessorPageList + LAYOUT.StringPackage[Language];
    const UINT8* TotalLine = mProcessorPageList + LAYOUT.TotalLineBlock[Language];
    const UINT8* End = mProcessorPageList + LAYOUT.EndBlock[Language];
    UINT8* Package = Out;
    Out = Copy(Out, Stored, static_cast<UINTN>(TotalLine - Stored));
    Out += WriteUcs2StringBlock(Out, mTotalCpuString);
    Out = Copy(Out, TotalLine + EMPTY_BLOCK_SIZE,
               static_cast<UINTN>(End - TotalLine) - EMPTY_BLOCK_SIZE);
    UINTN LineBlocks = 0;
    Out = WalkLines(LineWalk::StringBlocks, Out, Sizes.Room, &LineBlocks);
    *Out++ = EFI_HII_SIBT_END;
    HiiStoredFields::SetPackageLength(Package, static_cast<UINT32>(Out - Package));
  }
  return Out;
}

// The form: the stored package up to the section, a statement per line, the rest of the stored
// list from the end label on, which ends in the end package.
[[nodiscard]] UINT8* WriteFormPackageAndEnd(UINT8* Out, const PageListSizes& Sizes) {
  UINT8* Form = Out;
  Out = Copy(Out, mProcessorPageList + LAYOUT.FormPackage, LAYOUT.FormSection - LAYOUT.FormPackage);
  HiiStoredFields::SetPackageLength(Form, static_cast<UINT32>(Sizes.FormSize));
  UINTN LineBlocks = 0;
  Out = WalkLines(LineWalk::Statements, Out, Sizes.Room, &LineBlocks);
  static_assert(LAYOUT.FormPackage + LAYOUT.FormPackageLength + END_PACKAGE_SIZE ==
                PROCESSOR_PAGE_LIST_LENGTH);
  return Copy(Out, mProcessorPageList + LAYOUT.FormSection,
              PROCESSOR_PAGE_LIST_LENGTH - LAYOUT.FormSection);
}

}  // namespace

EFI_HII_HANDLE RegisterProcessorPageList() {
  PageListSizes Sizes = {};
  if (!SizePageList(&Sizes)) {
    return nullptr;
  }
  UINT8* List = static_cast<UINT8*>(PoolAllocate(Sizes.ListSize));
  if (List == nullptr) {
    return nullptr;
  }

  // The header, then the packages in the order registration joins the stored ones: strings,
  // then the form.
  UINT8* Out = Copy(List, reinterpret_cast<const UINT8*>(&ProcessorFormSetGuid), sizeof(EFI_GUID));
  HiiStoredFields::WriteUint32(Out, static_cast<UINT32>(Sizes.ListSize));
  Out += sizeof(UINT32);
  Out = WriteStringPackages(Out, Sizes);
  (void)WriteFormPackageAndEnd(Out, Sizes);

  return RegisterPackageListAndRelease(List, nullptr);
}
