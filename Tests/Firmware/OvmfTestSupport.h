// What the firmware end-to-end tests share: the virtual machine's description (the same JSON
// the simulator boots), the lines the page must show for it, the QEMU CPU option that makes the
// virtual processors match it, the simulator's own page for it, and the boot to the checker.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tools/Ovmf/CheckerReport.h"
#include "Tools/Ovmf/OvmfBoot.h"

namespace zorvane::ovmf::test {

// Tests/Firmware/Machines/QemuQ35Ovmf.json with the processor count and platform records of
// one boot.
struct VirtualMachine {
  unsigned processors = 4;
  bool platform_records = false;     // the platform-record driver runs before Zorvane
  bool llc_register_device = false;  // a device answers at 0:30.3; its register 0x84 reads 0
  // The firmware's DXE dispatcher starts the driver from its flash image (the qemu-q35
  // profile's Zorvane.ffs inserted into a copy of OVMF's code), and the page checker is the
  // boot application; otherwise the loader starts the driver from the volume.
  bool dispatched = false;

  [[nodiscard]] nlohmann::json Description() const;
  [[nodiscard]] uint32_t CpuidSignature() const;
  [[nodiscard]] uint32_t MicrocodeRevision() const;
  // "Skylake-Server,ucode-rev=...": QEMU keeps the revision in IA32_BIOS_SIGN_ID[63:32].
  [[nodiscard]] std::string QemuCpu() const;
  [[nodiscard]] BootOptions Boot() const;
};

// The page's statement lines for the machine, from its description: the total line, then eight
// lines a processor in display order. Under TCG the frequency and platform-ID registers read 0,
// so both frequencies are 0 (a zero MPERF reference gives 00000000).
[[nodiscard]] std::vector<std::string> ExpectedPageLines(const VirtualMachine& machine);

// The lines `zorvane simulate --format lines` prints for the machine's description.
[[nodiscard]] std::vector<std::string> SimulatedPageLines(const VirtualMachine& machine,
                                                          const std::filesystem::path& work_dir);
// What `zorvane simulate --format FORMAT --lang LANGUAGE` prints for the machine's description.
[[nodiscard]] std::string SimulatedPage(const VirtualMachine& machine, const std::string& format,
                                        const std::string& language,
                                        const std::filesystem::path& work_dir);

struct CheckerBoot {
  std::unique_ptr<OvmfBoot> boot;
  CheckerReport report;
};

// Boots the machine and waits for the page checker's "ZCHECK ready"; reports a test failure
// with the console's last lines when it does not come.
[[nodiscard]] CheckerBoot BootToChecker(const VirtualMachine& machine);

// The last lines of the console transcript, for failure messages.
[[nodiscard]] std::string ConsoleTail(const OvmfBoot& boot, size_t lines = 40);

// Asks the checker to shut the machine down and expects QEMU to end by itself.
void ShutDownAndExpectExit(OvmfBoot& boot);

}  // namespace zorvane::ovmf::test
