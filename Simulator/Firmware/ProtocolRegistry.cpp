/*
 * Keeps published interfaces in a flat list searched by GUID, where removal before each append
 * leaves at most one entry per GUID.
 */
#include "Simulator/Firmware/ProtocolRegistry.h"

#include <algorithm>

namespace zorvane::sim {

void ProtocolRegistry::Install(const EFI_GUID& guid, void* interface) {
  // Without this the older entry would stay in front and Locate would keep returning it.
  Remove(guid);
  entries_.push_back(Entry{guid, interface});
}

void ProtocolRegistry::Remove(const EFI_GUID& guid) {
  std::erase_if(entries_, [&](const Entry& entry) { return GuidsEqual(entry.guid, guid); });
}

EFI_STATUS ProtocolRegistry::Locate(const EFI_GUID* guid, void** interface) const {
  if (guid == nullptr || interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (const Entry& entry : entries_) {
    if (GuidsEqual(entry.guid, *guid)) {
      *interface = entry.interface;
      return EFI_SUCCESS;
    }
  }
  *interface = nullptr;
  return EFI_NOT_FOUND;
}

}  // namespace zorvane::sim
