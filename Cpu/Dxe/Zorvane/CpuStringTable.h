// CpuStringTable: one table per field of the processor lines, mNumberofCpus rows of 100 bytes.
// Row n belongs to the processor whose WhoAmI number is n and holds one NUL-terminated CHAR16
// line: the field's prefix, written by the collection pass, then the value the collector
// writes behind it. The longest line, "ActualCpuFreq (MHz): " and eight digits, is 29 characters.
#pragma once

#include "Platform/ImageData.h"
#include "Platform/Uefi/UefiBaseTypes.h"

constexpr UINTN CPU_STRING_ROW_BYTES = 100;
constexpr UINTN CPU_STRING_ROW_CHARACTERS = CPU_STRING_ROW_BYTES / sizeof(CHAR16);
constexpr UINTN TOTAL_CPU_STRING_BYTES = 100;

// The tables in allocation (and release) order; the page shows them in an order of its own.
enum CpuStringTableIndex : UINT8 {
  CPU_NAME_TABLE,
  PLATFORM_ID_TABLE,
  STEPPING_TABLE,
  MICROCODE_TABLE,
  CPUID_TABLE,
  CORE_FREQUENCY_TABLE,
  ACTUAL_FREQUENCY_TABLE,
  LLC_SIZE_TABLE,
};
constexpr UINTN CPU_STRING_TABLE_COUNT = 8;

[[nodiscard]] inline CHAR16* CpuStringRow(CHAR16* Table, UINTN ProcessorNumber) {
  return Table + ProcessorNumber * CPU_STRING_ROW_CHARACTERS;
}

// Fixed prefixes of the lines (the blank at the end is part of the prefix where shown). They are
// plain ASCII, so the image keeps them in 8-bit characters, widened as they are copied.
ZORVANE_NATURALLY_ALIGNED inline constexpr CHAR8 TOTAL_CPU_PREFIX[] = "Total CPU Number: ";
// The eight prefixes one after another, in table order, each with its NUL.
ZORVANE_NATURALLY_ALIGNED inline constexpr CHAR8 CPU_STRING_PREFIXES[] =
    "CPU\0"
    "PlatformID: \0"
    "Stepping: \0"
    "MicroCodeRev: \0"
    "CPUID: \0"
    "CpuCoreFreq (MHz): \0"
    "ActualCpuFreq (MHz): \0"
    "LLC Size (MB): ";

// The characters of a table's prefix, its NUL not counted: where the value of its line goes.
[[nodiscard]] constexpr UINT8 PrefixLength(CpuStringTableIndex Table) {
  const CHAR8* Prefix = CPU_STRING_PREFIXES;
  for (UINTN Skipped = 0; Skipped < Table; ++Prefix) {
    Skipped += *Prefix == '\0' ? 1 : 0;
  }
  UINT8 Length = 0;
  while (Prefix[Length] != '\0') {
    ++Length;
  }
  return Length;
}
static_assert(PrefixLength(CPU_NAME_TABLE) == 3 && PrefixLength(PLATFORM_ID_TABLE) == 12 &&
              PrefixLength(LLC_SIZE_TABLE) == 15);

[[nodiscard]] constexpr UINTN LongestPrefixLength() {
  UINTN Longest = 0;
  UINTN Length = 0;
  for (const CHAR8 Character : CPU_STRING_PREFIXES) {
    Length = Character == '\0' ? 0 : Length + 1;
    Longest = Length > Longest ? Length : Longest;
  }
  return Longest;
}
static_assert(LongestPrefixLength() + 8 < CPU_STRING_ROW_CHARACTERS,
              "the longest line and its NUL fit in a row");
