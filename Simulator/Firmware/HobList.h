// PI HOB lists (PI 1.8, volume 3, chapter 5) as the firmware hands them to DXE drivers: the
// handoff (PHIT) HOB first, then the platform's GUID HOBs, then the end HOB. The builder also
// writes malformed lists (a length below the header size, no end HOB) on purpose, so that tests
// can show a reader stops safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Platform/Uefi/Hob.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

constexpr UINT32 kEfiHobHandoffTableVersion = 0x0009;
constexpr UINT32 kBootWithFullConfiguration = 0x00;

// The platform's GUID records.
constexpr EFI_GUID kIioUdsHobGuid = {
    0x7FF396A1, 0xEE7D, 0x431E, {0xBA, 0x53, 0x8F, 0xCA, 0x12, 0x7C, 0x44, 0xC0}};
constexpr EFI_GUID kPlatformInfoHobGuid = {
    0x1E2ACC41, 0xE26A, 0x483D, {0xAF, 0xC7, 0xA0, 0x56, 0xC3, 0x4E, 0x08, 0x7B}};
constexpr size_t kPlatformInfoDataSize = 0x72;
constexpr size_t kPlatformInfoBusOffset = 0x71;  // PCI bus of the uncore device with the LLC register
constexpr size_t kIioUdsDataSize = 0x40;          // its content is not read by the driver

// A built HOB list. Its storage is 8-byte aligned and never moves, so a pointer to it stays
// valid for as long as the list lives (moving the list keeps the storage).
class HobList {
 public:
  HobList() = default;
  explicit HobList(std::vector<uint64_t> storage) : storage_(std::move(storage)) {}

  [[nodiscard]] void* Data() { return storage_.data(); }
  [[nodiscard]] const void* Data() const { return storage_.data(); }
  [[nodiscard]] size_t Size() const { return storage_.size() * sizeof(uint64_t); }

 private:
  std::vector<uint64_t> storage_;
};

class HobListBuilder {
 public:
  // The handoff HOB; its EfiEndOfHobList points at the end HOB when the list has one.
  HobListBuilder& Handoff();
  // A GUID extension HOB; the data is padded with zeros to a multiple of 8 bytes.
  HobListBuilder& Guid(const EFI_GUID& name, std::span<const uint8_t> data);
  // Any HOB: the header with the given type and declared length, then `body` as it is
  // (padded to 8 bytes in storage only). The declared length need not match the body.
  HobListBuilder& Raw(uint16_t type, uint16_t declared_length, std::span<const uint8_t> body);
  HobListBuilder& End();

  [[nodiscard]] HobList Build() const;

 private:
  std::vector<uint8_t> bytes_;
  std::optional<size_t> handoff_offset_;
  std::optional<size_t> end_offset_;
};

// PlatformInfo data with the bus byte set, the rest zero.
[[nodiscard]] std::vector<uint8_t> PlatformInfoData(uint8_t bus);

// The list a machine's firmware gives: handoff HOB, the records the description says are
// present (IioUds, then PlatformInfo), end HOB.
[[nodiscard]] HobList BuildPlatformHobList(const PlatformRecordsDescription& records);

}  // namespace zorvane::sim
