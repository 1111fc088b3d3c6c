// The memory-mapped configuration window: placement, addressing, alignment.
#include "Simulator/Hardware/EcamWindow.h"

#include <gtest/gtest.h>

#include <ostream>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

// Places the window at the given base and the LLC word on bus 0x7F, so the tests can tell a wrong
// bus number from a wrong base.
MachineDescription WindowMachine(uint64_t base) {
  MachineDescription description = test::OneProcessorMachine("ecam");
  description.pcie_base = base;
  description.platform_records.platform_info_bus = 0x7F;
  description.llc_register = 0x0A00;
  return description;
}

TEST(EcamWindowTest, DecodesAtTheDescribedBase) {
  SimulatedHardware hw(WindowMachine(0xC0000000));
  // The offset selects bus 0, device 31, function 0, register 0, where the vendor ID 0x8086 is
  // read.
  EXPECT_EQ(hw.Memory().Read(0xC0000000 + (31u << 15), AccessWidth::k16), 0x8086u);
  EXPECT_EQ(hw.Memory().Read(0x80000000 + (31u << 15), AccessWidth::k16), 0xFFFFu)
      << "nothing at the default base";
  // The read outside the window is the one that faults. The all-ones value alone would not show
  // this, since a missing function inside the window returns it too, without a fault.
  EXPECT_EQ(hw.Faults().Faults().size(), 1u);
}

TEST(EcamWindowTest, BusDeviceFunctionAndRegisterSelectTheLlcWord) {
  SimulatedHardware hw(WindowMachine(0x80000000));
  // (B << 20) | (30 << 15) | (3 << 12) | 0x84 with B = 0x7F.
  EXPECT_EQ(hw.Memory().Read(0x80000000 + 0x7FF3084, AccessWidth::k16), 0x0A00u);
  // 0x7EF3084 differs from the address above in the bus alone, 0x7E in place of 0x7F.
  EXPECT_EQ(hw.Memory().Read(0x80000000 + 0x7EF3084, AccessWidth::k16), 0xFFFFu)
      << "another bus holds no such function";
  EXPECT_TRUE(hw.Faults().Empty()) << hw.Faults().Describe();
}

TEST(EcamWindowTest, ReachesTheExtendedConfigurationSpace) {
  SimulatedHardware hw(WindowMachine(0x80000000));
  // 0xFFC is the last aligned dword of the function's 4 KiB, far beyond the 256 bytes that the
  // legacy ports reach. Poke sets it in the device directly, so the window is used for the read
  // alone.
  hw.Lpc().Poke(0xFFC, AccessWidth::k32, 0x12345678);
  EXPECT_EQ(test::EcamRead(hw, lpc::kLocation, 0xFFC, AccessWidth::k32), 0x12345678u);
}

struct MisalignedCase {
  const char* name;
  uint16_t reg;
  AccessWidth width;
};

class EcamMisalignedTest : public ::testing::TestWithParam<MisalignedCase> {};
void PrintTo(const MisalignedCase& c, std::ostream* out) { *out << c.name; }

TEST_P(EcamMisalignedTest, IsAFaultAndReadsAllOnes) {
  SimulatedHardware hw(WindowMachine(0x80000000));
  EXPECT_EQ(test::EcamRead(hw, lpc::kLocation, GetParam().reg, GetParam().width),
            AllOnes(GetParam().width));
  // A rejected access must leave one fault and not one per byte, and the index below needs that
  // entry to exist.
  ASSERT_EQ(hw.Faults().Faults().size(), 1u);
  EXPECT_EQ(hw.Faults().Faults()[0].kind, FaultKind::kMisalignedAccess);
}

// An access is misaligned when its register is not a multiple of its width. The dword at 0xFFE
// would also run two bytes into the next function's 4 KiB.
INSTANTIATE_TEST_SUITE_P(Accesses, EcamMisalignedTest,
                         ::testing::Values(MisalignedCase{"WordAtOdd", 0x41, AccessWidth::k16},
                                           MisalignedCase{"DwordAtWord", 0x42, AccessWidth::k32},
                                           MisalignedCase{"DwordAcrossFunctions", 0xFFE,
                                                          AccessWidth::k32}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorvane::sim
