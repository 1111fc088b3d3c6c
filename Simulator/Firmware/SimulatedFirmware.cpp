/*
 * Builds the tables a driver sees and keeps them consistent while tests change their contents. The
 * constructor fills the system table with pointers into this object, then publishes the HOB list
 * and, if asked for, the TSC frequency. Each later change to the configuration table goes through
 * SyncSystemTable, which refreshes the count, the pointer and the header CRC. A process-wide
 * atomic pointer names the active firmware; ScopedActiveFirmware swaps it in and puts the previous
 * one back.
 */
#include "Simulator/Firmware/SimulatedFirmware.h"

#include <atomic>
#include <stdexcept>

#include "Platform/Uefi/ConfigurationTableGuids.h"
#include "Platform/Uefi/Hob.h"
#include "Platform/Uefi/MpServices.h"
#include "Simulator/Firmware/TableCrc32.h"

namespace zorvane::sim {

namespace {

// Not thread-local: application processors of a parallel run reach the same firmware.
std::atomic<SimulatedFirmware*> g_active_firmware{nullptr};

constexpr char16_t kFirmwareVendor[] = u"Zorvane simulated firmware";

}  // namespace

SimulatedFirmware::SimulatedFirmware(const MachineDescription& description,
                                     ProcessorSet* processors)
    : vendor_(kFirmwareVendor), hob_list_(BuildPlatformHobList(description.platform_records)) {
  if (description.mp_services_present) {
    if (processors == nullptr) {
      throw std::invalid_argument("MP services need the machine's processors");
    }
    mp_services_ = std::make_unique<SimulatedMpServices>(*processors);
    protocols_.Install(EFI_MP_SERVICES_PROTOCOL_GUID, mp_services_->Protocol());
  }
  pool_.FailAllocation(description.faults.fail_allocation);

  // The CRC field starts at zero and is filled in by SyncSystemTable at the end. HeaderSize is the
  // whole table, so the CRC also covers the pointers assigned below.
  system_table_.Hdr = {EFI_SYSTEM_TABLE_SIGNATURE, description.firmware.system_table_revision,
                       sizeof(EFI_SYSTEM_TABLE), 0, 0};
  InitializeBootServices();
  InitializeRuntimeServices();
  system_table_.FirmwareVendor = vendor_.data();
  system_table_.FirmwareRevision = description.firmware.firmware_revision;
  system_table_.RuntimeServices = &runtime_services_;
  system_table_.BootServices = &boot_services_;

  configuration_table_.Install(&EFI_HOB_LIST_GUID, hob_list_.Data());
  if (description.tsc_frequency_in_configuration_table) {
    // The configuration table holds the address of this member, not the number itself, so the
    // entry is valid only as long as this object lives.
    tsc_frequency_cell_ = description.tsc_frequency_hz;
    configuration_table_.Install(&TscFrequencyGuid, &tsc_frequency_cell_);
  }
  // Must stay last: a system table field changed after it would leave the CRC stale.
  SyncSystemTable();
}

SimulatedFirmware::~SimulatedFirmware() {
  // A firmware destroyed while active would leave the table entries pointing at freed memory.
  SimulatedFirmware* self = this;
  // Clears the pointer only if it still names this object; when another firmware is active, the
  // exchange fails and changes just the local variable.
  g_active_firmware.compare_exchange_strong(self, nullptr);
}

void SimulatedFirmware::SyncSystemTable() {
  system_table_.NumberOfTableEntries = configuration_table_.Count();
  system_table_.ConfigurationTable = configuration_table_.Entries();
  UpdateTableCrc32(&system_table_.Hdr);
}

EFI_STATUS SimulatedFirmware::LocateProtocol(const EFI_GUID* protocol, void* registration,
                                             void** interface) {
  // With a null interface there is nowhere to write the result, so that case falls through to
  // Locate, which returns EFI_INVALID_PARAMETER.
  if (registration != nullptr && interface != nullptr) {
    // A registration key comes from RegisterProtocolNotify, which this firmware does not offer,
    // so no interface was ever installed "since" it.
    *interface = nullptr;
    return EFI_NOT_FOUND;
  }
  return protocols_.Locate(protocol, interface);
}

EFI_STATUS SimulatedFirmware::InstallConfigurationTable(const EFI_GUID* guid, void* table) {
  const EFI_STATUS status = configuration_table_.Install(guid, table);
  // Runs whatever the status, so the system table matches the configuration table even after a
  // failed install.
  SyncSystemTable();
  return status;
}

void SimulatedFirmware::InstallProtocol(const EFI_GUID& guid, void* interface) {
  protocols_.Install(guid, interface);
}

void SimulatedFirmware::RemoveProtocol(const EFI_GUID& guid) { protocols_.Remove(guid); }

void SimulatedFirmware::AppendDuplicateConfigurationEntry(const EFI_GUID& guid, void* table) {
  configuration_table_.AppendDuplicate(guid, table);
  SyncSystemTable();
}

std::optional<uint64_t> SimulatedFirmware::TscFrequencyEntry() const {
  const std::optional<void*> table = configuration_table_.Find(TscFrequencyGuid);
  // An entry may exist with a null table pointer, which counts as no frequency.
  if (!table || *table == nullptr) {
    return std::nullopt;
  }
  return *static_cast<const uint64_t*>(*table);
}

void SimulatedFirmware::ReplaceHobList(HobList hob_list) {
  hob_list_ = std::move(hob_list);
  // The entry has to be installed again because the new list brings its own data pointer.
  InstallConfigurationTable(&EFI_HOB_LIST_GUID, hob_list_.Data());
}

std::vector<std::string> SimulatedFirmware::UnsupportedCalls() const {
  std::lock_guard lock(log_mutex_);
  return unsupported_calls_;
}

void SimulatedFirmware::RecordUnsupportedCall(std::string_view name) {
  std::lock_guard lock(log_mutex_);
  unsupported_calls_.emplace_back(name);
}

SimulatedFirmware* SimulatedFirmware::Active() { return g_active_firmware.load(); }

ScopedActiveFirmware::ScopedActiveFirmware(SimulatedFirmware& firmware)
    : previous_(g_active_firmware.exchange(&firmware)) {}

// Stores the saved pointer unconditionally, so nested scopes must end in the reverse order of
// their start.
ScopedActiveFirmware::~ScopedActiveFirmware() { g_active_firmware.store(previous_); }

}  // namespace zorvane::sim
