// The GUID and TEXT opcode builders: the bytes they write and the bytes they leave alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "Library/UefiHiiLib/HiiOpCodeBuffer.h"
#include "Tests/Library/UefiHiiLib/HiiTestEnvironment.h"

namespace zorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Appends opcodes to an empty buffer and compares the raw bytes at the returned pointer, the
// advance of Position and the first byte behind the opcode. The fixture creates one buffer per
// test and releases it afterwards, so the first append in a test starts at offset 0 of Buffer.
// Bytes no builder has written still hold the pool's fill value, which exposes both an extension
// left unwritten and an overrun. The last test appends a mixed sequence and splits it again to
// check order and lengths.
constexpr uint8_t kFreshPoolByte = static_cast<uint8_t>(sim::SimulatedPool::kFreshFill);

class OpCodeBuildersTest : public HiiLibraryTest {
 protected:
  void SetUp() override {
    HiiLibraryTest::SetUp();
    handle_ = NewOpCodeBuffer();
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    FreeOpCodeBuffer(handle_);
    HiiLibraryTest::TearDown();
  }

  Bytes At(const UINT8* opcode, size_t length) const { return Bytes(opcode, opcode + length); }

  OpCodeHandle handle_ = nullptr;
};

TEST_F(OpCodeBuildersTest, BareGuidOpcodeHasLengthEighteenAndNoExtension) {
  const UINT8* opcode = AppendGuidOpCode(handle_, &IfrExtensionGuid, nullptr, 18);
  ASSERT_EQ(opcode, handle_->Buffer);
  EXPECT_EQ(handle_->Position, 18u);
  // 0x12 is 18: two header bytes plus the 16 GUID bytes, with the scope bit clear.
  EXPECT_EQ(At(opcode, 18), Concat({{0x5F, 0x12}, GuidBytes(IfrExtensionGuid)}));
  EXPECT_EQ(handle_->Buffer[18], kFreshPoolByte) << "nothing written behind the opcode";
}

TEST_F(OpCodeBuildersTest, LabelWithoutTemplateLeavesTheExtensionToTheCaller) {
  UINT8* label = AppendGuidOpCode(handle_, &IfrExtensionGuid, nullptr, 21);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(handle_->Position, 21u);
  // 21 less 18 leaves three extension bytes. They count towards the length and Position but keep
  // the pool's fill, so a caller passing no template has to write all of them.
  EXPECT_THAT(At(label + 18, 3), ElementsAre(kFreshPoolByte, kFreshPoolByte, kFreshPoolByte));

  label[18] = EFI_IFR_EXTEND_OP_LABEL;
  // The label number is stored low byte first, 0x1234 as 34 12, from offset 19.
  label[19] = 0x34;
  label[20] = 0x12;
  EXPECT_THAT(At(label, 21),
              ElementsAre(0x5F, 0x15, 0x35, 0x17, 0x0B, 0x0F, 0xA0, 0x87, 0x93, 0x41, 0xB2, 0x66,
                          0x53, 0x8C, 0x38, 0xAF, 0x48, 0xCE, 0x00, 0x34, 0x12));
  // The literal bytes above also vouch for LabelOp, which later expectations rely on.
  EXPECT_EQ(At(label, 21), LabelOp(0x1234));
}

TEST_F(OpCodeBuildersTest, TemplateIsCopiedFromOffsetEighteenOnly) {
  // The template's header and GUID differ from what is built and must not be used.
  Bytes opcode_template(24, 0xEE);
  // The tail becomes 0x22 to 0x27, all distinct and none 0xEE, so a copy from a wrong offset would
  // show.
  for (size_t i = 18; i < opcode_template.size(); ++i) {
    opcode_template[i] = static_cast<uint8_t>(0x10 + i);
  }
  const EFI_GUID guid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  const UINT8* opcode = AppendGuidOpCode(handle_, &guid, opcode_template.data(), 24);
  ASSERT_NE(opcode, nullptr);
  EXPECT_EQ(At(opcode, 24),
            Concat({{0x5F, 24}, GuidBytes(guid), Bytes(opcode_template.begin() + 18,
                                                      opcode_template.end())}));
  EXPECT_EQ(handle_->Buffer[24], kFreshPoolByte) << "nothing written behind the opcode";
}

