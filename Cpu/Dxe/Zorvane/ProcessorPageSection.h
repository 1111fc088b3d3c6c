// What both ways of populating the page build alike: the labels around the section, and the order
// of one processor's eight lines on the page.
#pragma once

#include "Cpu/Dxe/Zorvane/CpuStringTable.h"
#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Library/UefiHiiLib/HiiLib.h"

// The order of one processor's eight lines on the page, which is not the order in which the
// collection pass allocates the tables.
inline constexpr CpuStringTableIndex PROCESSOR_BLOCK_DISPLAY_ORDER[CPU_STRING_TABLE_COUNT] = {
    CPU_NAME_TABLE,    CPUID_TABLE,          STEPPING_TABLE,         MICROCODE_TABLE,
    PLATFORM_ID_TABLE, CORE_FREQUENCY_TABLE, ACTUAL_FREQUENCY_TABLE, LLC_SIZE_TABLE,
};

// Appends a label opcode as the first opcode of a new buffer and completes its extension before
// anything else is appended, since a later append may move the buffer. Handle is a buffer that
// NewOpCodeBuffer gave (callers test it first) with nothing appended yet: its fresh block has
// room for the label, so the append neither enlarges it nor can fail.
inline void AppendLabel(OpCodeHandle Handle, UINT16 LabelNumber) {
  if (Handle == nullptr) {
    __builtin_unreachable();
  }
  auto* Label = reinterpret_cast<EFI_IFR_GUID_LABEL*>(
      AppendGuidOpCode(Handle, &IfrExtensionGuid, nullptr, sizeof(EFI_IFR_GUID_LABEL)));
  static_assert(sizeof(EFI_IFR_GUID_LABEL) <= OPCODE_BUFFER_GROWTH);
  if (Label == nullptr) {
    __builtin_unreachable();
  }
  Label->ExtendOpCode = EFI_IFR_EXTEND_OP_LABEL;
  Label->Number = LabelNumber;  // little-endian, unaligned: the opcode is packed
}
