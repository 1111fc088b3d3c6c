// Debug port initialisation: the platform hook, the register base, and the UART programmed for
// the CMOS-selected rate unless it already runs with the wanted line format and FIFOs at that
// rate.
#pragma once

#include "Library/DebugPort/DebugPortBase.h"
#include "Library/DebugPort/DebugPortBaudRate.h"
#include "Library/DebugPort/DebugPortWait.h"
#include "Library/DebugPort/PlatformDebugPortHook.h"
#include "Platform/Uefi/UefiStatus.h"

// The divisor latch's two bytes as read from DLM and DLL.
struct DivisorLatch {
  UINT8 High;
  UINT8 Low;

  // Byte by byte: a divisor known to fit in its low byte then costs one test of the high one.
  [[nodiscard]] constexpr bool Holds(UINT16 Divisor) const {
    return High == (Divisor >> 8) && Low == (Divisor & 0xFF);
  }
};

// The divisor latch now in the port: DLAB set (read-modify-write), DLM then DLL read, DLAB
// cleared again (read-modify-write). Clearing DLAB also undoes a DLAB left set by earlier
// software, which would otherwise send every THR write into DLL.
template <const DebugPortSettings& Settings>
DivisorLatch ReadDivisorLatch(UINTN Base) {
  const UartLineControl Before{ReadUartRegister<Settings>(Base, UartRegister::LCR)};
  WriteUartRegister<Settings>(Base, UartRegister::LCR, Before.WithDlab().Value);
  const UINT8 High = ReadUartRegister<Settings>(Base, UartRegister::DLM);
  const UINT8 Low = ReadUartRegister<Settings>(Base, UartRegister::DLL);
  const UartLineControl During{ReadUartRegister<Settings>(Base, UartRegister::LCR)};
  WriteUartRegister<Settings>(Base, UartRegister::LCR, During.WithoutDlab().Value);
  return {High, Low};
}

template <const DebugPortSettings& Settings>
EFI_STATUS InitializeDebugPort() {
  static_assert(AreUsableDebugPortSettings(Settings));
  const EFI_STATUS Status = PreparePlatformDebugPort();
  if (EFI_ERROR(Status)) {
    return Status;
  }

  const UINTN Base = FindDebugPortBase<Settings>();
  if (Base == 0) {
    return EFI_DEVICE_ERROR;
  }

  // Already-configured test, line-control half: DLAB (bit 7) and break (bit 6) take no part.
  constexpr UINT8 WantedFormat = UartLineControl{Settings.LineControl}.Format();
  const bool FormatMatches =
      UartLineControl{ReadUartRegister<Settings>(Base, UartRegister::LCR)}.Format() ==
      WantedFormat;
  const DivisorLatch Latch = ReadDivisorLatch<Settings>(Base);
  // FIFO half: a port whose FIFOs are not as the settings want them is not configured. With
  // FIFOs off IIR bits 7:6 read 00, and every write stops before its first burst: left as it
  // is, such a port would lose every report without a trace.
  constexpr bool WantedFifos = UartFifoControl{Settings.FifoControl}.FifoEnabled();
  const bool FifosMatch =
      UartInterruptId{ReadUartRegister<Settings>(Base, UartRegister::IIR)}.FifosEnabled() ==
      WantedFifos;

  const UINT16 Divisor = ReadDebugPortDivisor();
  // Divisor half: the latch already holds the divisor of the rate CMOS selects. (The settings
  // divisor, DebugPortSettingsDivisor, would make the port count as configured only when CMOS
  // selects the settings' own rate.) A port running with the wanted format and FIFOs at the
  // wanted rate is left exactly as it is.
  if (FormatMatches && FifosMatch && Latch.Holds(Divisor)) {
    return EFI_SUCCESS;
  }

  // A transmitter that never drains has stalled the port (DebugPortWait.h): it is programmed
  // all the same, and initialisation succeeds, so the boot goes on without its reports.
  (void)WaitForTransmitterIdle<Settings>(Base);
  WriteUartRegister<Settings>(Base, UartRegister::LCR, UartLineControl::Dlab);
  WriteUartRegister<Settings>(Base, UartRegister::DLM, static_cast<UINT8>(Divisor >> 8));
  WriteUartRegister<Settings>(Base, UartRegister::DLL, static_cast<UINT8>(Divisor & 0xFF));
  WriteUartRegister<Settings>(Base, UartRegister::LCR, WantedFormat);
  // FIFOs off, then on as the settings say; the FIFO reset bits of the setting are not written.
  WriteUartRegister<Settings>(Base, UartRegister::FCR, UartFifoControl::AllOff);
  WriteUartRegister<Settings>(Base, UartRegister::FCR,
                              UartFifoControl{Settings.FifoControl}.ToWrite());
  WriteUartRegister<Settings>(Base, UartRegister::MCR, UartModemControl::AllOff);
  return EFI_SUCCESS;
}
