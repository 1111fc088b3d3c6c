// Building a processor model from rows: the leaf ranges it announces and the rows it refuses.
#include "Simulator/Hardware/ProcessorModel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zorvane::sim {
namespace {

// Turns rows of MSRs and CPUID leaves into a finished model and checks what FinishProcessorModel
// derives or refuses. Rows may come in any order, but an index may appear once per table. The
// vendor row is built by VendorLeaf, which checks its text before the model sees it.
ProcessorModel Finished(std::vector<MsrDefinition> msrs,
                        std::vector<CpuidLeafDefinition> leaves) {
  return FinishProcessorModel({std::move(msrs), std::move(leaves)});
}

TEST(ProcessorModelTest, LeafZeroAndTheExtendedRangeNameTheHighestLeavesListed) {
  const ProcessorModel model =
      Finished({}, {{0xB, {}, nullptr}, VendorLeaf("GenuineIntel"), {1, {}, nullptr},
                    {0x80000001, {}, nullptr}, {cpuid::kExtendedRangeLeaf, {}, nullptr}});
  // The rows leave eax at 0; finishing the model fills in the highest leaf of each range, here 0xB
  // and 0x80000001, although 0xB is listed first.
  EXPECT_EQ(model.FindLeaf(0)->registers.eax, 0xBu);
  EXPECT_EQ(model.FindLeaf(cpuid::kExtendedRangeLeaf)->registers.eax, 0x80000001u);

  const ProcessorModel basic_only = Finished({}, {VendorLeaf("GenuineIntel")});
  EXPECT_EQ(basic_only.FindLeaf(0)->registers.eax, 0u);
  // An extended range that isn't listed is not made up.
  EXPECT_EQ(basic_only.FindLeaf(cpuid::kExtendedRangeLeaf), nullptr);
}

TEST(ProcessorModelTest, VendorTextSitsInEbxEdxEcx) {
  const CpuidRegisters vendor = VendorLeaf("GenuineIntel").registers;
  // The first character goes in the lowest byte: 'G' is 0x47, the last byte of 0x756E6547. Three
  // registers hold twelve characters, so the five of "Intel" are refused.
  EXPECT_EQ(vendor.ebx, 0x756E6547u);  // "Genu"
  EXPECT_EQ(vendor.edx, 0x49656E69u);  // "ineI"
  EXPECT_EQ(vendor.ecx, 0x6C65746Eu);  // "ntel"
  EXPECT_THROW((void)VendorLeaf("Intel"), std::invalid_argument);
}

TEST(ProcessorModelTest, ARegisterOrLeafListedTwiceIsRefusedByIndex) {
  try {
    (void)Finished({StoredMsr(0x8B, "A"), StoredMsr(0x8B, "B")}, {});
    FAIL() << "two rows for MSR 0x8B accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "processor model lists MSR 0x8B twice");
  }
  try {
    (void)Finished({}, {{1, {}, nullptr}, {1, {}, nullptr}});
    FAIL() << "two rows for leaf 1 accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "processor model lists CPUID leaf 0x1 twice");
  }
}

}  // namespace
}  // namespace zorvane::sim
