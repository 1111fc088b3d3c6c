// Opcode buffers: creation, release, and reserving room for the next opcode.
#include "Library/UefiHiiLib/HiiOpCodeBuffer.h"

#include "Platform/Debug/Debug.h"
#include "Platform/LinkTimeInlining.h"
#include "Platform/MemoryOps.h"
#include "Platform/Pool.h"

OpCodeHandle NewOpCodeBuffer() {
  // A zeroed record starts at Position 0 without a store of its own.
  OpCodeBuffer* Handle = static_cast<OpCodeBuffer*>(PoolAllocateZeroed(sizeof(OpCodeBuffer)));
  if (Handle == nullptr) {
    return nullptr;
  }
  Handle->Buffer = static_cast<UINT8*>(PoolAllocate(OPCODE_BUFFER_GROWTH));
  if (Handle->Buffer == nullptr) {
    PoolRelease(Handle);
    return nullptr;
  }
  Handle->BufferSize = OPCODE_BUFFER_GROWTH;
  return Handle;
}

namespace {

// The release of both blocks, shared by every caller. A handle always holds its block.
[[gnu::noinline]] void ReleaseOpCodeBlocks(OpCodeHandle Handle) {
  PoolRelease(Handle->Buffer);
  PoolRelease(Handle);
}

}  // namespace

// Inlined where it is called: a caller that has tested its handle then needs no second test.
ZORVANE_INLINED_AT_LINK void FreeOpCodeBuffer(OpCodeHandle Handle) {
  ZORVANE_ASSERT_NOT_NULL_NAMED(Handle, "OpCodeHandle");
  if (Handle == nullptr) {
    return;
  }
  ReleaseOpCodeBlocks(Handle);
}

UINT8* ReserveOpCodeSpace(OpCodeHandle Handle, UINT32 Size) {
  if (Size > Handle->BufferSize - Handle->Position) {
    // The growth is counted from the old capacity, not from Position, so every enlargement
    // leaves OPCODE_BUFFER_GROWTH bytes of headroom beyond the request.
    // The old block always exists and only its used bytes matter: they move to the new block,
    // whose rest starts zeroed.
    //
    // The new size cannot wrap: the old one is that of a block the pool handed out, far below
    // 2^63 in any address space, and the request is 32 bits (an opcode is at most 127 bytes,
    // AppendOpCodeWithExtension).
    const UINTN NewSize = Handle->BufferSize + Size + OPCODE_BUFFER_GROWTH;
    UINT8* Buffer = static_cast<UINT8*>(PoolAllocateZeroed(NewSize));
    if (Buffer != nullptr) {
      CopyMem(Buffer, Handle->Buffer, Handle->Position);
      PoolRelease(Handle->Buffer);
      Handle->Buffer = Buffer;
      Handle->BufferSize = NewSize;
    }
    ASSERT_NOT_NULL(Buffer);
    if (Buffer == nullptr) {
      // The old block is still the handle's: later appends may retry and FreeOpCodeBuffer
      // releases it.
      return nullptr;
    }
  }
  UINT8* Reserved = Handle->Buffer + Handle->Position;
  Handle->Position += Size;
  return Reserved;
}

// Inlined into each builder, where the template is a local and the sizes are constants: the
// checks of both then fold away, and only the growth of the buffer is shared.
ZORVANE_INLINED_AT_LINK UINT8* AppendOpCodeWithExtension(OpCodeHandle Handle,
                                                         UINT8* OpCodeTemplate, UINT8 OpCode,
                                                         UINTN OpCodeSize, UINTN ExtensionSize,
                                                         UINT8 Scope) {
  // Checked without forming the sum, which a wrapped ExtensionSize could bring back in range.
  const bool SizeFits =
      OpCodeSize <= IFR_OPCODE_MAX_LENGTH && ExtensionSize <= IFR_OPCODE_MAX_LENGTH - OpCodeSize;
  ZORVANE_ASSERT_NOT_NULL_NAMED(Handle, "OpCodeHandle");
  ASSERT_NOT_NULL(OpCodeTemplate);
  ZORVANE_ASSERT_TEXT(SizeFits, "(OpCodeSize + ExtensionSize) <= 0x7F");
  // A reported caller error appends nothing: the caller sees null, as after a failed enlargement.
  if (Handle == nullptr || OpCodeTemplate == nullptr || !SizeFits) {
    return nullptr;
  }

  const UINT8 Length = static_cast<UINT8>(OpCodeSize + ExtensionSize);
  OpCodeTemplate[offsetof(EFI_IFR_OP_HEADER, OpCode)] = OpCode;
  const UINT8 ScopeBit = (Scope & 1) != 0 ? EFI_IFR_SCOPE_BIT : 0;
  OpCodeTemplate[offsetof(EFI_IFR_OP_HEADER, LengthAndScope)] =
      static_cast<UINT8>(ScopeBit | (Length & EFI_IFR_LENGTH_MASK));

  UINT8* Reserved = ReserveOpCodeSpace(Handle, Length);
  if (Reserved == nullptr) {
    return nullptr;
  }
  CopyMem(Reserved, OpCodeTemplate, OpCodeSize);
  return Reserved;
}

UINT8* AppendOpCode(OpCodeHandle Handle, UINT8* OpCodeTemplate, UINT8 OpCode, UINTN OpCodeSize) {
  return AppendOpCodeWithExtension(Handle, OpCodeTemplate, OpCode, OpCodeSize, 0, 0);
}
