/*
 * Keeps one set of register state behind two access paths. ReadRegister and WriteRegister act as
 * software would, with side effects and a hook call, while Peek, Poke and SetUp bypass the hooks.
 * Line status and interrupt identification are computed on demand from the receive queue, the busy
 * hold and the latched transmit interrupt, so a change to any of these shows at the next read. LCR
 * bit 7 steers offsets 0 and 1 to the divisor latch, so LCR must be set before those offsets are
 * accessed.
 */
#include "Simulator/Hardware/Uart16550.h"

namespace zorvane::sim {

using namespace uart;

// Assigns lines_ directly instead of calling SetLines, so the return to CTS and DSR leaves no
// delta bits behind.
void Uart16550::Reset() {
  dll_ = dlm_ = ier_ = fcr_ = lcr_ = mcr_ = scr_ = 0;
  lsr_base_ = kLsrThre | kLsrTemt;
  lines_ = kMsrCts | kMsrDsr;
  line_deltas_ = 0;
  transmit_empty_interrupt_ = false;
  busy_reads_left_ = 0;
  receive_.clear();
}

// Writes both latch halves whatever DLAB says: divisor 0x0180 gives dll_ 0x80 and dlm_ 0x01.
void Uart16550::SetUp(uint8_t line_control, uint16_t divisor, bool fifos_enabled) {
  lcr_ = line_control;
  dll_ = static_cast<uint8_t>(divisor & 0xFF);
  dlm_ = static_cast<uint8_t>(divisor >> 8);
  fcr_ = fifos_enabled ? kFcrEnable : 0;
}

uint8_t Uart16550::LineStatus() const {
  uint8_t status = lsr_base_;
  if (!receive_.empty()) {
    status |= kLsrDataReady;
  }
  if (busy_reads_left_ > 0) {
    // Masks only the returned copy, so the held bits reappear by themselves once the count reaches
    // zero. With 0x60 held, a base of 0x60 reads 0x00, or 0x01 if a byte is waiting.
    status &= static_cast<uint8_t>(~busy_bits_);
  }
  return status;
}

uint8_t Uart16550::ModemStatus() const {
  if ((mcr_ & kMcrLoopback) != 0) {
    // Loopback wires RTS to CTS, DTR to DSR, OUT1 to RI and OUT2 to DCD.
    uint8_t looped = 0;
    looped |= (mcr_ & kMcrRts) ? kMsrCts : 0;
    looped |= (mcr_ & kMcrDtr) ? kMsrDsr : 0;
    looped |= (mcr_ & kMcrOut1) ? kMsrRi : 0;
    looped |= (mcr_ & kMcrOut2) ? kMsrDcd : 0;
    return static_cast<uint8_t>(looped | line_deltas_);
  }
  return static_cast<uint8_t>(lines_ | line_deltas_);
}

uint8_t Uart16550::InterruptId() const {
  uint8_t id = kIirNoInterrupt;
  // Received data outranks the transmit interrupt, which stays latched and shows once the queue is
  // empty.
  if ((ier_ & kIerReceiveData) != 0 && !receive_.empty()) {
    id = kIirReceiveData;
  } else if ((ier_ & kIerTransmitEmpty) != 0 && transmit_empty_interrupt_) {
    id = kIirTransmitEmpty;
  }
  return static_cast<uint8_t>(id | (FifosEnabled() ? kIirFifosEnabled : 0));
}

uint8_t Uart16550::Peek(uint32_t offset) const {
  switch (offset) {
    case kData:
      return Dlab() ? dll_ : (receive_.empty() ? last_received_ : receive_.front());
    case kInterruptEnable:
      return Dlab() ? dlm_ : ier_;
    case kInterruptId:
      return InterruptId();
    case kLineControl:
      return lcr_;
    case kModemControl:
      return mcr_;
    case kLineStatus:
      return LineStatus();
    case kModemStatus:
      return ModemStatus();
    case kScratch:
      return scr_;
    default:
      return 0xFF;
  }
}

uint8_t Uart16550::ReadRegister(uint32_t offset) {
  // The value is taken before the side effects, so a hold of one read still returns busy once.
  const uint8_t value = Peek(offset);
  switch (offset) {
    case kData:
      if (!Dlab() && !receive_.empty()) {
        last_received_ = receive_.front();
        receive_.pop_front();
      }
      break;
    case kInterruptId:
      // Reading IIR while it reports THR empty clears that interrupt (PC16550D, table IV).
      if ((value & 0x0F) == kIirTransmitEmpty) {
        transmit_empty_interrupt_ = false;
      }
      break;
    case kLineStatus:
      if (busy_reads_left_ > 0 && busy_reads_left_ != kHoldForever) {
        --busy_reads_left_;
      }
      break;
    case kModemStatus:
      line_deltas_ = 0;
      break;
    default:
      break;
  }
  hooks.Read(offset, 1, value);
  return value;
}

void Uart16550::Transmit(uint8_t byte) {
  if (busy_reads_left_ > 0) {
    ++bytes_written_while_busy_;
  }
  if ((mcr_ & kMcrLoopback) != 0) {
    receive_.push_back(byte);
  } else {
    transmitted_.push_back(static_cast<char>(byte));
  }
  // Latched even while IER masks it; InterruptId applies the enable bit.
  transmit_empty_interrupt_ = true;
}

void Uart16550::WriteRegister(uint32_t offset, uint8_t value) {
  switch (offset) {
    case kData:
      if (Dlab()) {
        dll_ = value;
      } else {
        Transmit(value);
      }
      break;
    case kInterruptEnable:
      if (Dlab()) {
        dlm_ = value;
      } else {
        // Enabling the THR-empty interrupt while THR is empty raises it at once.
        if ((value & kIerTransmitEmpty) != 0 && (ier_ & kIerTransmitEmpty) == 0) {
          transmit_empty_interrupt_ = true;
        }
        // Must follow the test above, which needs the old IER to spot a 0 to 1 change.
        ier_ = value & 0x0F;
      }
      break;
    case kFifoControl:
      // The XOR catches the enable bit changing either way: 0x00 to 0x01 empties the queue, while
      // writing 0x01 again keeps it.
      if ((value & kFcrClearReceive) != 0 || ((value ^ fcr_) & kFcrEnable) != 0) {
        receive_.clear();
      }
      fcr_ = value;
      break;
    case kLineControl:
      lcr_ = value;
      break;
    case kModemControl:
      mcr_ = value & 0x1F;
      break;
    case kScratch:
      scr_ = value;
      break;
    default:
      break;  // LSR and MSR are read-only here (writes are a factory test mode)
  }
  hooks.Write(offset, 1, value);
}

void Uart16550::Poke(uint32_t offset, uint8_t value) {
  switch (offset) {
    case kData:
      if (Dlab()) {
        dll_ = value;
      } else {
        receive_.assign(1, value);
      }
      break;
    case kInterruptEnable:
      (Dlab() ? dlm_ : ier_) = value;
      break;
    case kFifoControl:
      fcr_ = value;
      break;
    case kLineControl:
      lcr_ = value;
      break;
    case kModemControl:
      mcr_ = value;
      break;
    case kLineStatus:
      // Data ready is dropped because LineStatus derives it from the queue.
      lsr_base_ = value & static_cast<uint8_t>(~kLsrDataReady);
      break;
    case kModemStatus:
      lines_ = value & 0xF0;
      line_deltas_ = value & 0x0F;
      break;
    case kScratch:
      scr_ = value;
      break;
    default:
      break;
  }
}

void Uart16550::Receive(const std::string& bytes) {
  for (char byte : bytes) {
    receive_.push_back(static_cast<uint8_t>(byte));
  }
}

// Replaces any earlier hold, and a count of 0 ends it. Only ReadRegister uses up the count; Peek
// does not.
void Uart16550::HoldTransmitterBusy(uint32_t lsr_reads, uint8_t held_bits) {
  busy_reads_left_ = lsr_reads;
  busy_bits_ = held_bits;
}

void Uart16550::SetLines(uint8_t lines) {
  const uint8_t changed = lines ^ lines_;
  uint8_t deltas = 0;
  deltas |= (changed & kMsrCts) ? 0x01 : 0;
  deltas |= (changed & kMsrDsr) ? 0x02 : 0;
  deltas |= ((changed & kMsrRi) && !(lines & kMsrRi)) ? 0x04 : 0;  // trailing edge of RI
  deltas |= (changed & kMsrDcd) ? 0x08 : 0;
  // Deltas accumulate until MSR is read. Lines going from 0x30 to 0x20 drop CTS and add 0x01.
  line_deltas_ |= deltas;
  lines_ = lines;
}

void Uart16550::SetModemLines(bool cts, bool dsr) {
  // RI and DCD keep their present values, so they produce no deltas.
  SetLines(static_cast<uint8_t>((lines_ & (kMsrRi | kMsrDcd)) | (cts ? kMsrCts : 0) |
                                (dsr ? kMsrDsr : 0)));
}

}  // namespace zorvane::sim
