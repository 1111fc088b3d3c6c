/*
 * Turns one VirtualMachine into everything a firmware test compares: the JSON description, QEMU's
 * boot options, the page lines to expect and the page the simulator prints. They start from the
 * same JSON template and struct fields, so the real boot and the simulation describe one machine.
 * BootToChecker boots from those options and pairs the running machine with its parsed report,
 * which ShutDownAndExpectExit later ends with a key press. Helper failures are recorded as
 * non-fatal, so callers check the report before relying on it.
 */
#include "Tests/Firmware/OvmfTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Tools/Ovmf/ChildProcess.h"
#include "Tools/Ovmf/DispatchFlash.h"

#ifndef ZORVANE_VM_DESCRIPTION
#error "ZORVANE_VM_DESCRIPTION names Tests/Firmware/Machines/QemuQ35Ovmf.json"
#endif
#ifndef ZORVANE_TOOL
#error "ZORVANE_TOOL names the zorvane host tool"
#endif
#ifndef ZORVANE_SIMULATED_DRIVER
#error "ZORVANE_SIMULATED_DRIVER names the qemu-q35 profile's driver shared object"
#endif

namespace zorvane::ovmf::test {
namespace {

using namespace std::chrono_literals;

// Only the microcode revision is passed to QEMU beside this model, so the model's own CPUID
// signature has to equal the description's cpuid_signature, which the expected lines use.
constexpr const char* kQemuCpuModel = "Skylake-Server";
constexpr const char* kDispatchedProfile = "qemu-q35";
constexpr unsigned kMicrocodeShift = 32;
constexpr std::chrono::seconds kBootToCheckerTimeout{180};
constexpr std::chrono::seconds kExitTimeout{30};
// Register 0x84 of the device at 0:30.3 (QEMU's pci-testdev has no capability there) reads 0;
// where no device answers, the read gives all ones.
constexpr uint16_t kLlcRegisterOfDevice = 0x0000;
constexpr uint16_t kLlcRegisterWithoutDevice = 0xFFFF;

// Read again on each call, so callers can alter their copy freely; a file that cannot be read or
// parsed makes parse throw.
nlohmann::json Template() {
  std::ifstream file(ZORVANE_VM_DESCRIPTION);
  return nlohmann::json::parse(file);
}

// The JSON value has to be a string; base 16 accepts it with or without a leading 0x.
uint64_t HexField(const nlohmann::json& value) {
  return std::stoull(value.get<std::string>(), nullptr, 16);
}

// Pads with zeros to at least the given digits, in upper case and without a prefix: Hex(0xAB, 4)
// gives 00AB. A wider value is not cut.
std::string Hex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof(text), "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// A final newline adds no empty line, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The LLC size text for code (register >> 9) & 7, with 0 read as 4.
std::string LlcText(uint16_t reg) {
  const unsigned code = (reg >> 9) & 7;
  // Register 0x0000 gives code 0, read as 4, hence 2.5; 0xFFFF gives code 7, which falls to the
  // default.
  switch (code == 0 ? 4 : code) {
    case 1: return "1.0";
    case 2: return "1.5";
    case 3: return "2.0";
    case 4: return "2.5";
    default: return "0.0";
  }
}

}  // namespace

nlohmann::json VirtualMachine::Description() const {
  nlohmann::json description = Template();
  // The count goes into the first processor entry, the same one that supplies the signature and
  // the microcode revision.
  description["processors"][0]["count"] = processors;
  description["platform_records"]["iio_uds_present"] = platform_records;
  description["platform_records"]["platform_info_present"] = platform_records;
  description["llc_register"] =
      "0x" + Hex(llc_register_device ? kLlcRegisterOfDevice : kLlcRegisterWithoutDevice, 4);
  return description;
}

uint32_t VirtualMachine::CpuidSignature() const {
  return static_cast<uint32_t>(HexField(Description()["processors"][0]["cpuid_signature"]));
}

uint32_t VirtualMachine::MicrocodeRevision() const {
  return static_cast<uint32_t>(HexField(Description()["processors"][0]["microcode_revision"]));
}

std::string VirtualMachine::QemuCpu() const {
  // Widened to 64 bits before the shift, which would otherwise be as wide as the value itself:
  // revision 0x1 becomes 0000000100000000.
  return std::string(kQemuCpuModel) + ",ucode-rev=0x" +
         Hex(static_cast<uint64_t>(MicrocodeRevision()) << kMicrocodeShift, 16);
}

BootOptions VirtualMachine::Boot() const {
  BootOptions options;
  options.processors = processors;
  options.cpu = QemuCpu();
  options.platform_records = platform_records;
  options.llc_register_device = llc_register_device;
  if (dispatched) {
    options.volume_boot = VolumeBoot::kPageChecker;
    options.dispatched_files = {ProfileDriverFile(kDispatchedProfile)};
  }
  return options;
}

std::vector<std::string> ExpectedPageLines(const VirtualMachine& machine) {
  const uint32_t signature = machine.CpuidSignature();
  // Without the platform records the register does not matter, even when a device answers there.
  const std::string llc =
      machine.platform_records
          ? LlcText(machine.llc_register_device ? kLlcRegisterOfDevice : kLlcRegisterWithoutDevice)
          : "0.0";
  // Two processors give 1 + 8 * 2 = 17 lines; order and padding count, because the tests compare
  // whole vectors.
  std::vector<std::string> lines = {"Total CPU Number: " + std::to_string(machine.processors)};
  for (unsigned processor = 0; processor < machine.processors; ++processor) {
    lines.push_back("CPU" + std::to_string(processor));
    lines.push_back("CPUID: " + Hex(signature, 8));
    lines.push_back("Stepping: " + Hex(signature & 0xF, 1));
    lines.push_back("MicroCodeRev: " + Hex(machine.MicrocodeRevision(), 8));
    lines.push_back("PlatformID: " + Hex(0, 16));
    lines.push_back("CpuCoreFreq (MHz): " + Hex(0, 8));
    lines.push_back("ActualCpuFreq (MHz): " + Hex(0, 8));
    lines.push_back("LLC Size (MB): " + llc);
  }
  return lines;
}

std::string SimulatedPage(const VirtualMachine& machine, const std::string& format,
                          const std::string& language, const std::filesystem::path& work_dir) {
  const std::filesystem::path description = work_dir / "machine.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool reads it.
  std::ofstream(description) << machine.Description().dump(2) << "\n";
  // Format and language in the name keep one call's output from overwriting another's in the same
  // directory.
  const std::filesystem::path output = work_dir / ("simulated-page-" + format + "-" + language);
  // The page goes to stdout, the boot report to stderr: keep them apart.
  const CommandResult result = RunCommand(
      {"sh", "-c",
       std::string("exec \"$0\" simulate --machine \"$1\" --driver \"$2\" --format \"$3\""
                   " --lang \"$4\" > \"$5\" 2>/dev/null"),
       ZORVANE_TOOL, description.string(), ZORVANE_SIMULATED_DRIVER, format, language,
       output.string()});
  // A fatal assertion cannot be used in a function that returns a value, so after a failure the
  // text written so far is still returned.
  EXPECT_EQ(result.exit_status, 0) << result.output;
  std::ifstream file(output, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> SimulatedPageLines(const VirtualMachine& machine,
                                            const std::filesystem::path& work_dir) {
  return SplitLines(SimulatedPage(machine, "lines", "en-US", work_dir));
}

CheckerBoot BootToChecker(const VirtualMachine& machine) {
  CheckerBoot checked;
  checked.boot = std::make_unique<OvmfBoot>(machine.Boot());
  const auto ready = checked.boot->WaitForLine("ZCHECK ready", kBootToCheckerTimeout);
  // Parsed even after a timeout, so the caller gets whatever the console did report.
  checked.report = ReadCheckerReport(checked.boot->Transcript());
  if (!ready) {
    checked.boot->KeepWorkDir();
    ADD_FAILURE() << "the page checker did not become ready within " << kBootToCheckerTimeout.count()
                  << " s; logs in " << checked.boot->WorkDir() << "; console:\n"
                  << ConsoleTail(*checked.boot);
  }
  return checked;
}

std::string ConsoleTail(const OvmfBoot& boot, size_t count) {
  const auto& lines = boot.Transcript().Lines();
  std::string tail;
  // Comparing first keeps the unsigned subtraction from wrapping: 100 lines with a count of 40
  // start at index 60, 10 lines at 0.
  for (size_t index = lines.size() > count ? lines.size() - count : 0; index < lines.size();
       ++index) {
    tail += "  " + lines[index] + "\n";
  }
  return tail;
}

void ShutDownAndExpectExit(OvmfBoot& boot) {
  // The checker has to be waiting for a key, as it is after its ready line.
  boot.SendKeys("q");
  EXPECT_TRUE(boot.WaitForExit(kExitTimeout))
      << "QEMU did not end by itself within " << kExitTimeout.count() << " s after 'q'";
}

}  // namespace zorvane::ovmf::test
