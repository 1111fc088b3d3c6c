// The system table's configuration table: GUID -> pointer entries, with the semantics of
// InstallConfigurationTable (UEFI 2.10, section 7.3).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Platform/Uefi/SystemTable.h"

namespace zorvane::sim {

class SimulatedConfigurationTable {
 public:
  // Adds an entry, replaces the table of an existing one, or (Table null) deletes it.
  // EFI_INVALID_PARAMETER for a null Guid, EFI_NOT_FOUND when deleting an absent GUID.
  EFI_STATUS Install(const EFI_GUID* guid, void* table);

  // Appends an entry even when the GUID is present already, so that a test can build a table
  // that firmware would never hold (two entries with one GUID).
  void AppendDuplicate(const EFI_GUID& guid, void* table);

  [[nodiscard]] EFI_CONFIGURATION_TABLE* Entries() { return entries_.data(); }
  [[nodiscard]] size_t Count() const { return entries_.size(); }
  // The table of the first entry with that GUID.
  [[nodiscard]] std::optional<void*> Find(const EFI_GUID& guid) const;

 private:
  std::vector<EFI_CONFIGURATION_TABLE> entries_;
};

}  // namespace zorvane::sim
