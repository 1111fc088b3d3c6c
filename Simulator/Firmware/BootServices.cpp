// The EFIAPI entries of the boot services and runtime services tables: thin shims that find the
// active firmware and call its plain methods.
#include <cstdio>
#include <cstdlib>

#include "Simulator/Firmware/SimulatedFirmware.h"
#include "Simulator/Firmware/TableCrc32.h"
#include "Simulator/Firmware/UnsupportedService.h"

namespace zorvane::sim {

namespace {

// The table entries are plain C function pointers with no context argument, so they find their
// instance through SimulatedFirmware::Active() at each call. Callers get a reference and need no
// null check, because the process ends if none is active.
SimulatedFirmware& ActiveFirmware() {
  SimulatedFirmware* firmware = SimulatedFirmware::Active();
  if (firmware == nullptr) {
    // A test called a table entry without making its firmware active: there is no sensible
    // status to give, and continuing would hide the mistake.
    std::fputs("zorvane simulator: a firmware service was called while no simulated firmware "
               "is active (use ScopedActiveFirmware)\n",
               stderr);
    std::abort();
  }
  return *firmware;
}

// The calling convention and parameter types must match the table member this is assigned to. As
// in the other forwarding entries, the firmware's status goes back unchanged.
EFI_STATUS EFIAPI AllocatePoolEntry(EFI_MEMORY_TYPE pool_type, UINTN size, void** buffer) {
  return ActiveFirmware().Pool().Allocate(pool_type, size, buffer);
}

EFI_STATUS EFIAPI FreePoolEntry(void* buffer) { return ActiveFirmware().Pool().Free(buffer); }

// Pages are served by the same Pool() object as pool buffers, but through their own pair of
// methods.
EFI_STATUS EFIAPI AllocatePagesEntry(EFI_ALLOCATE_TYPE search, EFI_MEMORY_TYPE type, UINTN pages,
                                     EFI_PHYSICAL_ADDRESS* memory) {
  return ActiveFirmware().Pool().AllocatePages(search, type, pages, memory);
}

// Takes the address as an integer, not as a pointer, together with the page count, as the UEFI
// interface defines it.
EFI_STATUS EFIAPI FreePagesEntry(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  return ActiveFirmware().Pool().FreePages(memory, pages);
}

EFI_STATUS EFIAPI LocateProtocolEntry(const EFI_GUID* protocol, void* registration,
                                      void** interface) {
  return ActiveFirmware().LocateProtocol(protocol, registration, interface);
}

EFI_STATUS EFIAPI InstallConfigurationTableEntry(const EFI_GUID* guid, void* table) {
  return ActiveFirmware().InstallConfigurationTable(guid, table);
}

// Entries whose type the table spells out, though the simulator does not model them.
EFI_STATUS EFIAPI HandleProtocolEntry(EFI_HANDLE, const EFI_GUID*, void**) {
  // The arguments are dropped; only the service name, given as a template argument, is passed on,
  // and the result becomes the status.
  return UnsupportedService<"HandleProtocol">();
}
EFI_STATUS EFIAPI LoadImageEntry(BOOLEAN, EFI_HANDLE, void*, void*, UINTN, EFI_HANDLE*) {
  return UnsupportedService<"LoadImage">();
}
EFI_STATUS EFIAPI StartImageEntry(EFI_HANDLE, UINTN*, CHAR16**) {
  return UnsupportedService<"StartImage">();
}
// The requested delay is ignored; this entry does no waiting of its own.
EFI_STATUS EFIAPI StallEntry(UINTN) { return UnsupportedService<"Stall">(); }
EFI_STATUS EFIAPI SetWatchdogTimerEntry(UINTN, UINT64, UINTN, CHAR16*) {
  return UnsupportedService<"SetWatchdogTimer">();
}
// Only the fact that a reset was asked for is passed on; its type, status and data are dropped. By
// the UEFI specification this call does not return, but nothing in this entry itself stops control
// from going back to the caller.
void EFIAPI ResetSystemEntry(EFI_RESET_TYPE, EFI_STATUS, UINTN, void*) {
  ActiveFirmware().RecordResetRequest();
}

}  // namespace

// Unlike the entries above, this tolerates having no active firmware: the call then goes
// unrecorded instead of ending the process. It stands outside the unnamed namespace so that other
// source files can link to it.
void RecordUnsupportedServiceCall(const char* name) {
  if (SimulatedFirmware* firmware = SimulatedFirmware::Active()) {
    firmware->RecordUnsupportedCall(name);
  }
}

// Fills the table in three steps: header, service pointers, checksum. The system table's revision
// must be set beforehand, since it is copied here. No firmware needs to be active yet, because the
// entries look it up only when they are called.
void SimulatedFirmware::InitializeBootServices() {
  EFI_BOOT_SERVICES& table = boot_services_;
  // The last two values are the CRC and the reserved field. UEFI defines the checksum with its own
  // field taken as zero, so it starts at 0 and is filled in at the end.
  table.Hdr = {EFI_BOOT_SERVICES_SIGNATURE, system_table_.Hdr.Revision,
               sizeof(EFI_BOOT_SERVICES), 0, 0};
  // Services that are not modelled still get a function, each instantiated with its own name, so
  // that a call to one can be told apart by name instead of jumping through a null pointer.
  table.RaiseTPL = &UnsupportedService<"RaiseTPL">;
  table.RestoreTPL = &UnsupportedService<"RestoreTPL">;
  table.AllocatePages = &AllocatePagesEntry;
  table.FreePages = &FreePagesEntry;
  table.GetMemoryMap = &UnsupportedService<"GetMemoryMap">;
  table.AllocatePool = &AllocatePoolEntry;
  table.FreePool = &FreePoolEntry;
  table.CreateEvent = &UnsupportedService<"CreateEvent">;
  table.SetTimer = &UnsupportedService<"SetTimer">;
  table.WaitForEvent = &UnsupportedService<"WaitForEvent">;
  table.SignalEvent = &UnsupportedService<"SignalEvent">;
  table.CloseEvent = &UnsupportedService<"CloseEvent">;
  table.CheckEvent = &UnsupportedService<"CheckEvent">;
  table.InstallProtocolInterface = &UnsupportedService<"InstallProtocolInterface">;
  table.ReinstallProtocolInterface = &UnsupportedService<"ReinstallProtocolInterface">;
  table.UninstallProtocolInterface = &UnsupportedService<"UninstallProtocolInterface">;
  table.HandleProtocol = &HandleProtocolEntry;
  // The only slot set to null: UEFI reserves it, so it is not a service to call.
  table.Reserved = nullptr;
  table.RegisterProtocolNotify = &UnsupportedService<"RegisterProtocolNotify">;
  table.LocateHandle = &UnsupportedService<"LocateHandle">;
  table.LocateDevicePath = &UnsupportedService<"LocateDevicePath">;
  table.InstallConfigurationTable = &InstallConfigurationTableEntry;
  table.LoadImage = &LoadImageEntry;
  table.StartImage = &StartImageEntry;
  table.Exit = &UnsupportedService<"Exit">;
  table.UnloadImage = &UnsupportedService<"UnloadImage">;
  table.ExitBootServices = &UnsupportedService<"ExitBootServices">;
  table.GetNextMonotonicCount = &UnsupportedService<"GetNextMonotonicCount">;
  table.Stall = &StallEntry;
  table.SetWatchdogTimer = &SetWatchdogTimerEntry;
  table.ConnectController = &UnsupportedService<"ConnectController">;
  table.DisconnectController = &UnsupportedService<"DisconnectController">;
  table.OpenProtocol = &UnsupportedService<"OpenProtocol">;
  table.CloseProtocol = &UnsupportedService<"CloseProtocol">;
  table.OpenProtocolInformation = &UnsupportedService<"OpenProtocolInformation">;
  table.ProtocolsPerHandle = &UnsupportedService<"ProtocolsPerHandle">;
  table.LocateHandleBuffer = &UnsupportedService<"LocateHandleBuffer">;
  table.LocateProtocol = &LocateProtocolEntry;
  table.InstallMultipleProtocolInterfaces =
      &UnsupportedService<"InstallMultipleProtocolInterfaces">;
  table.UninstallMultipleProtocolInterfaces =
      &UnsupportedService<"UninstallMultipleProtocolInterfaces">;
  table.CalculateCrc32 = &UnsupportedService<"CalculateCrc32">;
  table.CopyMem = &UnsupportedService<"CopyMem">;
  table.SetMem = &UnsupportedService<"SetMem">;
  table.CreateEventEx = &UnsupportedService<"CreateEventEx">;
  // Must stay last: the checksum covers the pointers as well as the header, so assigning a slot
  // after this would leave it stale until it is computed again.
  UpdateTableCrc32(&table.Hdr);
}

// Follows the same order as the boot services table and likewise needs the system table's revision
// first. ResetSystem is the only entry here that does not go to UnsupportedService.
void SimulatedFirmware::InitializeRuntimeServices() {
  EFI_RUNTIME_SERVICES& table = runtime_services_;
  // The size is that of this table's own structure, since UEFI computes the checksum over as many
  // bytes as the header states.
  table.Hdr = {EFI_RUNTIME_SERVICES_SIGNATURE, system_table_.Hdr.Revision,
               sizeof(EFI_RUNTIME_SERVICES), 0, 0};
  table.GetTime = &UnsupportedService<"GetTime">;
  table.SetTime = &UnsupportedService<"SetTime">;
  table.GetWakeupTime = &UnsupportedService<"GetWakeupTime">;
  table.SetWakeupTime = &UnsupportedService<"SetWakeupTime">;
  table.SetVirtualAddressMap = &UnsupportedService<"SetVirtualAddressMap">;
  table.ConvertPointer = &UnsupportedService<"ConvertPointer">;
  table.GetVariable = &UnsupportedService<"GetVariable">;
  table.GetNextVariableName = &UnsupportedService<"GetNextVariableName">;
  table.SetVariable = &UnsupportedService<"SetVariable">;
  table.GetNextHighMonotonicCount = &UnsupportedService<"GetNextHighMonotonicCount">;
  table.ResetSystem = &ResetSystemEntry;
  table.UpdateCapsule = &UnsupportedService<"UpdateCapsule">;
  table.QueryCapsuleCapabilities = &UnsupportedService<"QueryCapsuleCapabilities">;
  table.QueryVariableInfo = &UnsupportedService<"QueryVariableInfo">;
  // Runs after the last assignment for the same reason as in the boot services table; a new slot
  // belongs above this line.
  UpdateTableCrc32(&table.Hdr);
}

}  // namespace zorvane::sim
