// The IFR opcode builders: GUID opcodes (from which callers make labels) and TEXT statements.
// No builder opens a scope.
#include "Library/UefiHiiLib/HiiOpCodeBuffer.h"

#include "Platform/Debug/Debug.h"
#include "Platform/MemoryOps.h"

UINT8* AppendGuidOpCode(OpCodeHandle Handle, const EFI_GUID* Guid, const UINT8* GuidTemplate,
                        UINTN OpCodeSize) {
  EFI_IFR_GUID OpCode = {};
  ASSERT_NOT_NULL(Guid);
  ASSERT(OpCodeSize >= sizeof (OpCode));
  // Below the bare opcode's size the extension size would wrap; nothing is appended.
  if (Guid == nullptr || OpCodeSize < sizeof(OpCode)) {
    return nullptr;
  }
  CopyMem(&OpCode.Guid, Guid, sizeof(OpCode.Guid));

  const UINTN ExtensionSize = OpCodeSize - sizeof(OpCode);
  UINT8* Result = AppendOpCodeWithExtension(Handle, reinterpret_cast<UINT8*>(&OpCode),
                                            EFI_IFR_GUID_OP, sizeof(OpCode), ExtensionSize, 0);
  if (Result != nullptr && GuidTemplate != nullptr) {
    // The template's own header and GUID are never used.
    CopyMem(Result + sizeof(OpCode), GuidTemplate + sizeof(OpCode), ExtensionSize);
  }
  return Result;
}

UINT8* AppendTextOpCode(OpCodeHandle Handle, EFI_STRING_ID Prompt, EFI_STRING_ID Help,
                        EFI_STRING_ID TextTwo) {
  EFI_IFR_TEXT OpCode = {};
  OpCode.Prompt = Prompt;
  OpCode.Help = Help;
  OpCode.TextTwo = TextTwo;
  return AppendOpCode(Handle, reinterpret_cast<UINT8*>(&OpCode), EFI_IFR_TEXT_OP, sizeof(OpCode));
}
