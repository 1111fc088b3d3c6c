// Lookup in the system table's configuration table.
#include "Platform/ConfigurationTable.h"

#include "Platform/Firmware.h"

EFI_STATUS LookupConfigurationTable(const EFI_GUID& TableGuid, void** Table) {
  if (Table == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Table = nullptr;
  if (gST == nullptr || gST->ConfigurationTable == nullptr) {
    return EFI_NOT_FOUND;
  }
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; ++Index) {
    const EFI_CONFIGURATION_TABLE& Entry = gST->ConfigurationTable[Index];
    if (GuidsEqual(Entry.VendorGuid, TableGuid)) {
      *Table = Entry.VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
