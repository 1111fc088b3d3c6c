// Finding the HOB list at start-up and searching it for GUID extension HOBs, on well-formed and
// malformed lists built by the simulated firmware.
#include "Platform/HobList.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Firmware.h"
#include "Simulator/Firmware/HobList.h"
#include "Tests/Platform/SimulatedPlatform.h"

namespace zorvane::test {
namespace {

constexpr EFI_GUID kWantedGuid = {
    0x5A0C2E11, 0x0B8D, 0x4C3F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr EFI_GUID kOtherGuid = {
    0x5A0C2E11, 0x0B8D, 0x4C3F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF9}};
const std::vector<uint8_t> kWantedData = {0xDE, 0xAD, 0xBE, 0xEF};
const std::vector<uint8_t> kOtherData = {0x01, 0x02};

class HobListTest : public ::testing::Test {
 protected:
  // Installs the list as the firmware's and finds it the way start-up does.
  void UseHobList(sim::HobList list) {
    platform_.Firmware().ReplaceHobList(std::move(list));
    ASSERT_EQ(InitializeHobList(), EFI_SUCCESS);
    ASSERT_EQ(mHobList, platform_.Firmware().Hobs().Data());
  }

  SimulatedPlatform platform_;
};

TEST_F(HobListTest, StartUpFindsTheListWithoutAReport) {
  EXPECT_EQ(InitializeHobList(), EFI_SUCCESS);
  EXPECT_EQ(mHobList, platform_.Firmware().Hobs().Data());
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

TEST_F(HobListTest, StartUpWithoutAListReportsBothAssertions) {
  platform_.Firmware().InstallConfigurationTable(&EFI_HOB_LIST_GUID, nullptr);  // deletes it

  EXPECT_EQ(InitializeHobList(), EFI_SUCCESS);

  const std::string& output = SimulatedPlatform::DebugOutput();
  const size_t status = output.find("): !EFI_ERROR (Status)\n");
  const size_t null_list = output.find("): mHobList != ((void *) 0)\n");
  EXPECT_NE(status, std::string::npos) << output;
  EXPECT_NE(null_list, std::string::npos) << output;
  EXPECT_LT(status, null_list);
  EXPECT_EQ(mHobList, nullptr);
  EXPECT_EQ(FindHobByGuid(kWantedGuid), nullptr);
}

TEST_F(HobListTest, FindsTheFirstMatchingGuidHobAndItsData) {
  sim::HobListBuilder builder;
  builder.Handoff()
      .Guid(kOtherGuid, kOtherData)
      .Raw(0x0003, 16, std::vector<uint8_t>(8, 0))  // a HOB of another type
      .Guid(kWantedGuid, kWantedData)
      .Guid(kWantedGuid, kOtherData)
      .End();
  UseHobList(builder.Build());

  const EFI_HOB_GUID_TYPE* hob = FindHobByGuid(kWantedGuid);

  ASSERT_NE(hob, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(GetGuidHobData(hob), GetGuidHobData(hob) + kWantedData.size()),
            kWantedData);
  EXPECT_NE(FindHobByGuid(kOtherGuid), nullptr);
}

TEST_F(HobListTest, FindsThePlatformRecordsOfTheMachine) {
  sim::MachineDescription description = PlatformTestMachine();
  description.platform_records.platform_info_bus = 0x7E;
  SimulatedPlatform platform(description);
  ASSERT_EQ(InitializeHobList(), EFI_SUCCESS);

  const EFI_HOB_GUID_TYPE* platform_info = FindHobByGuid(sim::kPlatformInfoHobGuid);
  ASSERT_NE(platform_info, nullptr);
  EXPECT_EQ(GetGuidHobData(platform_info)[sim::kPlatformInfoBusOffset], 0x7E);
  EXPECT_NE(FindHobByGuid(sim::kIioUdsHobGuid), nullptr);
}

TEST_F(HobListTest, AbsentGuidGivesNone) {
  sim::HobListBuilder builder;
  builder.Handoff().Guid(kOtherGuid, kOtherData).End();
  UseHobList(builder.Build());
  EXPECT_EQ(FindHobByGuid(kWantedGuid), nullptr);
}

TEST_F(HobListTest, NameBytesOutsideAGuidHobDoNotMatch) {
  // A non-GUID HOB whose bytes 8..23 happen to hold the wanted name.
  const auto* name = reinterpret_cast<const uint8_t*>(&kWantedGuid);
  sim::HobListBuilder builder;
  builder.Handoff().Raw(0x0003, 24, std::vector<uint8_t>(name, name + 16)).End();
  UseHobList(builder.Build());
  EXPECT_EQ(FindHobByGuid(kWantedGuid), nullptr);
}

// Patches the end the handoff HOB records, as an offset into the list.
void RecordEnd(void* list, size_t end_offset) {
  const auto end = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(static_cast<uint8_t*>(list) + end_offset);
  std::memcpy(static_cast<uint8_t*>(list) + offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList),
              &end, sizeof end);
}

constexpr size_t kHandoffSize = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
constexpr size_t kGuidHobSize = sizeof(EFI_HOB_GUID_TYPE) + 8;  // with kWantedData, padded

struct MalformedCase {
  const char* name;
  uint16_t type;
  uint16_t declared_length;
  std::vector<uint8_t> body;
};

// Every HOB length that cannot lead to the next header stops the search: below the 8-byte
// header (0 would never leave the HOB), off the 8-byte grid (the next header would be read
// misaligned, in the middle of what follows), or past the end the handoff HOB records. A wanted
// HOB behind the bad one is not reached. The first two bytes of kWantedGuid's HOB lie where a
// length of 10 would put the next header.
TEST_F(HobListTest, LengthsThatDoNotTileTheListEndTheSearch) {
  const auto* name = reinterpret_cast<const uint8_t*>(&kWantedGuid);
  const MalformedCase cases[] = {
      {"length 0", EFI_HOB_TYPE_GUID_EXTENSION, 0, std::vector<uint8_t>(16, 0)},
      {"length 4", EFI_HOB_TYPE_GUID_EXTENSION, 4, std::vector<uint8_t>(16, 0)},
      {"length 7", EFI_HOB_TYPE_GUID_EXTENSION, 7, std::vector<uint8_t>(16, 0)},
      // hob-misaligned-minimal.bin: 03 00 0A 00 00 00 00 00 00 00
      {"length 10", 0x0003, 10, std::vector<uint8_t>(2, 0)},
      {"length 12", EFI_HOB_TYPE_GUID_EXTENSION, 12, std::vector<uint8_t>(4, 0)},
      {"length past the end", 0x0003, 0x1000, {}},
      {"wanted HOB running past the end", EFI_HOB_TYPE_GUID_EXTENSION, 0x1000,
       std::vector<uint8_t>(name, name + 16)},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::HobListBuilder builder;
    builder.Handoff().Raw(c.type, c.declared_length, c.body).Guid(kWantedGuid, kWantedData).End();
    UseHobList(builder.Build());
    EXPECT_EQ(FindHobByGuid(kWantedGuid), nullptr);
  }
}

// hob-walk-past-end-minimal.bin: a 16-byte HOB of 8 bytes, then the end HOB. Walked by its
// length, the search would jump over the end HOB and read behind the list.
TEST_F(HobListTest, ALengthJumpingOverTheEndHobEndsTheSearch) {
  sim::HobListBuilder builder;
  builder.Handoff().Raw(0x0003, 16, {}).End();
  UseHobList(builder.Build());
  EXPECT_EQ(FindHobByGuid(kWantedGuid), nullptr);
}

// The handoff HOB bounds the walk: without it, or with an end that it does not record (a list
// without an end HOB) or records inside itself, nothing is searched; HOBs behind the end it
// records are not read.
TEST_F(HobListTest, TheEndTheHandoffHobRecordsBoundsTheSearch) {
  sim::HobListBuilder builder;
  builder.Guid(kWantedGuid, kWantedData).End();
  UseHobList(builder.Build());
  EXPECT_EQ(FindHobByGuid(kWantedGuid), nullptr) << "no handoff HOB";

  sim::HobListBuilder without_end;
  without_end.Handoff().Guid(kWantedGuid, kWantedData);
  UseHobList(without_end.Build());
  EXPECT_EQ(FindHobByGuid(kWantedGuid), nullptr) << "no end recorded";

  sim::HobListBuilder full;
  full.Handoff().Guid(kOtherGuid, kOtherData).Guid(kWantedGuid, kWantedData).End();
  UseHobList(full.Build());
  ASSERT_NE(FindHobByGuid(kWantedGuid), nullptr);
  RecordEnd(mHobList, kHandoffSize + kGuidHobSize);  // in front of the wanted HOB
  EXPECT_EQ(FindHobByGuid(kWantedGuid), nullptr) << "behind the recorded end";
  EXPECT_NE(FindHobByGuid(kOtherGuid), nullptr);
  RecordEnd(mHobList, kHandoffSize - 8);
  EXPECT_EQ(FindHobByGuid(kOtherGuid), nullptr) << "end inside the handoff HOB";
}

// A list that the firmware placed off the 8-byte grid is still read, field by field.
TEST_F(HobListTest, AListAtAnyAlignmentIsSearched) {
  sim::HobListBuilder builder;
  builder.Handoff().Guid(kOtherGuid, kOtherData).Guid(kWantedGuid, kWantedData).End();
  const sim::HobList list = builder.Build();
  for (size_t misalignment = 1; misalignment < 8; ++misalignment) {
    SCOPED_TRACE(misalignment);
    std::vector<uint8_t> bytes(list.Size() + misalignment);
    std::memcpy(bytes.data() + misalignment, list.Data(), list.Size());
    mHobList = bytes.data() + misalignment;
    RecordEnd(mHobList, kHandoffSize + 2 * kGuidHobSize);

    const EFI_HOB_GUID_TYPE* hob = FindHobByGuid(kWantedGuid);
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(hob),
              bytes.data() + misalignment + kHandoffSize + kGuidHobSize);
    EXPECT_EQ(GetGuidHobDataSize(hob), 8u);
    EXPECT_EQ(GetGuidHobData(hob)[0], kWantedData[0]);
  }
  mHobList = nullptr;
}

// A GUID whose last eight bytes read as a HOB header: type 4, length 24.
constexpr EFI_GUID kHeaderShapedGuid = {
    0x6B1D3F22, 0x1C9E, 0x4D40, {0x04, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00}};

TEST_F(HobListTest, GuidHobTooShortForItsNameIsSkipped) {
  // Declared 16 bytes: the header and the first half of the name. Read as a whole HOB, its name
  // would run on into the next header, which completes the wanted GUID; it must not match.
  const auto* name = reinterpret_cast<const uint8_t*>(&kHeaderShapedGuid);
  const auto* other = reinterpret_cast<const uint8_t*>(&kOtherGuid);
  sim::HobListBuilder builder;
  builder.Handoff()
      .Raw(EFI_HOB_TYPE_GUID_EXTENSION, 16, std::vector<uint8_t>(name, name + 8))
      .Raw(EFI_HOB_TYPE_GUID_EXTENSION, 24, std::vector<uint8_t>(other, other + 16))
      .Guid(kHeaderShapedGuid, kWantedData)
      .End();
  UseHobList(builder.Build());

  const EFI_HOB_GUID_TYPE* hob = FindHobByGuid(kHeaderShapedGuid);
  ASSERT_NE(hob, nullptr);
  EXPECT_EQ(hob->Header.HobLength, sizeof(EFI_HOB_GUID_TYPE) + 8);
  EXPECT_EQ(GetGuidHobData(hob)[0], kWantedData[0]);
}

TEST_F(HobListTest, NoListGivesNone) {
  mHobList = nullptr;
  EXPECT_EQ(FindHobByGuid(kWantedGuid), nullptr);
}

}  // namespace
}  // namespace zorvane::test
