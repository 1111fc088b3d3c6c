/*
 * Builds HOB lists, the chained records firmware hands on, and checks their layout byte by byte. A
 * small walker follows the chain from the start of the storage by adding each record's length, and
 * the tests compare the types, lengths and offsets it collects with what was asked for.
 * Well-formed lists come from BuildPlatformHobList; the builder is used directly for a list with a
 * false length and no end record. The walker is bounded by the size of the storage, so such lists
 * can be examined too.
 */
#include "Simulator/Firmware/HobList.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zorvane::sim {
namespace {

// The offset counts bytes from the start of the list's storage, so it stays meaningful without a
// pointer into the list.
struct WalkedHob {
  uint16_t type;
  uint16_t length;
  size_t offset;
};

// Walks a list within its storage; stops at the end HOB, a length below the header size, or the
// end of the storage.
std::vector<WalkedHob> Walk(const HobList& list) {
  std::vector<WalkedHob> hobs;
  const auto* base = static_cast<const uint8_t*>(list.Data());
  size_t offset = 0;
  // A whole header must fit before it is copied. This also ends the walk when the list has no end
  // HOB and the offset reaches the end of the storage.
  while (offset + sizeof(EFI_HOB_GENERIC_HEADER) <= list.Size()) {
    EFI_HOB_GENERIC_HEADER header;
    std::memcpy(&header, base + offset, sizeof header);
    hobs.push_back({header.HobType, header.HobLength, offset});
    // The record is stored before this test, so the one that ends the walk is in the result. A
    // length of 0 would keep the offset where it is and loop without end.
    if (header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST ||
        header.HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) {
      break;
    }
    offset += header.HobLength;
  }
  return hobs;
}

// The caller must pass a GUID extension HOB: the type is not checked, and for a shorter record the
// copy would take in bytes of the next one.
EFI_GUID NameOf(const HobList& list, const WalkedHob& hob) {
  EFI_HOB_GUID_TYPE header;
  std::memcpy(&header, static_cast<const uint8_t*>(list.Data()) + hob.offset, sizeof header);
  return header.Name;
}

TEST(HobListTest, PlatformListHasHandoffRecordsAndEnd) {
  const HobList list = BuildPlatformHobList({.platform_info_bus = 0x7E});
  const std::vector<WalkedHob> hobs = Walk(list);
  ASSERT_EQ(hobs.size(), 4u);
  EXPECT_EQ(hobs[0].type, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(hobs[0].length, sizeof(EFI_HOB_HANDOFF_INFO_TABLE));
  EXPECT_EQ(hobs[1].type, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_TRUE(GuidsEqual(NameOf(list, hobs[1]), kIioUdsHobGuid));
  EXPECT_EQ(hobs[2].type, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_TRUE(GuidsEqual(NameOf(list, hobs[2]), kPlatformInfoHobGuid));
  // A lower bound, because padding to a multiple of 8 may make the record longer than its header
  // and data.
  EXPECT_GE(hobs[2].length, sizeof(EFI_HOB_GUID_TYPE) + kPlatformInfoDataSize);
  EXPECT_EQ(hobs[3].type, EFI_HOB_TYPE_END_OF_HOB_LIST);
  EXPECT_EQ(hobs[3].offset + sizeof(EFI_HOB_GENERIC_HEADER), list.Size());
  for (const WalkedHob& hob : hobs) {
    EXPECT_EQ(hob.length % 8, 0u) << "HOB at " << hob.offset;
  }
  // An aligned start together with lengths that are multiples of 8 puts every HOB in the list on
  // an 8-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(list.Data()) % 8, 0u);

  const auto* base = static_cast<const uint8_t*>(list.Data());
  EXPECT_EQ(base[hobs[2].offset + sizeof(EFI_HOB_GUID_TYPE) + kPlatformInfoBusOffset], 0x7E);

  EFI_HOB_HANDOFF_INFO_TABLE handoff;
  std::memcpy(&handoff, base, sizeof handoff);
  EXPECT_EQ(handoff.Version, kEfiHobHandoffTableVersion);
  // The handoff record holds the address of the end HOB itself, not of the byte after it. As this
  // is an absolute address, it must match where the finished list's storage lies.
  EXPECT_EQ(handoff.EfiEndOfHobList, reinterpret_cast<uintptr_t>(base + hobs[3].offset));
}

TEST(HobListTest, AbsentRecordsAreLeftOut) {
  struct Case {
    const char* name;
    bool iio_uds;
    bool platform_info;
    std::vector<uint16_t> types;
  };
  const Case cases[] = {
      {"both absent", false, false, {EFI_HOB_TYPE_HANDOFF, EFI_HOB_TYPE_END_OF_HOB_LIST}},
      {"only PlatformInfo", false, true,
       {EFI_HOB_TYPE_HANDOFF, EFI_HOB_TYPE_GUID_EXTENSION, EFI_HOB_TYPE_END_OF_HOB_LIST}},
      {"only IioUds", true, false,
       {EFI_HOB_TYPE_HANDOFF, EFI_HOB_TYPE_GUID_EXTENSION, EFI_HOB_TYPE_END_OF_HOB_LIST}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const HobList list = BuildPlatformHobList(
        {.iio_uds_present = test.iio_uds, .platform_info_present = test.platform_info});
    std::vector<uint16_t> types;
    for (const WalkedHob& hob : Walk(list)) {
      types.push_back(hob.type);
    }
    EXPECT_EQ(types, test.types);
    // Three types mean exactly one GUID record, at index 1. Its type is the same for both kinds,
    // so the name has to be compared to tell which was kept.
    if (test.types.size() == 3) {
      EXPECT_TRUE(GuidsEqual(NameOf(list, Walk(list)[1]),
                             test.iio_uds ? kIioUdsHobGuid : kPlatformInfoHobGuid));
    }
  }
}

TEST(HobListTest, BuildsMalformedListsAsAsked) {
  const uint8_t body[] = {1, 2, 3, 4};
  // Raw takes a length of 4, less than the header alone occupies, and stores it as given. The
  // PlatformInfo record after it is in the storage but cannot be reached by walking, which is why
  // the walk finds two records and the size check accounts for three.
  const HobList list = HobListBuilder()
                           .Handoff()
                           .Raw(EFI_HOB_TYPE_GUID_EXTENSION, 4, body)
                           .Guid(kPlatformInfoHobGuid, PlatformInfoData(1))
                           .Build();
  const std::vector<WalkedHob> hobs = Walk(list);
  ASSERT_EQ(hobs.size(), 2u);
  EXPECT_EQ(hobs[1].length, 4u);  // the walk stops here: shorter than a header

  EFI_HOB_HANDOFF_INFO_TABLE handoff;
  std::memcpy(&handoff, list.Data(), sizeof handoff);
  EXPECT_EQ(handoff.EfiEndOfHobList, 0u);  // no end HOB was written
  // Header, 4 body bytes padded to 8, then the full PlatformInfo HOB, and nothing after it.
  EXPECT_EQ(list.Size(),
            sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + 16 + sizeof(EFI_HOB_GUID_TYPE) + 0x78);
}

}  // namespace
}  // namespace zorvane::sim
