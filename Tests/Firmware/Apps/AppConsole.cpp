/*
 * Writes text, numbers and GUIDs to the firmware console and polls it for keys. The print helpers
 * all end in OutputAscii, which widens the characters and passes them to ConOut of the system
 * table that InitializeApp stored. Until InitializeApp has run that pointer is null, and printing,
 * WaitForKey and AppBootServices all dereference it.
 */
#include "Tests/Firmware/Apps/AppConsole.h"

namespace zorvane::fwtest {
namespace {

EFI_HANDLE gAppImageHandle = nullptr;
EFI_SYSTEM_TABLE* gAppSystemTable = nullptr;

constexpr UINTN kKeyPollMicroseconds = 10'000;
constexpr UINTN kMicrosecondsPerMillisecond = 1'000;

void OutputAscii(const char* Text, UINTN Length) {
  CHAR16 Buffer[128];
  UINTN Used = 0;
  for (UINTN Index = 0; Index < Length; ++Index) {
    Buffer[Used++] = static_cast<CHAR16>(static_cast<unsigned char>(Text[Index]));
    // One of the 128 elements is reserved for the NUL, so long text goes out in pieces of 127
    // characters.
    if (Used == sizeof(Buffer) / sizeof(Buffer[0]) - 1) {
      Buffer[Used] = 0;
      gAppSystemTable->ConOut->OutputString(gAppSystemTable->ConOut, Buffer);
      Used = 0;
    }
  }
  Buffer[Used] = 0;
  gAppSystemTable->ConOut->OutputString(gAppSystemTable->ConOut, Buffer);
}

UINTN AsciiLength(const char* Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    ++Length;
  }
  return Length;
}

void PrintDigits(UINT64 Value, UINT64 Base, UINTN MinimumDigits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // Digits are filled in from the end. A 64-bit value needs at most 20 decimal digits, and
  // MinimumDigits must not exceed 24. For 0x1F with a minimum of 4, the loop stores F, 1, 0, 0 and
  // prints 001F.
  char Buffer[24];
  UINTN Position = sizeof(Buffer);
  do {
    Buffer[--Position] = kDigits[Value % Base];
    Value /= Base;
  } while (Value != 0 || sizeof(Buffer) - Position < MinimumDigits);
  OutputAscii(Buffer + Position, sizeof(Buffer) - Position);
}

}  // namespace

void InitializeApp(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  gAppImageHandle = ImageHandle;
  gAppSystemTable = SystemTable;
}

EFI_HANDLE AppImageHandle() { return gAppImageHandle; }
EFI_SYSTEM_TABLE* AppSystemTable() { return gAppSystemTable; }
EFI_BOOT_SERVICES* AppBootServices() { return gAppSystemTable->BootServices; }

void Print(const char* Text) { OutputAscii(Text, AsciiLength(Text)); }

void PrintWide(const CHAR16* Text) {
  for (UINTN Index = 0; Text[Index] != 0; ++Index) {
    const CHAR16 Character = Text[Index];
    if (Character >= 0x20 && Character < 0x7F && Character != '\\') {
      const char Ascii = static_cast<char>(Character);
      OutputAscii(&Ascii, 1);
    } else {
      Print("\\u");
      PrintDigits(Character, 16, 4);
    }
  }
}

void PrintDecimal(UINT64 Value) { PrintDigits(Value, 10, 1); }
void PrintHex(UINT64 Value) { PrintDigits(Value, 16, 1); }

void PrintGuid(const EFI_GUID& Guid) {
  PrintDigits(Guid.Data1, 16, 8);
  Print("-");
  PrintDigits(Guid.Data2, 16, 4);
  Print("-");
  PrintDigits(Guid.Data3, 16, 4);
  Print("-");
  for (UINTN Index = 0; Index < 8; ++Index) {
    if (Index == 2) {
      Print("-");
    }
    PrintDigits(Guid.Data4[Index], 16, 2);
  }
}

void PrintLineEnd() { Print("\r\n"); }

bool WaitForKey(UINTN TimeoutMilliseconds, EFI_INPUT_KEY* Key) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* Input = gAppSystemTable->ConIn;
  // 1000 ms gives 100 polls; the inclusive loop bound adds one, so a timeout of 0 still reads the
  // keyboard once.
  const UINTN Polls = TimeoutMilliseconds * kMicrosecondsPerMillisecond / kKeyPollMicroseconds;
  for (UINTN Poll = 0; Poll <= Polls; ++Poll) {
    if (!EFI_ERROR(Input->ReadKeyStroke(Input, Key))) {
      return true;
    }
    AppBootServices()->Stall(kKeyPollMicroseconds);
  }
  return false;
}

UINT64 ReadTimeStampCounter() {
  UINT32 Low = 0;
  UINT32 High = 0;
  // rdtsc returns the counter's halves in edx and eax; volatile keeps the compiler from merging
  // two reads into one.
  __asm__ volatile("rdtsc" : "=a"(Low), "=d"(High));
  return (static_cast<UINT64>(High) << 32) | Low;
}

}  // namespace zorvane::fwtest
