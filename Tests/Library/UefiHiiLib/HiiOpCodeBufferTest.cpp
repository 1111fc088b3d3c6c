// Opcode buffers: creation, growth, release, and the caller errors of the append steps.
#include "Library/UefiHiiLib/HiiOpCodeBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "Tests/Library/UefiHiiLib/HiiTestEnvironment.h"

namespace zorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The pool's fill for new blocks, as a byte. A byte that still holds it counts as not written.
constexpr uint8_t kFreshPoolByte = static_cast<uint8_t>(sim::SimulatedPool::kFreshFill);

// Keeps the handle under test in handle_, so that TearDown releases it even when an ASSERT leaves
// the test early.
class OpCodeBufferTest : public HiiLibraryTest {
 protected:
  // The handle goes before the base fixture is torn down. A null handle is skipped because
  // FreeOpCodeBuffer reports it as a caller error.
  void TearDown() override {
    if (handle_ != nullptr) {
      FreeOpCodeBuffer(handle_);
    }
    HiiLibraryTest::TearDown();
  }

  OpCodeHandle NewHandle() {
    // Only one handle is tracked: a second call in the same test would drop the first without
    // releasing it. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    handle_ = NewOpCodeBuffer();
    EXPECT_NE(handle_, nullptr);
    return handle_;
  }

  // Copies only the appended bytes, up to Position and not BufferSize. As a copy it stays usable
  // after an enlargement has replaced the buffer. Needs a handle from NewHandle.
  std::vector<uint8_t> Contents() const {
    return std::vector<uint8_t>(handle_->Buffer, handle_->Buffer + handle_->Position);
  }

  // Null means there is nothing to release; a test that frees the handle itself must reset it.
  OpCodeHandle handle_ = nullptr;
};

TEST_F(OpCodeBufferTest, NewHandleIsEmptyWithRoomForFiveHundredTwelveBytes) {
  OpCodeHandle handle = NewHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->BufferSize, 512u);
  EXPECT_EQ(handle->Position, 0u);
  EXPECT_NE(handle->Buffer, nullptr);
  EXPECT_EQ(LiveBlocks(), 2u) << "the record and its buffer";
}

struct CreationFailure {
  const char* name;
  uint64_t failing_allocation;
  friend void PrintTo(const CreationFailure& c, std::ostream* os) { *os << c.name; }
};

