/*
 * Keeps GUID-to-pointer entries in a vector in insertion order and searches it from the front, so
 * with duplicate GUIDs a lookup, replacement or deletion reaches the first match only. Install and
 * AppendDuplicate may reallocate or shift the vector, which invalidates pointers taken earlier
 * from Entries().
 */
#include "Simulator/Firmware/ConfigurationTable.h"

#include <algorithm>

namespace zorvane::sim {

EFI_STATUS SimulatedConfigurationTable::Install(const EFI_GUID* guid, void* table) {
  if (guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
    return GuidsEqual(entry.VendorGuid, *guid);
  });
  if (found != entries_.end()) {
    if (table == nullptr) {
      entries_.erase(found);
    } else {
      found->VendorTable = table;
    }
    return EFI_SUCCESS;
  }
  if (table == nullptr) {
    return EFI_NOT_FOUND;
  }
  entries_.push_back(EFI_CONFIGURATION_TABLE{*guid, table});
  return EFI_SUCCESS;
}

void SimulatedConfigurationTable::AppendDuplicate(const EFI_GUID& guid, void* table) {
  entries_.push_back(EFI_CONFIGURATION_TABLE{guid, table});
}

std::optional<void*> SimulatedConfigurationTable::Find(const EFI_GUID& guid) const {
  for (const auto& entry : entries_) {
    if (GuidsEqual(entry.VendorGuid, guid)) {
      return entry.VendorTable;
    }
  }
  // An absent GUID gives nullopt, whereas an entry appended with a null table gives an optional
  // holding null.
  return std::nullopt;
}

}  // namespace zorvane::sim
