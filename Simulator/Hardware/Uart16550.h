// A 16550-compatible UART's eight registers (National Semiconductor PC16550D data sheet):
//   0 RBR (read) / THR (write), DLL while LCR bit 7 (DLAB) is set
//   1 IER,                      DLM while DLAB is set
//   2 IIR (read) / FCR (write); IIR bits 7:6 read 11 while FCR bit 0 has the FIFOs enabled
//   3 LCR  4 MCR  5 LSR  6 MSR  7 SCR
// Power-on state: FIFOs off, IER, LCR, MCR and SCR 0, divisor latch 0 (the data sheet leaves it
// undefined; 0 never matches a rate software selects), LSR 0x60, modem lines CTS and DSR
// asserted (a terminal is attached and ready).
// Transmission takes no virtual time: a byte written to THR is sent at once (kept in
// Transmitted()) and LSR shows THRE and TEMT set again. A test makes the transmitter look busy
// with HoldTransmitterBusy: the next N reads of LSR show the held bits clear, and a THR write
// during the hold is counted in BytesWrittenWhileBusy(); a hold of kHoldForever never ends (a
// transmitter that never drains). In loopback (MCR bit 4) bytes go to the
// receive buffer and the modem status follows MCR, as the data sheet describes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "Simulator/Hardware/ByteRegisterFile.h"
#include "Simulator/Hardware/DeviceHooks.h"

namespace zorvane::sim {

namespace uart {
constexpr uint32_t kRegisterCount = 8;
constexpr uint8_t kData = 0, kInterruptEnable = 1, kInterruptId = 2, kFifoControl = 2,
                  kLineControl = 3, kModemControl = 4, kLineStatus = 5, kModemStatus = 6,
                  kScratch = 7;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kFcrEnable = 0x01, kFcrClearReceive = 0x02, kFcrClearTransmit = 0x04;
constexpr uint8_t kIirNoInterrupt = 0x01, kIirTransmitEmpty = 0x02, kIirReceiveData = 0x04,
                  kIirFifosEnabled = 0xC0;
constexpr uint8_t kIerReceiveData = 0x01, kIerTransmitEmpty = 0x02;
constexpr uint8_t kLsrDataReady = 0x01, kLsrThre = 0x20, kLsrTemt = 0x40;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08,
                  kMcrLoopback = 0x10;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
}  // namespace uart

class Uart16550 final : public ByteRegisterFile {
 public:
  Uart16550() { Reset(); }

  [[nodiscard]] uint32_t RegisterCount() const override { return uart::kRegisterCount; }
  uint8_t ReadRegister(uint32_t offset) override;
  void WriteRegister(uint32_t offset, uint8_t value) override;

  // What a read at offset would return now, without consuming anything.
  [[nodiscard]] uint8_t Peek(uint32_t offset) const;
  // Sets the register behind offset without side effects (DLAB selects DLL/DLM as for software;
  // offset 0 with DLAB clear sets the receive buffer to that one byte, 2 sets FCR, 5 the LSR
  // base value, 6 the modem status lines and deltas).
  void Poke(uint32_t offset, uint8_t value);

  // Back to the power-on state; bytes already transmitted are kept.
  void Reset();
  // The line set-up that earlier firmware left: LCR, the divisor latch and the FIFO enable.
  void SetUp(uint8_t line_control, uint16_t divisor, bool fifos_enabled);

  [[nodiscard]] const std::string& Transmitted() const { return transmitted_; }
  void ClearTransmitted() { transmitted_.clear(); }
  void Receive(const std::string& bytes);  // as if a peer had sent them

  static constexpr uint32_t kHoldForever = UINT32_MAX;
  void HoldTransmitterBusy(uint32_t lsr_reads,
                           uint8_t held_bits = uart::kLsrThre | uart::kLsrTemt);
  [[nodiscard]] uint32_t BytesWrittenWhileBusy() const { return bytes_written_while_busy_; }
  void SetModemLines(bool cts, bool dsr);  // what the peer drives (ignored in loopback)

  [[nodiscard]] uint16_t Divisor() const { return static_cast<uint16_t>(dlm_ << 8 | dll_); }
  [[nodiscard]] uint8_t LineControl() const { return lcr_; }
  [[nodiscard]] uint8_t ModemControl() const { return mcr_; }
  [[nodiscard]] uint8_t LastFifoControl() const { return fcr_; }
  [[nodiscard]] bool FifosEnabled() const { return (fcr_ & uart::kFcrEnable) != 0; }

  DeviceHooks hooks;

 private:
  [[nodiscard]] bool Dlab() const { return (lcr_ & uart::kLcrDlab) != 0; }
  [[nodiscard]] uint8_t LineStatus() const;
  [[nodiscard]] uint8_t ModemStatus() const;
  [[nodiscard]] uint8_t InterruptId() const;
  void Transmit(uint8_t byte);
  void SetLines(uint8_t lines);

  uint8_t dll_ = 0, dlm_ = 0, ier_ = 0, fcr_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
  uint8_t lsr_base_ = 0;
  uint8_t lines_ = 0;         // MSR bits 7:4 as driven by the peer
  uint8_t line_deltas_ = 0;   // MSR bits 3:0
  bool transmit_empty_interrupt_ = false;
  uint32_t busy_reads_left_ = 0;
  uint8_t busy_bits_ = 0;
  uint32_t bytes_written_while_busy_ = 0;
  std::deque<uint8_t> receive_;
  uint8_t last_received_ = 0;
  std::string transmitted_;
};

}  // namespace zorvane::sim
