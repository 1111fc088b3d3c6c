// CpuStringTable: one table per field of the processor lines, mNumberofCpus rows of 100 bytes.
// Row n belongs to the processor whose WhoAmI number is n and holds one NUL-terminated CHAR16
// line: the field's prefix, written by the collection pass, then the value the collector
// appends. The longest line, "ActualCpuFreq (MHz): " and eight digits, is 29 characters.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

constexpr UINTN CPU_STRING_ROW_BYTES = 100;
constexpr UINTN CPU_STRING_ROW_CHARACTERS = CPU_STRING_ROW_BYTES / sizeof(CHAR16);
constexpr UINTN TOTAL_CPU_STRING_BYTES = 100;

constexpr UINTN CPU_STRING_TABLE_COUNT = 8;

[[nodiscard]] inline CHAR16* CpuStringRow(CHAR16* Table, UINTN ProcessorNumber) {
  return Table + ProcessorNumber * CPU_STRING_ROW_CHARACTERS;
}

// Fixed prefixes of the lines (the blank at the end is part of the prefix where shown).
inline constexpr CHAR16 TOTAL_CPU_PREFIX[] = u"Total CPU Number: ";
inline constexpr CHAR16 CPU_NAME_PREFIX[] = u"CPU";
inline constexpr CHAR16 PLATFORM_ID_PREFIX[] = u"PlatformID: ";
inline constexpr CHAR16 STEPPING_PREFIX[] = u"Stepping: ";
inline constexpr CHAR16 MICROCODE_PREFIX[] = u"MicroCodeRev: ";
inline constexpr CHAR16 CPUID_PREFIX[] = u"CPUID: ";
inline constexpr CHAR16 CORE_FREQUENCY_PREFIX[] = u"CpuCoreFreq (MHz): ";
inline constexpr CHAR16 ACTUAL_FREQUENCY_PREFIX[] = u"ActualCpuFreq (MHz): ";
inline constexpr CHAR16 LLC_SIZE_PREFIX[] = u"LLC Size (MB): ";

static_assert(sizeof(ACTUAL_FREQUENCY_PREFIX) / sizeof(CHAR16) - 1 + 8 < CPU_STRING_ROW_CHARACTERS,
              "the longest line and its NUL fit in a row");
