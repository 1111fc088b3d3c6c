// The simulated machine's hardware, built from a MachineDescription.
//
// API summary
//   SimulatedHardware hw(description);   // throws std::invalid_argument on a bad description
//   ScopedActiveHardware active(hw);      // Arch* primitives (Simulator/Backend) now act on hw
//   ScopedExecutingProcessor on(3);       // ... executed by processor 3 (default 0, the BSP)
//   hw.Clock()                 VirtualClock: NowMicroseconds(), Advance(us)
//   hw.Processor(i)            SimulatedProcessor: Cpuid, ReadMsr/WriteMsr, ReadTsc, Peek/PokeMsr,
//                              msr_hooks, Model() (its ProcessorModel)
//   hw.IoPorts()               IoPortBus: Read/Write(port, AccessWidth), DeviceAt(port)
//   hw.Memory()                MemoryBus: Read/Write(address, AccessWidth)
//   hw.PciConfig()             PciConfigSpace: Read/Write(PciLocation, reg, width, mechanism), Find
//   hw.Log()                   AccessLog: Records(), Of(AccessKind), Clear()
//   hw.Faults()                FaultLog: Faults(), Empty(), Describe(), Clear()
//   hw.Traps()                 DebugTraps: BreakpointCount(), SetDeadLoopHandler, SetStallLimit
//   hw.Lpc()                   LpcBridge (0:31:0): AcpiIoBase, AcpiDecodeEnabled, ForwardsToLpc
//   hw.PmTimer()               AcpiPmTimer: Peek(), SetCount(count) to place a wrap, Port()
//   hw.Cmos()                  CmosRam: Peek/Poke(index), NmiMasked()
//   hw.SuperIo()               SuperIoController: Peek/Poke(ld, reg), IsActive(ld), IoBase(ld)
//   hw.ComA(), hw.ComB()       Uart16550: Transmitted(), HoldTransmitterBusy(n), SetModemLines,
//                              Divisor(), LineControl(), FifosEnabled(), Peek/Poke(offset);
//                              COM A starts as the description's uart_at_boot says
//   hw.LlcDevice()             LlcRegisterDevice (B:30:3, register 0x84)
//   hw.PathBridge(i), hw.PciUartDevice()   the PCI UART path (PciBridge, PciUart; null if none)
//   hw.Pause()                 PAUSE: one microsecond of virtual time (ProcessorTimeline)
//   hw.Timeline()              ProcessorTimeline: concurrent runs of processors on host threads
//   hw.BusMutex()              held by every Arch* primitive but PAUSE (Simulator/Backend)
// Every device keeps its own state; PciFunction and the byte-register devices have Peek/Poke
// (no side effects) and DeviceHooks (on_read/on_write observers).
//
// Cost model: virtual time advances only through Pause (1 us each); every other access costs
// nothing. Counters derive from it exactly (TSC at tsc_frequency_hz, MPERF at ratio x 100 MHz,
// APERF at that x effective_percent / 100, the ACPI timer at 3.579545 MHz), so a test computes
// the values the driver measures from the description alone. Processors running at once share
// the clock as ProcessorTimeline describes, which keeps those counts exact.
//
// The devices take no locks. When processors run at once on host threads of their own, the
// Arch* backend serialises them: every primitive except PAUSE holds BusMutex() for its whole
// access, so each device, the access log and the fault log see one access at a time. PAUSE
// takes no bus lock (it may wait for the other processors); nothing waits while holding it.
//
// Decoding follows the chipset's registers: COM A (0x3F8) answers only while the LPC bridge
// forwards its range (register 0x82 bit 0 with 0x80 bits 2:0 selecting 0x3F8) and super-I/O
// logical device 3 is active with its base there; COM B the same with bit 1 / logical device 2;
// the super-I/O's own ports 0x370/0x371 while 0x82 bit 3 and 0x80 bit 12 are set. Ports nothing
// decodes read all ones.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Simulator/Hardware/AccessLog.h"
#include "Simulator/Hardware/AcpiPmTimer.h"
#include "Simulator/Hardware/ByteRegisterFile.h"
#include "Simulator/Hardware/CmosRam.h"
#include "Simulator/Hardware/DebugTraps.h"
#include "Simulator/Hardware/EcamWindow.h"
#include "Simulator/Hardware/ExecutionContext.h"
#include "Simulator/Hardware/FaultLog.h"
#include "Simulator/Hardware/IoPortBus.h"
#include "Simulator/Hardware/LegacyPciConfigPorts.h"
#include "Simulator/Hardware/LlcRegisterDevice.h"
#include "Simulator/Hardware/LpcBridge.h"
#include "Simulator/Hardware/MemoryBus.h"
#include "Simulator/Hardware/PciConfigSpace.h"
#include "Simulator/Hardware/PciUartPath.h"
#include "Simulator/Hardware/ProcessorTimeline.h"
#include "Simulator/Hardware/SimulatedProcessor.h"
#include "Simulator/Hardware/SuperIoController.h"
#include "Simulator/Hardware/Uart16550.h"
#include "Simulator/Hardware/VirtualClock.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

