// The simulated UEFI firmware a driver is loaded by: a system table with boot and runtime
// services, the configuration table (HOB list, and the TSC frequency when the machine says so),
// the pool, the protocols LocateProtocol finds, and the MP services. The tables are the real
// EFIAPI layouts; their entries reach this object through the active firmware (boot services
// take no This argument), set with ScopedActiveFirmware.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Uefi/SystemTable.h"
#include "Simulator/Firmware/ConfigurationTable.h"
#include "Simulator/Firmware/HobList.h"
#include "Simulator/Firmware/MpServices.h"
#include "Simulator/Firmware/Pool.h"
#include "Simulator/Firmware/ProcessorSet.h"
#include "Simulator/Firmware/ProtocolRegistry.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

class SimulatedFirmware {
 public:
  // `processors` may be null only when the description has no MP services.
  SimulatedFirmware(const MachineDescription& description, ProcessorSet* processors);
  SimulatedFirmware(const SimulatedFirmware&) = delete;
  SimulatedFirmware& operator=(const SimulatedFirmware&) = delete;
  ~SimulatedFirmware();

  [[nodiscard]] EFI_SYSTEM_TABLE* SystemTable() { return &system_table_; }
  [[nodiscard]] EFI_BOOT_SERVICES* BootServices() { return &boot_services_; }
  [[nodiscard]] EFI_RUNTIME_SERVICES* RuntimeServices() { return &runtime_services_; }
  [[nodiscard]] EFI_HANDLE ImageHandle() { return &image_handle_; }

  [[nodiscard]] SimulatedPool& Pool() { return pool_; }
  [[nodiscard]] const SimulatedPool& Pool() const { return pool_; }

  // The boot services, as plain methods (the EFIAPI entries call these).
  EFI_STATUS LocateProtocol(const EFI_GUID* protocol, void* registration, void** interface);
  EFI_STATUS InstallConfigurationTable(const EFI_GUID* guid, void* table);

  // Publishes (or replaces) a protocol interface for LocateProtocol.
  void InstallProtocol(const EFI_GUID& guid, void* interface);
  void RemoveProtocol(const EFI_GUID& guid);

  [[nodiscard]] const SimulatedConfigurationTable& ConfigurationTable() const {
    return configuration_table_;
  }
  // A second entry under a GUID already present, which InstallConfigurationTable never makes.
  void AppendDuplicateConfigurationEntry(const EFI_GUID& guid, void* table);
  // The TSC frequency entry's value, when the configuration table holds one.
  [[nodiscard]] std::optional<uint64_t> TscFrequencyEntry() const;

  // Null when the machine has no MP services.
  [[nodiscard]] SimulatedMpServices* MpServices() { return mp_services_.get(); }

  [[nodiscard]] HobList& Hobs() { return hob_list_; }
  // Replaces the HOB list (and its configuration table entry), e.g. with a malformed one.
  void ReplaceHobList(HobList hob_list);

  // Names of the unmodelled entries that were called, in call order.
  [[nodiscard]] std::vector<std::string> UnsupportedCalls() const;
  void RecordUnsupportedCall(std::string_view name);
  // ResetSystem calls (it never returns in firmware; here it is recorded and returns).
  [[nodiscard]] size_t ResetRequests() const { return reset_requests_; }
  void RecordResetRequest() { ++reset_requests_; }

  // The firmware the table entries reach now, or null.
  [[nodiscard]] static SimulatedFirmware* Active();

 private:
  friend class ScopedActiveFirmware;

  void InitializeBootServices();
  void InitializeRuntimeServices();
  void SyncSystemTable();

  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  EFI_RUNTIME_SERVICES runtime_services_{};
  std::u16string vendor_;
  uint64_t image_handle_ = 0;  // the loaded image's handle is this cell's address

  SimulatedPool pool_;
  SimulatedConfigurationTable configuration_table_;
  ProtocolRegistry protocols_;
  std::unique_ptr<SimulatedMpServices> mp_services_;
  HobList hob_list_;
  uint64_t tsc_frequency_cell_ = 0;  // the entry a previous module installed, when there is one

  mutable std::mutex log_mutex_;
  std::vector<std::string> unsupported_calls_;
  size_t reset_requests_ = 0;
};

// Makes `firmware` the one the table entries reach, for the scope; restores the previous one.
class ScopedActiveFirmware {
 public:
  explicit ScopedActiveFirmware(SimulatedFirmware& firmware);
  ~ScopedActiveFirmware();
  ScopedActiveFirmware(const ScopedActiveFirmware&) = delete;
  ScopedActiveFirmware& operator=(const ScopedActiveFirmware&) = delete;

 private:
  SimulatedFirmware* previous_;
};

}  // namespace zorvane::sim
