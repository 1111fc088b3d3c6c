/*
 * Builds a HOB list in one growing byte vector: the builder calls append their HOBs in call order
 * and return the builder for chaining. Build copies the bytes into 8-byte aligned storage and only
 * there fills in the handoff HOB's addresses, using the offsets that Handoff and End recorded.
 * BuildPlatformHobList runs this sequence for a described machine.
 */
#include "Simulator/Firmware/HobList.h"

#include <cstring>

namespace zorvane::sim {

namespace {

constexpr size_t kHobAlignment = EFI_HOB_LENGTH_ALIGNMENT;

// Works only for a power of two. With an alignment of 8, 138 gives 145 & ~7 = 144, while 144 stays
// 144.
size_t AlignUp(size_t value) { return (value + kHobAlignment - 1) & ~(kHobAlignment - 1); }

void AppendBytes(std::vector<uint8_t>& bytes, const void* data, size_t size) {
  const auto* first = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), first, first + size);
}

void PadToAlignment(std::vector<uint8_t>& bytes) { bytes.resize(AlignUp(bytes.size()), 0); }

}  // namespace

HobListBuilder& HobListBuilder::Handoff() {
  handoff_offset_ = bytes_.size();
  EFI_HOB_HANDOFF_INFO_TABLE handoff{};
  handoff.Header = {EFI_HOB_TYPE_HANDOFF, static_cast<UINT16>(sizeof handoff), 0};
  handoff.Version = kEfiHobHandoffTableVersion;
  handoff.BootMode = kBootWithFullConfiguration;
  AppendBytes(bytes_, &handoff, sizeof handoff);
  return *this;
}

HobListBuilder& HobListBuilder::Guid(const EFI_GUID& name, std::span<const uint8_t> data) {
  // The declared length includes the padding, because a reader steps to the next HOB by adding it.
  // For PlatformInfo, 24 header bytes plus 0x72 data bytes are 138, declared as 144. The result
  // must fit in a UINT16.
  const size_t length = AlignUp(sizeof(EFI_HOB_GUID_TYPE) + data.size());
  EFI_HOB_GUID_TYPE header{};
  header.Header = {EFI_HOB_TYPE_GUID_EXTENSION, static_cast<UINT16>(length), 0};
  header.Name = name;
  AppendBytes(bytes_, &header, sizeof header);
  AppendBytes(bytes_, data.data(), data.size());
  PadToAlignment(bytes_);
  return *this;
}

HobListBuilder& HobListBuilder::Raw(uint16_t type, uint16_t declared_length,
                                    std::span<const uint8_t> body) {
  const EFI_HOB_GENERIC_HEADER header{type, declared_length, 0};
  AppendBytes(bytes_, &header, sizeof header);
  AppendBytes(bytes_, body.data(), body.size());
  PadToAlignment(bytes_);
  return *this;
}

HobListBuilder& HobListBuilder::End() {
  end_offset_ = bytes_.size();
  const EFI_HOB_GENERIC_HEADER end{EFI_HOB_TYPE_END_OF_HOB_LIST,
                                   static_cast<UINT16>(sizeof(EFI_HOB_GENERIC_HEADER)), 0};
  AppendBytes(bytes_, &end, sizeof end);
  return *this;
}

HobList HobListBuilder::Build() const {
  std::vector<uint64_t> storage(AlignUp(bytes_.size()) / sizeof(uint64_t));
  std::memcpy(storage.data(), bytes_.data(), bytes_.size());
  // Addresses can be written only now: bytes_ may reallocate while it grows, whereas storage
  // already has its final size.
  if (handoff_offset_) {
    // The memory fields describe the list's own storage: the list is all the "memory" there is.
    auto* base = reinterpret_cast<uint8_t*>(storage.data());
    const auto bottom = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(base);
    const EFI_PHYSICAL_ADDRESS top = bottom + storage.size() * sizeof(uint64_t);
    EFI_HOB_HANDOFF_INFO_TABLE handoff;
    std::memcpy(&handoff, base + *handoff_offset_, sizeof handoff);
    handoff.EfiMemoryBottom = bottom;
    handoff.EfiMemoryTop = top;
    handoff.EfiFreeMemoryBottom = top;
    handoff.EfiFreeMemoryTop = top;
    // Without End() there is no end HOB to point at, so the field is 0.
    handoff.EfiEndOfHobList = end_offset_ ? bottom + *end_offset_ : 0;
    std::memcpy(base + *handoff_offset_, &handoff, sizeof handoff);
  }
  // Moving a vector keeps its heap buffer, so the addresses just written stay correct.
  return HobList(std::move(storage));
}

std::vector<uint8_t> PlatformInfoData(uint8_t bus) {
  std::vector<uint8_t> data(kPlatformInfoDataSize, 0);
  data[kPlatformInfoBusOffset] = bus;
  return data;
}

HobList BuildPlatformHobList(const PlatformRecordsDescription& records) {
  HobListBuilder builder;
  builder.Handoff();
  if (records.iio_uds_present) {
    builder.Guid(kIioUdsHobGuid, std::vector<uint8_t>(kIioUdsDataSize, 0));
  }
  if (records.platform_info_present) {
    builder.Guid(kPlatformInfoHobGuid, PlatformInfoData(records.platform_info_bus));
  }
  builder.End();
  return builder.Build();
}

}  // namespace zorvane::sim