TEST_F(OpCodeBuildersTest, GuidAtAnOddAddressIsCopiedByteForByte) {
  // The alignment makes storage + 1 certainly an odd address, where loading the GUID as a struct
  // would be a misaligned access.
  alignas(8) uint8_t storage[1 + sizeof(EFI_GUID)] = {};
  const Bytes guid_bytes = GuidBytes(IfrExtensionGuid);
  std::copy(guid_bytes.begin(), guid_bytes.end(), storage + 1);
  const UINT8* opcode =
      AppendGuidOpCode(handle_, reinterpret_cast<const EFI_GUID*>(storage + 1), nullptr, 18);
  ASSERT_NE(opcode, nullptr);
  EXPECT_EQ(At(opcode + 2, 16), guid_bytes);
}

TEST_F(OpCodeBuildersTest, TextOpcodeBytes) {
  const UINT8* text = AppendTextOpCode(handle_, 0x0010, 7, 7);
  ASSERT_EQ(text, handle_->Buffer);
  EXPECT_EQ(handle_->Position, 8u);
  // Eight bytes are the two header bytes and three 16-bit ids in argument order, each low byte
  // first.
  EXPECT_THAT(At(text, 8), ElementsAre(0x03, 0x08, 0x10, 0x00, 0x07, 0x00, 0x07, 0x00));
  // The second opcode lies at offsets 8 to 15, so Buffer[16] is the first byte behind it.
  EXPECT_THAT(At(AppendTextOpCode(handle_, 0xBEEF, 0x1234, 0xFFFF), 8),
              ElementsAre(0x03, 0x08, 0xEF, 0xBE, 0x34, 0x12, 0xFF, 0xFF));
  EXPECT_EQ(handle_->Buffer[16], kFreshPoolByte) << "nothing written behind the opcode";
}

TEST_F(OpCodeBuildersTest, OpcodesFollowEachOtherInAppendOrderWithoutScope) {
  // The template is a temporary that dies with this statement, so its extension must be copied
  // during the call.
  ASSERT_NE(AppendGuidOpCode(handle_, &IfrExtensionGuid, LabelOp(0x1234).data(), 21), nullptr);
  ASSERT_NE(AppendTextOpCode(handle_, 1, 7, 7), nullptr);
  // 127 is the largest length the seven length bits hold; one more would spill into the scope bit.
  ASSERT_NE(AppendGuidOpCode(handle_, &IfrExtensionGuid, nullptr, 127), nullptr);
  ASSERT_NE(AppendTextOpCode(handle_, 2, 7, 7), nullptr);

  const Bytes contents(handle_->Buffer, handle_->Buffer + handle_->Position);
  // SplitOpCodes expects a package, so four header bytes go in front of the opcodes.
  const std::vector<Bytes> opcodes = SplitOpCodes(Concat({{0, 0, 0, 0}, contents}));
  ASSERT_EQ(opcodes.size(), 4u);
  EXPECT_EQ(opcodes[0], LabelOp(0x1234)) << "the template supplies the label's extension";
  EXPECT_EQ(opcodes[1], TextOp(1, 7, 7));
  EXPECT_EQ(opcodes[2].size(), 127u);
  EXPECT_EQ(opcodes[3], TextOp(2, 7, 7));
  for (const Bytes& opcode : opcodes) {
    EXPECT_EQ(opcode[1] & EFI_IFR_SCOPE_BIT, 0) << "opcode " << int{opcode[0]};
  }
}

}  // namespace
}  // namespace zorvane::test
