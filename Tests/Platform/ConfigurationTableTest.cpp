// LookupConfigurationTable over the simulated firmware's configuration table.
#include "Platform/ConfigurationTable.h"

#include <gtest/gtest.h>

#include "Platform/Firmware.h"
#include "Platform/Uefi/Hob.h"
#include "Tests/Platform/SimulatedPlatform.h"

namespace zorvane::test {
namespace {

constexpr EFI_GUID kVendorGuid = {
    0x3C1D6E7A, 0x51B2, 0x4F0E, {0x9A, 0x11, 0x20, 0x33, 0x44, 0x55, 0x66, 0x77}};
// Differs from kVendorGuid in its last byte only.
constexpr EFI_GUID kNeighbourGuid = {
    0x3C1D6E7A, 0x51B2, 0x4F0E, {0x9A, 0x11, 0x20, 0x33, 0x44, 0x55, 0x66, 0x78}};

// Just the addresses of first_ and second_ matter: they tell which entry a lookup returned, and
// the values are not read.
class ConfigurationTableTest : public ::testing::Test {
 protected:
  SimulatedPlatform platform_;
  int first_ = 1;
  int second_ = 2;
};

TEST_F(ConfigurationTableTest, FirstEntryWithTheGuidWins) {
  // Both wrong answers lead to second_: a comparison that skipped the last GUID byte would stop at
  // the neighbour placed first, and a search that kept the last match would return the duplicate.
  platform_.Firmware().InstallConfigurationTable(&kNeighbourGuid, &second_);
  platform_.Firmware().InstallConfigurationTable(&kVendorGuid, &first_);
  platform_.Firmware().AppendDuplicateConfigurationEntry(kVendorGuid, &second_);

  void* table = nullptr;
  EXPECT_EQ(LookupConfigurationTable(kVendorGuid, &table), EFI_SUCCESS);
  EXPECT_EQ(table, &first_);
}

TEST_F(ConfigurationTableTest, FindsTheFirmwaresHobList) {
  void* table = nullptr;
  EXPECT_EQ(LookupConfigurationTable(EFI_HOB_LIST_GUID, &table), EFI_SUCCESS);
  EXPECT_EQ(table, platform_.Firmware().Hobs().Data());
}

TEST_F(ConfigurationTableTest, AbsentGuidGivesNullAndNotFound) {
  platform_.Firmware().InstallConfigurationTable(&kNeighbourGuid, &second_);
  // Starting from a non-null pointer shows that a failed lookup writes null instead of leaving the
  // caller's value in place.
  void* table = &first_;
  EXPECT_EQ(LookupConfigurationTable(kVendorGuid, &table), EFI_NOT_FOUND);
  EXPECT_EQ(table, nullptr);
}

TEST_F(ConfigurationTableTest, NoSystemTableGivesNotFound) {
  // FindsTheFirmwaresHobList finds this same GUID, so the missing system table is what makes the
  // lookup fail here.
  gST = nullptr;
  void* table = &first_;
  EXPECT_EQ(LookupConfigurationTable(EFI_HOB_LIST_GUID, &table), EFI_NOT_FOUND);
  EXPECT_EQ(table, nullptr);
}

}  // namespace
}  // namespace zorvane::test
