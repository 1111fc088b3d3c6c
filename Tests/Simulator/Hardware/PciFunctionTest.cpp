// A configuration space keeps read-only bits, reports accesses to hooks, and never reaches past
// its 4 KiB.
#include "Simulator/Hardware/PciFunction.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane::sim {
namespace {

// Gives the tests a small config space with one partly writable word at 0x40 and a record of what
// AfterConfigWrite receives. WriteConfig and ReadConfig act as software does: they obey the mask
// and reach the hooks. Peek and Poke go around both, so tests use them to set up or inspect state.
class MaskedFunction final : public PciFunction {
 public:
  MaskedFunction() {
    SetRegister(0x40, AccessWidth::k16, 0x1234);
    SetWritable(0x40, AccessWidth::k16, 0x0FF0);
  }
  std::vector<uint32_t> old_values;

 protected:
  void AfterConfigWrite(uint16_t, AccessWidth, uint32_t old_value) override {
    old_values.push_back(old_value);
  }
};

TEST(PciFunctionTest, WritesChangeOnlyWritableBits) {
  MaskedFunction function;
  function.WriteConfig(0x40, AccessWidth::k16, 0xFFFF);
  // The read-only bits keep 0x1004 from 0x1234, and the mask lets 0x0FF0 of the written ones in:
  // 0x1FF4.
  EXPECT_EQ(function.ReadConfig(0x40, AccessWidth::k16), 0x1FF4u);
  function.WriteConfig(0x41, AccessWidth::k8, 0x00);
  EXPECT_EQ(function.ReadConfig(0x40, AccessWidth::k16), 0x10F4u);
  // The old value has the width of the access, so the byte write at 0x41 reports 0x1F, not 0x1FF4.
  EXPECT_EQ(function.old_values, (std::vector<uint32_t>{0x1234, 0x1F}));
  function.Poke(0x40, AccessWidth::k16, 0xFFFF);
  EXPECT_EQ(function.Peek(0x40, AccessWidth::k16), 0xFFFFu) << "Poke ignores the mask";
}

TEST(PciFunctionTest, HooksSeeSoftwareAccessesOnly) {
  MaskedFunction function;
  std::vector<RegisterAccess> seen;
  function.hooks.on_read = [&](const RegisterAccess& access) { seen.push_back(access); };
  function.hooks.on_write = [&](const RegisterAccess& access) { seen.push_back(access); };
  (void)function.Peek(0x40, AccessWidth::k16);
  function.Poke(0x40, AccessWidth::k8, 0);
  EXPECT_TRUE(seen.empty());
  function.WriteConfig(0x40, AccessWidth::k8, 0x5A);
  (void)function.ReadConfig(0x40, AccessWidth::k32);
  ASSERT_EQ(seen.size(), 2u);
  // The hook gets the value as written; the mask for this byte is 0xF0, so the register itself
  // takes just the high nibble.
  EXPECT_EQ(seen[0].value, 0x5Au);
  EXPECT_EQ(seen[1].bytes, 4);
}

TEST(PciFunctionTest, BytesPastTheSpaceReadAllOnesAndTakeNoWrites) {
  MaskedFunction function;
  function.Poke(0xFFC, AccessWidth::k32, 0);
  function.Poke(0xFFE, AccessWidth::k32, 0x11223344);
  // Bytes 0x44 and 0x33 fit at 0xFFE and 0xFFF. The upper two fall past the end, so they are
  // dropped and read back as 0xFF.
  EXPECT_EQ(function.Peek(0xFFE, AccessWidth::k32), 0xFFFF3344u);
}

}  // namespace
}  // namespace zorvane::sim
