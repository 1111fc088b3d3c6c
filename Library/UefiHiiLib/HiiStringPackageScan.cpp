// The walk over a string package's blocks, block by block, bounded by the package length.
#include "Library/UefiHiiLib/HiiStringPackageScan.h"

#include "Library/UefiHiiLib/HiiStoredFields.h"

namespace {

constexpr UINT32 LIST_HEADER_SIZE = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINT32 STRING_HEADER_SIZE = sizeof(EFI_HII_STRING_PACKAGE_HDR);
constexpr UINTN HDR_SIZE_OFFSET = offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize);
constexpr UINTN STRING_INFO_OFFSET = offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset);

// Fixed parts of the blocks (UEFI 2.10, section 33.3.6.2): the type byte, then these fields.
constexpr UINT32 FONT_ID_SIZE = 1;
constexpr UINT32 DUPLICATE_BLOCK_SIZE = 3;  // type, StringId
constexpr UINT32 SKIP1_BLOCK_SIZE = 2;      // type, 8-bit SkipCount
constexpr UINT32 SKIP2_BLOCK_SIZE = 3;      // type, 16-bit SkipCount
constexpr UINT32 EXT_LENGTH_OFFSET = 2;     // type, BlockType2, then the whole block's length
constexpr UINT32 EXT1_HEADER_SIZE = 3;
constexpr UINT32 EXT2_HEADER_SIZE = 4;
constexpr UINT32 EXT4_HEADER_SIZE = 6;
constexpr UINT32 UCS2_UNIT = 2;
constexpr UINT32 SCSU_UNIT = 1;

// Reads the blocks of one package; every read is checked against the package length.
class BlockCursor {
 public:
  BlockCursor(const UINT8* Package, UINT32 Length, UINT32 Offset)
      : Package_(Package), Length_(Length), Offset_(Offset) {}

  [[nodiscard]] UINT32 Offset() const { return Offset_; }
  [[nodiscard]] bool Have(UINT32 Count) const { return Count <= Length_ - Offset_; }

  [[nodiscard]] bool Skip(UINT32 Count) {
    if (!Have(Count)) {
      return false;
    }
    Offset_ += Count;
    return true;
  }

  [[nodiscard]] bool ReadUint8(UINT8* Value) {
    if (!Have(1)) {
      return false;
    }
    *Value = Package_[Offset_++];
    return true;
  }

  [[nodiscard]] bool ReadUint16(UINT16* Value) {
    if (!Have(2)) {
      return false;
    }
    *Value = static_cast<UINT16>(Package_[Offset_] | (Package_[Offset_ + 1] << 8));
    Offset_ += 2;
    return true;
  }

  [[nodiscard]] bool ReadUint32(UINT32* Value) {
    if (!Have(4)) {
      return false;
    }
    *Value = HiiStoredFields::ReadUint32(Package_ + Offset_);
    Offset_ += 4;
    return true;
  }

  // Steps past a NUL-terminated text of Unit-byte characters (at any alignment).
  [[nodiscard]] bool SkipText(UINT32 Unit) {
    while (Have(Unit)) {
      bool Nul = true;
      for (UINT32 Byte = 0; Byte < Unit; ++Byte) {
        Nul = Nul && Package_[Offset_ + Byte] == 0;
      }
      Offset_ += Unit;
      if (Nul) {
        return true;
      }
    }
    return false;
  }

 private:
  const UINT8* Package_;
  UINT32 Length_;
  UINT32 Offset_;
};

// One function per block layout (UEFI 2.10, section 33.3.6.2). Each steps over one block whose
// type byte the cursor has read and gives the ids the block takes; false when the block runs past
// the package.

// STRING_SCSU, STRING_UCS2 and their _FONT forms: one text, one id.
[[nodiscard]] bool StepOverString(BlockCursor* Cursor, UINT32 Unit, bool WithFont, UINT32* Ids) {
  *Ids = 1;
  return (!WithFont || Cursor->Skip(FONT_ID_SIZE)) && Cursor->SkipText(Unit);
}

