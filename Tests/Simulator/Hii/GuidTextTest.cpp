#include "Simulator/Hii/GuidText.h"

#include <gtest/gtest.h>

namespace zorvane::sim {
namespace {

// Leading zeros kept in every field, and the last eight bytes in their stored order.
TEST(GuidTextTest, RegistryFormatWithBraces) {
  constexpr EFI_GUID kGuid = {
      0x0000C172, 0x01B2, 0x0693, {0x03, 0x27, 0x6D, 0x32, 0xFC, 0x41, 0x60, 0x0A}};
  EXPECT_EQ(GuidText(kGuid), "{0000C172-01B2-0693-0327-6D32FC41600A}");
  EXPECT_EQ(GuidText(EFI_GUID{}), "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
}  // namespace zorvane::sim
