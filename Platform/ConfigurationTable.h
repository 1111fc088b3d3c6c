// Lookup in the system table's configuration table.
#pragma once

#include "Platform/Uefi/UefiStatus.h"

// The first entry with VendorGuid == TableGuid gives its VendorTable and EFI_SUCCESS; none gives
// null and EFI_NOT_FOUND. Table is never null: every caller passes the address of its own cell.
EFI_STATUS LookupConfigurationTable(const EFI_GUID& TableGuid, void** Table);
