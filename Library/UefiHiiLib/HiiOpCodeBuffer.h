// The record behind an OpCodeHandle and the internal append steps the builders end in. Only this
// library (and its tests) look inside the record.
#pragma once

#include "Library/UefiHiiLib/HiiLib.h"

// Invariant: Position <= BufferSize. Position only grows. Buffer is never null: a record is made
// only with its block, and an enlargement replaces the block only by a larger one. Buffer and the
// record are separate pool blocks, released together by FreeOpCodeBuffer.
struct OpCodeBuffer {
  UINT8* Buffer;
  UINTN BufferSize;
  UINTN Position;
};

// The 7-bit opcode length limits every opcode to this size (EFI_IFR_OP_HEADER).
constexpr UINTN IFR_OPCODE_MAX_LENGTH = EFI_IFR_LENGTH_MASK;

// Reserves Size bytes at Position, enlarging the buffer when they do not fit. Null when the
// enlargement fails; the handle then keeps its old buffer and Position. An opcode is at most
// 127 bytes; a request is 32 bits, so the enlarged size cannot wrap.
UINT8* ReserveOpCodeSpace(OpCodeHandle Handle, UINT32 Size);

// Writes the header (opcode, length OpCodeSize + ExtensionSize, scope from bit 0 of Scope) into
// OpCodeTemplate itself, reserves the whole opcode and copies the template's first OpCodeSize
// bytes into it. The ExtensionSize bytes behind them are reserved but not written.
UINT8* AppendOpCodeWithExtension(OpCodeHandle Handle, UINT8* OpCodeTemplate, UINT8 OpCode,
                                 UINTN OpCodeSize, UINTN ExtensionSize, UINT8 Scope);

// An opcode without extension and without scope.
UINT8* AppendOpCode(OpCodeHandle Handle, UINT8* OpCodeTemplate, UINT8 OpCode, UINTN OpCodeSize);
