// The protocols LocateProtocol can find: one interface per GUID, as a firmware with one
// instance of each protocol holds them.
#pragma once

#include <vector>

#include "Platform/Uefi/SystemTable.h"

namespace zorvane::sim {

class ProtocolRegistry {
 public:
  // Publishes (or replaces) the interface of a protocol.
  void Install(const EFI_GUID& guid, void* interface);
  void Remove(const EFI_GUID& guid);

  // LocateProtocol (UEFI 2.10, section 7.3): EFI_INVALID_PARAMETER for a null Protocol or
  // Interface; EFI_NOT_FOUND, with *Interface set to null, when nothing is published.
  EFI_STATUS Locate(const EFI_GUID* guid, void** interface) const;

 private:
  struct Entry {
    EFI_GUID guid;
    void* interface;
  };
  std::vector<Entry> entries_;
};

}  // namespace zorvane::sim