// STRINGS_SCSU, STRINGS_UCS2 and their _FONT forms: StringCount texts, one id each.
[[nodiscard]] bool StepOverStrings(BlockCursor* Cursor, UINT32 Unit, bool WithFont, UINT32* Ids) {
  UINT16 Count = 0;
  if ((WithFont && !Cursor->Skip(FONT_ID_SIZE)) || !Cursor->ReadUint16(&Count)) {
    return false;
  }
  for (UINT32 Text = 0; Text < Count; ++Text) {
    if (!Cursor->SkipText(Unit)) {
      return false;
    }
  }
  *Ids = Count;
  return true;
}

// DUPLICATE: the id of an earlier string, one id.
[[nodiscard]] bool StepOverDuplicate(BlockCursor* Cursor, UINT32* Ids) {
  *Ids = 1;
  return Cursor->Skip(DUPLICATE_BLOCK_SIZE - 1);
}

// SKIP1 and SKIP2: a count of ids without text, 8 or 16 bits wide.
[[nodiscard]] bool StepOverSkip(BlockCursor* Cursor, bool Wide, UINT32* Ids) {
  static_assert(SKIP1_BLOCK_SIZE == 2 && SKIP2_BLOCK_SIZE == 3, "type, then the count");
  UINT8 Narrow = 0;
  UINT16 Count = 0;
  if (!(Wide ? Cursor->ReadUint16(&Count) : Cursor->ReadUint8(&Narrow))) {
    return false;
  }
  *Ids = Wide ? Count : Narrow;
  return true;
}

// EXT1, EXT2 and EXT4: BlockType2, then the whole block's length (header included) in a field of
// 1, 2 or 4 bytes; no id.
[[nodiscard]] bool StepOverExtended(BlockCursor* Cursor, UINT32 Header, UINT32* Ids) {
  const UINT32 Start = Cursor->Offset() - 1;
  UINT32 Length = 0;
  bool Read = Cursor->Skip(EXT_LENGTH_OFFSET - 1);
  if (Read && Header == EXT1_HEADER_SIZE) {
    UINT8 Byte = 0;
    Read = Cursor->ReadUint8(&Byte);
    Length = Byte;
  } else if (Read && Header == EXT2_HEADER_SIZE) {
    UINT16 Half = 0;
    Read = Cursor->ReadUint16(&Half);
    Length = Half;
  } else if (Read) {
    Read = Cursor->ReadUint32(&Length);
  }
  *Ids = 0;
  return Read && Length >= Header && Cursor->Skip(Length - (Cursor->Offset() - Start));
}

// Steps over one block (its type byte already read) and gives the ids it takes; false for an
// unknown type too.
[[nodiscard]] bool StepOverBlock(UINT8 Type, BlockCursor* Cursor, UINT32* Ids) {
  switch (Type) {
    case EFI_HII_SIBT_STRING_SCSU:
      return StepOverString(Cursor, SCSU_UNIT, /*WithFont=*/false, Ids);
    case EFI_HII_SIBT_STRING_SCSU_FONT:
      return StepOverString(Cursor, SCSU_UNIT, /*WithFont=*/true, Ids);
    case EFI_HII_SIBT_STRING_UCS2:
      return StepOverString(Cursor, UCS2_UNIT, /*WithFont=*/false, Ids);
    case EFI_HII_SIBT_STRING_UCS2_FONT:
      return StepOverString(Cursor, UCS2_UNIT, /*WithFont=*/true, Ids);
    case EFI_HII_SIBT_STRINGS_SCSU:
      return StepOverStrings(Cursor, SCSU_UNIT, /*WithFont=*/false, Ids);
    case EFI_HII_SIBT_STRINGS_SCSU_FONT:
      return StepOverStrings(Cursor, SCSU_UNIT, /*WithFont=*/true, Ids);
    case EFI_HII_SIBT_STRINGS_UCS2:
      return StepOverStrings(Cursor, UCS2_UNIT, /*WithFont=*/false, Ids);
    case EFI_HII_SIBT_STRINGS_UCS2_FONT:
      return StepOverStrings(Cursor, UCS2_UNIT, /*WithFont=*/true, Ids);
    case EFI_HII_SIBT_DUPLICATE:
      return StepOverDuplicate(Cursor, Ids);
    case EFI_HII_SIBT_SKIP1:
      return StepOverSkip(Cursor, /*Wide=*/false, Ids);
    case EFI_HII_SIBT_SKIP2:
      return StepOverSkip(Cursor, /*Wide=*/true, Ids);
    case EFI_HII_SIBT_EXT1:
      return StepOverExtended(Cursor, EXT1_HEADER_SIZE, Ids);
    case EFI_HII_SIBT_EXT2:
      return StepOverExtended(Cursor, EXT2_HEADER_SIZE, Ids);
    case EFI_HII_SIBT_EXT4:
      return StepOverExtended(Cursor, EXT4_HEADER_SIZE, Ids);
    default:
      return false;
  }
}

}  // namespace

