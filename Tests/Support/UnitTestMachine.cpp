/*
 * Sets up the simulated machine for a unit test and takes it down again, and picks assertion
 * reports out of its UART output. The constructor activates the machine, drops the HII protocols
 * if asked, and then points the process-wide firmware globals at its tables; the destructor sets
 * them back to null. Since those globals are shared, only one such machine can own them at a time.
 */
#include "Tests/Support/UnitTestMachine.h"

#include "Platform/Firmware.h"

namespace zorvane::test {

namespace {

// The report DebugAssert sends: "ASSERT %a(%d): %a\n".
constexpr std::string_view kAssertionPrefix = "ASSERT ";
constexpr std::string_view kExpressionSeparator = "): ";

// The status can be ignored because the pointer starts out null, which is what the global should
// hold when the protocol is not offered.
template <typename Protocol>
Protocol* Located(sim::SimulatedFirmware& firmware, const EFI_GUID& guid) {
  void* interface = nullptr;
  (void)firmware.LocateProtocol(&guid, nullptr, &interface);
  return static_cast<Protocol*>(interface);
}

}  // namespace

void ClearFirmwareGlobals() {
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

UnitTestMachine::UnitTestMachine(sim::MachineDescription description,
                                 UnitTestMachineOptions options)
    : machine_(std::move(description)),
      active_hardware_(machine_.Hardware()),
      active_firmware_(machine_.Firmware()),
      bootstrap_processor_(sim::kBootstrapProcessor) {
  // Removal has to come before the globals are pointed, or they would keep pointers to protocols
  // the firmware no longer offers.
  if (!options.hii_protocols) {
    Firmware().RemoveProtocol(EFI_HII_DATABASE_PROTOCOL_GUID);
    Firmware().RemoveProtocol(EFI_HII_STRING_PROTOCOL_GUID);
    Firmware().RemoveProtocol(EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID);
  }
  PointFirmwareGlobals(options.firmware_globals);
}

// The body runs before the members are destroyed, so the globals let go of the tables while those
// still exist.
UnitTestMachine::~UnitTestMachine() { ClearFirmwareGlobals(); }

void UnitTestMachine::PointFirmwareGlobals(FirmwareGlobals which) {
  sim::SimulatedFirmware& firmware = Firmware();
  // Clearing first means a narrower choice also resets what an earlier, wider one had set.
  ClearFirmwareGlobals();
  if (which == FirmwareGlobals::kNone) {
    return;
  }
  gImageHandle = firmware.ImageHandle();
  gST = firmware.SystemTable();
  gBS = firmware.BootServices();
  gRT = firmware.RuntimeServices();
  if (which == FirmwareGlobals::kSystemTables) {
    return;
  }
  gHiiString = Located<EFI_HII_STRING_PROTOCOL>(firmware, EFI_HII_STRING_PROTOCOL_GUID);
  gHiiDatabase = Located<EFI_HII_DATABASE_PROTOCOL>(firmware, EFI_HII_DATABASE_PROTOCOL_GUID);
  gHiiConfigRouting =
      Located<EFI_HII_CONFIG_ROUTING_PROTOCOL>(firmware, EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID);
  mHobList = firmware.Hobs().Data();
}

void UnitTestMachine::FailAllocationFromNow(uint64_t k) {
  // The pool counts calls from its start, so k is added to the calls already made: after 1 call, k
  // = 2 fails call 3.
  Pool().FailAllocation(Pool().Statistics().allocation_calls + k);
}

std::vector<std::string> UnitTestMachine::TakeAssertions() {
  const std::string_view output = UartOutput();
  // uart_taken_ is an offset into the full output, which is left in place, so AssertionLines still
  // sees reports already taken.
  const std::string_view new_output = output.substr(uart_taken_);
  uart_taken_ = output.size();
  return ExtractAssertionExpressions(new_output);
}

std::vector<std::string> UnitTestMachine::ExtractAssertionLines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    const size_t end = output.find('\n');
    // On a last line without a newline, end is npos and substr takes all that remains.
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

std::vector<std::string> UnitTestMachine::ExtractAssertionExpressions(std::string_view output) {
  std::vector<std::string> expressions;
  for (const std::string& line : ExtractAssertionLines(output)) {
    // The first separator ends the location, so an expression that contains "): " itself stays
    // whole. Lines without one are left out.
    const size_t separator = line.find(kExpressionSeparator);
    if (separator != std::string::npos) {
      expressions.push_back(line.substr(separator + kExpressionSeparator.size()));
    }
  }
  return expressions;
}

}  // namespace zorvane::test
