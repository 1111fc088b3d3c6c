// EFI_SIMPLE_TEXT_INPUT_PROTOCOL and EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL (UEFI 2.10, sections 12.3
// and 12.4): the console the system table carries. Only the test suite's applications use them.
#pragma once

#include "Platform/Uefi/SystemTable.h"

// One keystroke. A key with no printable character reports UnicodeChar 0 and is told apart by
// ScanCode; a printable key has ScanCode SCAN_NULL.
struct EFI_INPUT_KEY {
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
};
static_assert(sizeof(EFI_INPUT_KEY) == 4);

constexpr UINT16 SCAN_NULL = 0x00;
constexpr UINT16 SCAN_ESC = 0x17;

typedef EFI_STATUS(EFIAPI* EFI_INPUT_RESET)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This,
                                           BOOLEAN ExtendedVerification);
// Does not wait: with no key pending it returns EFI_NOT_READY, so a caller polls it or waits on
// WaitForKey first.
typedef EFI_STATUS(EFIAPI* EFI_INPUT_READ_KEY)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This,
                                              EFI_INPUT_KEY* Key);

// Completes the type that SystemTable.h only declares; code that calls through ConIn needs this
// definition.
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
  EFI_INPUT_RESET Reset;
  EFI_INPUT_READ_KEY ReadKeyStroke;
  EFI_EVENT WaitForKey;
};
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL, ReadKeyStroke) == 8);
static_assert(sizeof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL) == 24);

// Current console state, kept up to date by the firmware; applications read it and change it
// through the protocol's functions.
struct SIMPLE_TEXT_OUTPUT_MODE {
  INT32 MaxMode;
  INT32 Mode;
  INT32 Attribute;
  INT32 CursorColumn;
  INT32 CursorRow;
  // One byte at offset 20, after five INT32 fields; three bytes of tail padding round the size up
  // to 24.
  BOOLEAN CursorVisible;
};
static_assert(offsetof(SIMPLE_TEXT_OUTPUT_MODE, CursorVisible) == 20);
static_assert(sizeof(SIMPLE_TEXT_OUTPUT_MODE) == 24);

typedef EFI_STATUS(EFIAPI* EFI_TEXT_RESET)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                          BOOLEAN ExtendedVerification);
// String must end with a null character, as no length is passed. A new line needs both carriage
// return and line feed.
typedef EFI_STATUS(EFIAPI* EFI_TEXT_STRING)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                           const CHAR16* String);
// Columns and Rows are outputs. Valid mode numbers run from 0 to MaxMode - 1.
typedef EFI_STATUS(EFIAPI* EFI_TEXT_QUERY_MODE)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                               UINTN ModeNumber, UINTN* Columns, UINTN* Rows);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_SET_MODE)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                             UINTN ModeNumber);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_SET_ATTRIBUTE)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                                  UINTN Attribute);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_CLEAR_SCREEN)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_SET_CURSOR_POSITION)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                                        UINTN Column, UINTN Row);
typedef EFI_STATUS(EFIAPI* EFI_TEXT_ENABLE_CURSOR)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                                  BOOLEAN Visible);

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_TEXT_RESET Reset;
  EFI_TEXT_STRING OutputString;
  // Holds its slot so that QueryMode stays at 3 x 8 = 24.
  EFI_UNUSED_SERVICE TestString;
  EFI_TEXT_QUERY_MODE QueryMode;
  EFI_TEXT_SET_MODE SetMode;
  EFI_TEXT_SET_ATTRIBUTE SetAttribute;
  EFI_TEXT_CLEAR_SCREEN ClearScreen;
  EFI_TEXT_SET_CURSOR_POSITION SetCursorPosition;
  EFI_TEXT_ENABLE_CURSOR EnableCursor;
  // A pointer to data among function pointers. Nine entries come before it, hence offset 9 x 8 =
  // 72.
  SIMPLE_TEXT_OUTPUT_MODE* Mode;
};
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, OutputString) == 8);
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, QueryMode) == 24);
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, Mode) == 72);
static_assert(sizeof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL) == 80);