// Built on the base fixture directly, since no handle comes into being that would need releasing.
class NewOpCodeBufferFailureTest : public HiiLibraryTest,
                                   public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(NewOpCodeBufferFailureTest, GivesNullAndKeepsNothing) {
  // Counted from 1: the first allocation is the record, the second its buffer.
  FailAllocationFromNow(GetParam().failing_allocation);
  EXPECT_EQ(NewOpCodeBuffer(), nullptr);
  // When the buffer fails, the record already exists and has to be released again.
  EXPECT_EQ(LiveBlocks(), 0u);
  EXPECT_THAT(TakeAssertions(), IsEmpty()) << "an allocation failure is not reported";
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, NewOpCodeBufferFailureTest,
                         ::testing::Values(CreationFailure{"Record", 1},
                                           CreationFailure{"Buffer", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpCodeBufferTest, AppendThatExactlyFillsTheBufferDoesNotEnlarge) {
  OpCodeHandle handle = NewHandle();
  // A text opcode takes 8 bytes, so 64 of them end exactly at 512.
  for (int i = 0; i < 64; ++i) {
    ASSERT_NE(AppendTextOpCode(handle, static_cast<EFI_STRING_ID>(i), 7, 7), nullptr);
  }
  EXPECT_EQ(handle->Position, 512u);
  EXPECT_EQ(handle->BufferSize, 512u);

  // One byte more than the capacity enlarges: the request plus 512 beyond the old capacity.
  ASSERT_NE(AppendTextOpCode(handle, 64, 7, 7), nullptr);
  EXPECT_EQ(handle->BufferSize, 512u + 8u + 512u);
  EXPECT_EQ(handle->Position, 520u);
}

TEST_F(OpCodeBufferTest, PagePatternEnlargesAtTheSixtySecondAndHundredTwentySeventhStatement) {
  OpCodeHandle handle = NewHandle();
  UINT8* label = AppendGuidOpCode(handle, &IfrExtensionGuid, nullptr, sizeof(EFI_IFR_GUID_LABEL));
  ASSERT_NE(label, nullptr);
  // The opcode header takes 2 bytes and the GUID 16, so the extended opcode is at 18 and the label
  // number, 0x1234 with its low byte first, at 19 and 20. They are filled in before further
  // appends, since an enlargement moves the buffer and leaves this pointer stale.
  label[18] = EFI_IFR_EXTEND_OP_LABEL;
  label[19] = 0x34;
  label[20] = 0x12;

  struct Enlargement {
    int statement;
    UINTN capacity;
  };
  std::vector<Enlargement> enlargements;
  // After the 21-byte label, 61 statements end at 509; the 62nd needs 517, so the capacity becomes
  // 512 + 8 + 512 = 1032. There 126 statements end at 1029, and the 127th needs 1037, which gives
  // 1032 + 8 + 512 = 1552.
  for (int statement = 1; statement <= 130; ++statement) {
    const std::vector<uint8_t> before = Contents();
    const UINTN capacity = handle->BufferSize;
    ASSERT_NE(AppendTextOpCode(handle, static_cast<EFI_STRING_ID>(statement), 7, 7), nullptr);
    if (handle->BufferSize != capacity) {
      enlargements.push_back({statement, handle->BufferSize});
      // Every byte already in the handle moved with it.
      ASSERT_EQ(std::memcmp(handle->Buffer, before.data(), before.size()), 0)
          << "statement " << statement;
    }
  }
  ASSERT_EQ(enlargements.size(), 2u);
  EXPECT_EQ(enlargements[0].statement, 62);
  EXPECT_EQ(enlargements[0].capacity, 1032u);
  EXPECT_EQ(enlargements[1].statement, 127);
  EXPECT_EQ(enlargements[1].capacity, 1552u);
  EXPECT_EQ(handle->Position, 21u + 130u * 8u);
  // The statements stand back to back behind the label, in append order.
  for (int statement = 1; statement <= 130; ++statement) {
    // Addressed from the current buffer, not from pointers returned earlier, because two
    // enlargements came in between. Bytes 2 and 3 hold the first string ID, low byte first.
    const UINT8* text = handle->Buffer + 21 + (statement - 1) * 8;
    EXPECT_EQ(text[2] | (text[3] << 8), statement);
  }
}

TEST_F(OpCodeBufferTest, FailedEnlargementKeepsTheOldBufferAndLaterAppendsWork) {
  OpCodeHandle handle = NewHandle();
  for (int i = 0; i < 64; ++i) {
    ASSERT_NE(AppendTextOpCode(handle, static_cast<EFI_STRING_ID>(i + 1), 7, 7), nullptr);
  }
  const std::vector<uint8_t> before = Contents();
  UINT8* const old_buffer = handle->Buffer;

  // The buffer is exactly full, so the next append must allocate, and that allocation fails.
  FailAllocationFromNow(1);
  EXPECT_EQ(AppendTextOpCode(handle, 100, 7, 7), nullptr);
  // Unlike a failed creation, a failed enlargement is reported.
  EXPECT_THAT(TakeAssertions(), ElementsAre("Buffer != ((void *) 0)"));
  EXPECT_EQ(handle->Buffer, old_buffer);
  EXPECT_EQ(handle->BufferSize, 512u);
  EXPECT_EQ(handle->Position, 512u);
  EXPECT_EQ(Contents(), before);

  // The next append gets its enlargement; FreeOpCodeBuffer (in TearDown) releases everything.
  ASSERT_NE(AppendTextOpCode(handle, 101, 7, 7), nullptr);
  EXPECT_EQ(handle->BufferSize, 1032u);
  EXPECT_EQ(std::memcmp(handle->Buffer, before.data(), before.size()), 0);
  // The failed append left no gap: ID 101 stands in the opcode that starts at 512, and ID 100
  // appears nowhere.
  EXPECT_EQ(handle->Buffer[512 + 2], 101);
}

TEST_F(OpCodeBufferTest, EnlargedBytesBeyondTheOpcodesAreZero) {
  OpCodeHandle handle = NewHandle();
  for (int i = 0; i < 65; ++i) {
    ASSERT_NE(AppendTextOpCode(handle, 1, 7, 7), nullptr);
  }
  ASSERT_EQ(handle->BufferSize, 1032u);
  // With 65 opcodes this covers bytes 520 to 1031. The first buffer of a handle is not cleared
  // like this; its unused bytes keep the pool's fill.
  for (UINTN i = handle->Position; i < handle->BufferSize; ++i) {
    ASSERT_EQ(handle->Buffer[i], 0) << "byte " << i;
  }
}

TEST_F(OpCodeBufferTest, ExtensionWithScopeIsReservedButNotWritten) {
  OpCodeHandle handle = NewHandle();
  UINT8 opcode_template[4] = {0, 0, 0xAA, 0xBB};
  // Four template bytes and three extension bytes make a length of 7; the last argument opens a
  // scope, which sets the top bit of the length byte: 0x80 | 7 = 0x87.
  UINT8* result = AppendOpCodeWithExtension(handle, opcode_template, 0x42, sizeof(opcode_template),
                                            3, 1);
  ASSERT_EQ(result, handle->Buffer);
  EXPECT_EQ(handle->Position, 7u);
  // The header is written into the caller's template as well.
  EXPECT_EQ(opcode_template[0], 0x42);
  EXPECT_EQ(opcode_template[1], 0x80 | 7);
  EXPECT_THAT(std::vector<uint8_t>(result, result + 4), ElementsAre(0x42, 0x87, 0xAA, 0xBB));
  for (int i = 4; i < 7; ++i) {
    // The extension is the caller's to fill, so its bytes still hold the pool's fill.
    EXPECT_EQ(result[i], kFreshPoolByte) << "extension byte " << i << " was written";
  }
}

TEST_F(OpCodeBufferTest, LargestOpcodeIsAppended) {
  OpCodeHandle handle = NewHandle();
  UINT8 opcode_template[2] = {};
  // 2 + 125 = 127 is the largest length that fits the seven bits below the scope bit.
  ASSERT_NE(AppendOpCodeWithExtension(handle, opcode_template, 0x42, 2, 125, 0), nullptr);
  EXPECT_EQ(handle->Position, 127u);
  EXPECT_EQ(handle->Buffer[1], 127);
  EXPECT_THAT(TakeAssertions(), IsEmpty());
}

struct CallerError {
  const char* name;
  // Receives the fixture's handle; the null-handle cases ignore it and pass null themselves.
  std::function<UINT8*(OpCodeHandle)> append;
  const char* assertion;
  friend void PrintTo(const CallerError& c, std::ostream* os) { *os << c.name; }
};

class AppendCallerErrorTest : public OpCodeBufferTest,
                              public ::testing::WithParamInterface<CallerError> {};

TEST_P(AppendCallerErrorTest, IsReportedAndAppendsNothing) {
  OpCodeHandle handle = NewHandle();
  // One valid opcode goes in first, so the comparison afterwards covers real contents and not just
  // an empty buffer.
  ASSERT_NE(AppendTextOpCode(handle, 1, 2, 3), nullptr);
  const std::vector<uint8_t> before = Contents();

  EXPECT_EQ(GetParam().append(handle), nullptr);
  EXPECT_THAT(TakeAssertions(), ElementsAre(GetParam().assertion));
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(handle->BufferSize, 512u);
}

// Writable because an append writes the opcode header into the template, and at namespace scope so
// that lambdas without captures can use it.
UINT8 g_template[8] = {};

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendCallerErrorTest,
    ::testing::Values(
        CallerError{"NullHandleToAppendTextOpCode",
                    [](OpCodeHandle) { return AppendTextOpCode(nullptr, 1, 2, 3); },
                    "OpCodeHandle != ((void *) 0)"},
        CallerError{"NullHandleToAppendGuidOpCode",
                    [](OpCodeHandle) {
                      return AppendGuidOpCode(nullptr, &IfrExtensionGuid, nullptr, 21);
                    },
                    "OpCodeHandle != ((void *) 0)"},
        CallerError{"NullTemplate",
                    [](OpCodeHandle h) {
                      return AppendOpCodeWithExtension(h, nullptr, 0x03, 8, 0, 0);
                    },
                    "OpCodeTemplate != ((void *) 0)"},
        CallerError{"SizeAboveSevenBits",
                    [](OpCodeHandle h) {
                      // 8 + 120 = 128, one more than seven bits can hold.
                      return AppendOpCodeWithExtension(h, g_template, 0x03, 8, 120, 0);
                    },
                    "(OpCodeSize + ExtensionSize) <= 0x7F"},
        CallerError{"ExtensionSizeThatWrapsTheSum",
                    [](OpCodeHandle h) {
                      // The extension size is 4 below the wrap-around point, so adding 8 gives 4.
                      // A check of the plain sum would accept that.
                      return AppendOpCodeWithExtension(h, g_template, 0x03, 8, ~UINTN{0} - 3, 0);
                    },
                    "(OpCodeSize + ExtensionSize) <= 0x7F"},
        CallerError{"NullGuid",
                    [](OpCodeHandle h) { return AppendGuidOpCode(h, nullptr, nullptr, 21); },
                    "Guid != ((void *) 0)"},
        CallerError{"GuidOpcodeBelowItsBareSize",
                    [](OpCodeHandle h) {
                      // A GUID opcode needs at least 18 bytes, 2 for the header and 16 for the
                      // GUID; 17 is just below.
                      return AppendGuidOpCode(h, &IfrExtensionGuid, nullptr, 17);
                    },
                    "OpCodeSize >= sizeof (OpCode)"},
        CallerError{"GuidOpcodeAboveSevenBits",
                    [](OpCodeHandle h) {
                      // Reported with the same text as the size check of
                      // AppendOpCodeWithExtension.
                      return AppendGuidOpCode(h, &IfrExtensionGuid, nullptr, 128);
                    },
                    "(OpCodeSize + ExtensionSize) <= 0x7F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpCodeBufferTest, FreeOfNullHandleIsReportedAndReleasesNothing) {
  FreeOpCodeBuffer(nullptr);
  EXPECT_THAT(TakeAssertions(), ElementsAre("OpCodeHandle != ((void *) 0)"));
}

TEST_F(OpCodeBufferTest, FreeReleasesTheBufferAndTheRecord) {
  OpCodeHandle handle = NewHandle();
  ASSERT_NE(AppendTextOpCode(handle, 1, 2, 3), nullptr);
  FreeOpCodeBuffer(handle);
  // Without this, TearDown would free the same handle a second time.
  handle_ = nullptr;
  EXPECT_EQ(LiveBlocks(), 0u);
}

}  // namespace
}  // namespace zorvane::test