class SimulatedHardware {
 public:
  explicit SimulatedHardware(const MachineDescription& description);
  ~SimulatedHardware();
  SimulatedHardware(const SimulatedHardware&) = delete;
  SimulatedHardware& operator=(const SimulatedHardware&) = delete;

  [[nodiscard]] const MachineDescription& Description() const { return description_; }

  VirtualClock& Clock() { return clock_; }
  [[nodiscard]] uint32_t ProcessorCount() const { return static_cast<uint32_t>(processors_.size()); }
  SimulatedProcessor& Processor(uint32_t index);  // throws std::out_of_range

  IoPortBus& IoPorts() { return io_ports_; }
  MemoryBus& Memory() { return memory_; }
  PciConfigSpace& PciConfig() { return pci_config_; }
  AccessLog& Log() { return log_; }
  FaultLog& Faults() { return faults_; }
  DebugTraps& Traps() { return traps_; }

  LpcBridge& Lpc() { return lpc_; }
  AcpiPmTimer& PmTimer() { return pm_timer_; }
  CmosRam& Cmos() { return cmos_; }
  SuperIoController& SuperIo() { return super_io_; }
  Uart16550& ComA() { return com_a_; }
  Uart16550& ComB() { return com_b_; }
  LlcRegisterDevice& LlcDevice() { return llc_device_; }
  PciBridge& PathBridge(size_t index);  // throws std::out_of_range
  [[nodiscard]] size_t PathBridgeCount() const;
  PciUart* PciUartDevice();              // null when the description has no PCI UART

  // PAUSE on the executing processor: one microsecond passes (for every processor of a
  // concurrent run at once, see ProcessorTimeline).
  void Pause();
  ProcessorTimeline& Timeline() { return timeline_; }
  std::mutex& BusMutex() { return bus_mutex_; }

 private:
  MachineDescription description_;
  VirtualClock clock_;
  ProcessorTimeline timeline_{clock_};
  std::mutex bus_mutex_;
  FaultLog faults_;
  AccessLog log_{clock_};
  DebugTraps traps_;
  std::vector<SimulatedProcessor> processors_;

  IoPortBus io_ports_{log_};
  MemoryBus memory_{log_, faults_};
  PciConfigSpace pci_config_{log_};
  EcamWindow ecam_;
  LegacyPciConfigPorts legacy_config_ports_{pci_config_};

  LpcBridge lpc_;
  LlcRegisterDevice llc_device_;
  AcpiPmTimer pm_timer_{lpc_, clock_};
  CmosRam cmos_;
  SuperIoController super_io_;
  Uart16550 com_a_;
  Uart16550 com_b_;
  IoRegisterWindow com_a_window_;
  IoRegisterWindow com_b_window_;
  std::unique_ptr<PciUartPath> pci_uart_path_;
};

}  // namespace zorvane::sim