EFI_STATUS ScanStringPackage(const UINT8* Package, EFI_STRING_ID WantedId,
                             StringPackageLayout* Layout) {
  const UINT32 Length = HiiStoredFields::PackageLength(Package);
  if (HiiStoredFields::PackageType(Package) != EFI_HII_PACKAGE_STRINGS ||
      Length < STRING_HEADER_SIZE) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT32 HdrSize = HiiStoredFields::ReadUint32(Package + HDR_SIZE_OFFSET);
  const UINT32 BlocksOffset = HiiStoredFields::ReadUint32(Package + STRING_INFO_OFFSET);
  if (HdrSize < STRING_HEADER_SIZE || HdrSize > Length || BlocksOffset < HdrSize ||
      BlocksOffset >= Length) {
    return EFI_INVALID_PARAMETER;
  }

  StringPackageLayout Result;
  Result.Length = Length;
  BlockCursor Cursor(Package, Length, BlocksOffset);
  UINT32 NextId = 1;
  UINT8 Type = EFI_HII_SIBT_END;
  while (true) {
    const UINT32 BlockOffset = Cursor.Offset();
    if (!Cursor.ReadUint8(&Type)) {
      return EFI_INVALID_PARAMETER;  // no END block
    }
    if (Type == EFI_HII_SIBT_END) {
      if (Cursor.Offset() != Length) {
        return EFI_INVALID_PARAMETER;
      }
      Result.EndOffset = BlockOffset;
      break;
    }
    UINT32 Ids = 0;
    if (!StepOverBlock(Type, &Cursor, &Ids) || Ids > HII_HIGHEST_STRING_ID + 1 - NextId) {
      return EFI_INVALID_PARAMETER;
    }
    if (WantedId >= NextId && WantedId - NextId < Ids) {
      Result.WantedBlockType = Type;
      Result.WantedOffset = BlockOffset;
      Result.WantedSize = Cursor.Offset() - BlockOffset;
    }
    NextId += Ids;
  }
  Result.HighestId = NextId - 1;
  *Layout = Result;
  return EFI_SUCCESS;
}

EFI_STATUS ScanStringPackages(const ExportedPackageList& Export, EFI_STRING_ID WantedId,
                              StringPackagesSummary* Summary) {
  StringPackagesSummary Result;
  UINTN StringPackages = 0;
  for (UINT32 Offset = LIST_HEADER_SIZE; Offset < Export.Length;) {
    const UINT8* Package = Export.Bytes + Offset;
    Offset += HiiStoredFields::PackageLength(Package);
    if (HiiStoredFields::PackageType(Package) != EFI_HII_PACKAGE_STRINGS) {
      continue;
    }
    ++StringPackages;
    StringPackageLayout Layout;
    const EFI_STATUS Status = ScanStringPackage(Package, WantedId, &Layout);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (Layout.HighestId > Result.HighestId) {
      Result.HighestId = Layout.HighestId;
    }
    const UINT32 LengthWithoutWanted = Layout.Length - Layout.WantedSize;
    if (LengthWithoutWanted > Result.LargestLengthWithoutWanted) {
      Result.LargestLengthWithoutWanted = LengthWithoutWanted;
    }
    if (Layout.WantedBlockType != EFI_HII_SIBT_STRING_UCS2) {
      Result.WantedReplaceableEverywhere = false;
    }
  }
  if (StringPackages == 0) {
    Result.WantedReplaceableEverywhere = false;
  }
  *Summary = Result;
  return EFI_SUCCESS;
}
