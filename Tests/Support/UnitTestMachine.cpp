#include "Tests/Support/UnitTestMachine.h"

#include "Platform/Firmware.h"

namespace zorvane::test {

namespace {

// The report DebugAssert sends: "ASSERT %a(%d): %a\n".
constexpr std::string_view kAssertionPrefix = "ASSERT ";

void ClearDriverGlobals() {
  gImageHandle = nullptr;
  gST = nullptr;
  gBS = nullptr;
  gRT = nullptr;
  gHiiString = nullptr;
  gHiiDatabase = nullptr;
  gHiiConfigRouting = nullptr;
  gHiiFont = nullptr;
  gHiiImage = nullptr;
  mHobList = nullptr;
}

template <typename Protocol>
Protocol* Located(sim::SimulatedFirmware& firmware, const EFI_GUID& guid) {
  void* interface = nullptr;
  (void)firmware.LocateProtocol(&guid, nullptr, &interface);
  return static_cast<Protocol*>(interface);
}

}  // namespace

UnitTestMachine::UnitTestMachine(sim::MachineDescription description)
    : machine_(std::move(description)),
      active_hardware_(machine_.Hardware()),
      active_firmware_(machine_.Firmware()),
      bootstrap_processor_(sim::kBootstrapProcessor) {
  PointDriverGlobalsAtFirmware();
}

UnitTestMachine::~UnitTestMachine() { ClearDriverGlobals(); }

void UnitTestMachine::PointDriverGlobalsAtFirmware() {
  sim::SimulatedFirmware& firmware = Firmware();
  ClearDriverGlobals();
  gImageHandle = firmware.ImageHandle();
  gST = firmware.SystemTable();
  gBS = firmware.BootServices();
  gRT = firmware.RuntimeServices();
  gHiiString = Located<EFI_HII_STRING_PROTOCOL>(firmware, EFI_HII_STRING_PROTOCOL_GUID);
  gHiiDatabase = Located<EFI_HII_DATABASE_PROTOCOL>(firmware, EFI_HII_DATABASE_PROTOCOL_GUID);
  gHiiConfigRouting =
      Located<EFI_HII_CONFIG_ROUTING_PROTOCOL>(firmware, EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID);
  mHobList = firmware.Hobs().Data();
}

std::vector<std::string> UnitTestMachine::ExtractAssertionLines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    const size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.starts_with(kAssertionPrefix)) {
      lines.emplace_back(line);
    }
    if (end == std::string_view::npos) {
      break;
    }
    output.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace zorvane::test
