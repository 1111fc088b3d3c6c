// The package lists of the HII database by handle. Handles are opaque, non-null, handed out in
// increasing order and never reused, so iteration follows registration order.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Simulator/Hii/HiiPackageList.h"

namespace zorvane::sim {

class HiiPackageListStore {
 public:
  EFI_HII_HANDLE Add(HiiPackageList list);
  bool Remove(EFI_HII_HANDLE handle);
  [[nodiscard]] HiiPackageList* Find(EFI_HII_HANDLE handle);
  [[nodiscard]] const HiiPackageList* Find(EFI_HII_HANDLE handle) const;
  [[nodiscard]] EFI_HII_HANDLE FindByGuid(const EFI_GUID& guid) const;
  [[nodiscard]] std::vector<EFI_HII_HANDLE> Handles() const;
  [[nodiscard]] const std::map<uintptr_t, HiiPackageList>& Lists() const { return lists_; }

 private:
  // Distinct from small integers and from host pointers a test might confuse them with; spaced
  // so that no handle is a neighbour of another.
  static constexpr uintptr_t kFirstHandle = 0x4B110000;
  static constexpr uintptr_t kHandleSpacing = 0x10;

  uintptr_t next_handle_ = kFirstHandle;
  std::map<uintptr_t, HiiPackageList> lists_;
};

}  // namespace zorvane::sim
