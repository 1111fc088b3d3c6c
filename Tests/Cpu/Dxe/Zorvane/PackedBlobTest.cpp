// Packing at compile time and unpacking at run time: each shape of input the tokens distinguish
// (raw bytes, UCS-2 text, repeats far and near, runs past a token's reach) comes back whole, and
// unpacking writes nothing past the size it is given.
#include "Cpu/Dxe/Zorvane/PackedBlob.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t kInputSize = 300;
using Input = std::array<uint8_t, kInputSize>;

struct PackCase {
  const char* name;
  Input input;
};

constexpr Input Filled(uint8_t (*byte_at)(size_t)) {
  Input input = {};
  for (size_t index = 0; index < kInputSize; ++index) {
    input[index] = byte_at(index);
  }
  return input;
}

// No repeat of 4 bytes anywhere: raw literal runs only, several of them 64 bytes long.
constexpr Input kRawBytes =
    Filled([](size_t i) { return static_cast<uint8_t>((i * 0x9E3779B1u) >> 24); });
// ASCII text as UCS-2 units, with no repeat: wide runs, more than 64 characters long.
constexpr Input kUcs2Text =
    Filled([](size_t i) { return static_cast<uint8_t>(i % 2 != 0 ? 0 : 0x21 + (i / 2) % 90); });
// Zeros: one byte, then a copy that overlaps its own output, longer than one copy token reaches.
constexpr Input kZeros = Filled([](size_t) { return uint8_t{0}; });
// A pattern of 270 bytes repeated: a distance beyond 256, which takes the copy token's far bit.
constexpr Input kFarRepeat =
    Filled([](size_t i) { return static_cast<uint8_t>((i % 270) * 13 + (i % 270) / 20); });
// UCS-2 text, raw bytes and repeats mixed, as in the page's packages.
constexpr Input kMixed = Filled([](size_t i) {
  return static_cast<uint8_t>(i % 40 < 20 ? (i % 2 != 0 ? 0 : 'A' + i % 26) : (i * 31) % 251);
});

template <const Input& Source>
std::vector<uint8_t> Packed() {
  constexpr size_t length = PackBlob<0>(Source.data(), kInputSize).Length;
  constexpr auto packed = PackBlob<length>(Source.data(), kInputSize);
  static_assert(BlobUnpacks(packed.Bytes, length, Source.data(), kInputSize));
  return std::vector<uint8_t>(packed.Bytes, packed.Bytes + length);
}

struct Shape {
  const char* name;
  const Input* input;
  std::vector<uint8_t> packed;
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

class UnpackBlobTest : public testing::TestWithParam<Shape> {};

TEST_P(UnpackBlobTest, GivesBackEveryByteAndWritesNothingBeyond) {
  const Shape& shape = GetParam();
  constexpr uint8_t kSentinel = 0xA5;
  std::vector<uint8_t> output(kInputSize + 16, kSentinel);

  UnpackBlob(shape.packed.data(), output.data(), kInputSize);

  EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + kInputSize),
            std::vector<uint8_t>(shape.input->begin(), shape.input->end()));
  EXPECT_EQ(std::vector<uint8_t>(output.begin() + kInputSize, output.end()),
            std::vector<uint8_t>(16, kSentinel));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, UnpackBlobTest,
    testing::Values(Shape{"RawBytes", &kRawBytes, Packed<kRawBytes>()},
                    Shape{"Ucs2Text", &kUcs2Text, Packed<kUcs2Text>()},
                    Shape{"Zeros", &kZeros, Packed<kZeros>()},
                    Shape{"FarRepeat", &kFarRepeat, Packed<kFarRepeat>()},
                    Shape{"Mixed", &kMixed, Packed<kMixed>()}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// What each shape packs to shows that the tokens it is meant to exercise are used.
TEST(PackBlobTest, EachShapeTakesTheTokensItStandsFor) {
  EXPECT_GT(Packed<kRawBytes>().size(), kInputSize) << "raw bytes cost their run tokens";
  EXPECT_LT(Packed<kUcs2Text>().size(), kInputSize / 2 + 10) << "UCS-2 text halves";
  EXPECT_LE(Packed<kZeros>().size(), 12u) << "a run is a literal and five copies";
  EXPECT_LT(Packed<kFarRepeat>().size(), kInputSize - 20) << "the repeat 270 bytes back is found";
}

}  // namespace
