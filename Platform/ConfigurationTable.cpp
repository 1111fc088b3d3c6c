// Lookup in the system table's configuration table.
#include "Platform/ConfigurationTable.h"

#include "Platform/Firmware.h"

// The table's place and length are read once: the GUID comparison is opaque to the compiler,
// which would otherwise read them again from the system table for every entry.
EFI_STATUS LookupConfigurationTable(const EFI_GUID& TableGuid, void** Table) {
  *Table = nullptr;
  const EFI_SYSTEM_TABLE* const SystemTable = gST;
  if (SystemTable == nullptr || SystemTable->ConfigurationTable == nullptr) {
    return EFI_NOT_FOUND;
  }
  const EFI_CONFIGURATION_TABLE* const Entries = SystemTable->ConfigurationTable;
  const UINTN Count = SystemTable->NumberOfTableEntries;
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (GuidsEqual(Entries[Index].VendorGuid, TableGuid)) {
      *Table = Entries[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
