/*
 * Keeps the package lists in an ordered map keyed by the number behind each handle, converting
 * between the two at every lookup.
 */
#include "Simulator/Hii/HiiPackageListStore.h"

namespace zorvane::sim {

EFI_HII_HANDLE HiiPackageListStore::Add(HiiPackageList list) {
  // The counter only moves forward, also after a Remove: the first two handles are 0x4B110000 and
  // 0x4B110010.
  const uintptr_t value = next_handle_;
  next_handle_ += kHandleSpacing;
  lists_.emplace(value, std::move(list));
  return reinterpret_cast<EFI_HII_HANDLE>(value);
}

bool HiiPackageListStore::Remove(EFI_HII_HANDLE handle) {
  return lists_.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

// Map nodes stay in place, so the pointer holds until this list is removed, even if others are
// added.
HiiPackageList* HiiPackageListStore::Find(EFI_HII_HANDLE handle) {
  auto it = lists_.find(reinterpret_cast<uintptr_t>(handle));
  return it == lists_.end() ? nullptr : &it->second;
}

const HiiPackageList* HiiPackageListStore::Find(EFI_HII_HANDLE handle) const {
  auto it = lists_.find(reinterpret_cast<uintptr_t>(handle));
  return it == lists_.end() ? nullptr : &it->second;
}

// A linear scan; null means no match.
EFI_HII_HANDLE HiiPackageListStore::FindByGuid(const EFI_GUID& guid) const {
  for (const auto& [value, list] : lists_) {
    if (GuidsEqual(list.Guid(), guid)) {
      return reinterpret_cast<EFI_HII_HANDLE>(value);
    }
  }
  return nullptr;
}

std::vector<EFI_HII_HANDLE> HiiPackageListStore::Handles() const {
  std::vector<EFI_HII_HANDLE> handles;
  for (const auto& entry : lists_) {
    handles.push_back(reinterpret_cast<EFI_HII_HANDLE>(entry.first));
  }
  return handles;
}

}  // namespace zorvane::sim
