// The image's memory routines, run on the host (which is x86-64 too). The build compiles
// Platform/Arch/X64/CompilerSupport.cpp for this test under other names (X64Memcpy, ...), so they
// do not replace the C library's, and compares them with the C library on overlapping and
// disjoint regions, with sentinels around every destination.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

// The image's calling convention, as the firmware and the image's own code call them.
extern "C" {
[[gnu::ms_abi]] void* X64Memcpy(void* destination, const void* source, size_t length);
[[gnu::ms_abi]] void* X64Memmove(void* destination, const void* source, size_t length);
[[gnu::ms_abi]] void* X64Memset(void* buffer, int value, size_t length);
[[gnu::ms_abi]] int X64Memcmp(const void* a, const void* b, size_t length);
}

namespace {

constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kSpan = 64;

std::vector<uint8_t> Pattern() {
  std::vector<uint8_t> bytes(kSpan);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

struct MoveCase {
  const char* name;
  size_t destination;
  size_t source;
  size_t length;
};

TEST(CompilerSupportTest, MemmoveMatchesTheCLibraryOnEveryOverlap) {
  const MoveCase cases[] = {
      {"disjoint", 40, 0, 16},
      {"destination above, overlapping", 8, 0, 32},
      {"destination below, overlapping", 0, 8, 32},
      {"one byte apart upwards", 1, 0, 40},
      {"one byte apart downwards", 0, 1, 40},
      {"same place", 5, 5, 20},
      {"nothing", 10, 0, 0},
      {"single byte", 3, 2, 1},
  };
  for (const MoveCase& c : cases) {
    std::vector<uint8_t> expected = Pattern();
    std::vector<uint8_t> actual = Pattern();
    std::memmove(expected.data() + c.destination, expected.data() + c.source, c.length);
    void* result = X64Memmove(actual.data() + c.destination, actual.data() + c.source, c.length);
    EXPECT_EQ(result, actual.data() + c.destination) << c.name;
    EXPECT_EQ(actual, expected) << c.name;
  }
}

// The backward copy sets the direction flag; everything after it relies on the flag being clear.
TEST(CompilerSupportTest, DirectionFlagIsClearAfterABackwardMove) {
  std::vector<uint8_t> bytes = Pattern();
  X64Memmove(bytes.data() + 4, bytes.data(), 16);
  uint64_t flags = 0;
  __asm__ volatile("pushfq\n\tpopq %0" : "=r"(flags));
  constexpr uint64_t kDirectionFlag = 1u << 10;
  EXPECT_EQ(flags & kDirectionFlag, 0u);
}

TEST(CompilerSupportTest, MemcpyAndMemsetStayInsideTheirRegion) {
  std::vector<uint8_t> buffer(kSpan + 2, kSentinel);
  const std::vector<uint8_t> source = Pattern();
  EXPECT_EQ(X64Memcpy(buffer.data() + 1, source.data(), kSpan), buffer.data() + 1);
  EXPECT_EQ(std::memcmp(buffer.data() + 1, source.data(), kSpan), 0);
  EXPECT_EQ(buffer.front(), kSentinel);
  EXPECT_EQ(buffer.back(), kSentinel);

  EXPECT_EQ(X64Memset(buffer.data() + 1, 0x1FF, kSpan), buffer.data() + 1);  // low byte only
  for (size_t index = 1; index <= kSpan; ++index) {
    ASSERT_EQ(buffer[index], 0xFF) << index;
  }
  EXPECT_EQ(buffer.front(), kSentinel);
  EXPECT_EQ(buffer.back(), kSentinel);
}

TEST(CompilerSupportTest, MemcmpOrdersByTheFirstDifferingByteAsUnsigned) {
  const uint8_t low[] = {1, 2, 3, 0x10};
  const uint8_t high[] = {1, 2, 3, 0xF0};
  EXPECT_EQ(X64Memcmp(low, low, sizeof(low)), 0);
  EXPECT_LT(X64Memcmp(low, high, sizeof(low)), 0);
  EXPECT_GT(X64Memcmp(high, low, sizeof(low)), 0);
  EXPECT_EQ(X64Memcmp(low, high, 3), 0);
  EXPECT_EQ(X64Memcmp(low, high, 0), 0);
}

}  // namespace
