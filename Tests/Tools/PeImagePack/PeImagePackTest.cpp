// The header packing of the EFI images: what a loader reads stays where it reads it, the
// contents move down with the headers, the zeroed globals' section folds into the one before
// it, and anything malformed is refused untouched.
#include "Tools/PeImagePack/PeImagePack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::peimage {
namespace {

// Assembles the value from little-endian bytes, lowest first. The bytes are promoted to int before
// shifting, so only the top one needs the cast: a byte of 0x80 or more shifted by 24 would reach
// the sign bit. The offset is not checked, so offset + 3 has to lie inside the vector.
uint32_t Read32(const std::vector<uint8_t>& bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}
uint16_t Read16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
// Stores the lowest byte first, as Read32 expects it: 0x240 becomes 40 02 00 00. The vector is not
// grown, so all four bytes have to exist already.
void Write32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int index = 0; index < 4; ++index) {
    bytes[offset + index] = static_cast<uint8_t>(value >> (8 * index));
  }
}
void Write16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// As lld-link lays an image out: a DOS stub program, the PE header at 0x78, all 16 data
// directories, 512 bytes of headers, then .text (64 bytes at 0x200) and a second section at
// 0x240, file alignment 32, section alignment 32. The second section is either .reloc (32 bytes
// in the file, the base relocation directory, entry 5, pointing at it) or .data, the zeroed
// globals: 0x48 bytes of memory and none of the file.
constexpr size_t kPe = 0x78;
// The 4-byte signature and the 20-byte file header come first, which puts the optional header at
// 0x90.
constexpr size_t kOptional = kPe + 24;
// 240 is the 112 fixed bytes of a PE32+ optional header plus 16 directories of 8 bytes. The
// section table thus starts at 0x180, and its two 40-byte headers end at 464, inside the 512 bytes
// of headers.
constexpr size_t kSections = kOptional + 240;
constexpr size_t kTail = kSections + 40;  // the second section's header
constexpr uint32_t kCodeFlags = 0x60000020;  // code, execute, read
constexpr uint32_t kDataFlags = 0xC0000040;  // initialised data, read, write

enum class Tail { kRelocations, kZeroedData };

// Builds the input for the tests field by field: 608 bytes with relocations, 576 with zeroed
// globals, since .data adds nothing to the file. Fields not written stay zero, which is what marks
// the other data directories as unused. The tests spoil single fields of the result, so the
// unspoiled image has to be one that PackPeImage accepts.
std::vector<uint8_t> LinkerStyleImage(Tail tail = Tail::kRelocations) {
  const bool relocations = tail == Tail::kRelocations;
  std::vector<uint8_t> image(512 + 64 + (relocations ? 32 : 0), 0);
  image[0] = 'M';
  image[1] = 'Z';
  Write32(image, 0x3C, kPe);
  for (size_t offset = 0x40; offset < kPe; ++offset) {
    image[offset] = 0xCD;  // the stub program
  }
  image[kPe] = 'P';
  image[kPe + 1] = 'E';
  Write16(image, kPe + 4, 0x8664);
  Write16(image, kPe + 6, 2);    // sections
  Write16(image, kPe + 20, 240);  // SizeOfOptionalHeader
  Write16(image, kOptional, 0x20B);
  Write32(image, kOptional + 16, 0x210);  // entry point
  Write32(image, kOptional + 32, 32);     // section alignment
  Write32(image, kOptional + 36, 32);     // file alignment
  // The end of the last section rounded up to the section alignment: 0x240 + 32 is 0x260 already,
  // while 0x240 + 0x48 is 0x288 and rounds up to 0x2A0.
  Write32(image, kOptional + 56, relocations ? 0x260 : 0x2A0);  // SizeOfImage
  Write32(image, kOptional + 60, 512);    // SizeOfHeaders
  // The directory count has to agree with SizeOfOptionalHeader: 112 + 16 x 8 = 240.
  Write32(image, kOptional + 108, 16);
  if (relocations) {
    Write32(image, kOptional + 112 + 5 * 8, 0x240);  // base relocations: RVA, size
    Write32(image, kOptional + 112 + 5 * 8 + 4, 12);
  }
  const char* names[] = {".text", relocations ? ".reloc" : ".data"};
  const uint32_t memory_sizes[] = {64, relocations ? 32u : 0x48u};
  const uint32_t file_sizes[] = {64, relocations ? 32u : 0u};
  const uint32_t rvas[] = {0x200, 0x240};
  const uint32_t flags[] = {kCodeFlags, relocations ? 0x42000040u : kDataFlags};
  // File offsets start right after the headers, so here they equal the RVAs: 512 is 0x200, and 512
  // + 64 is 0x240.
  uint32_t raw = 512;
  for (size_t index = 0; index < 2; ++index) {
    const size_t header = kSections + index * 40;
    for (size_t letter = 0; names[index][letter] != '\0'; ++letter) {
      image[header + letter] = static_cast<uint8_t>(names[index][letter]);
    }
    Write32(image, header + 8, memory_sizes[index]);
    Write32(image, header + 12, rvas[index]);
    Write32(image, header + 16, file_sizes[index]);
    // A section without file bytes gets a file offset of 0 as well as a file size of 0.
    Write32(image, header + 20, file_sizes[index] != 0 ? raw : 0);
    Write32(image, header + 36, flags[index]);
    for (uint32_t offset = 0; offset < file_sizes[index]; ++offset) {
      // The bytes rise from a different start in each section, so contents moved a few bytes too
      // far or not far enough compare unequal.
      image[raw + offset] = static_cast<uint8_t>(0x10 * (index + 1) + offset);
    }
    raw += file_sizes[index];
  }
  return image;
}

TEST(PeImagePackTest, DropsTheStubAndUnusedDirectoriesAndMovesTheContentsDown) {
  const std::vector<uint8_t> original = LinkerStyleImage();
  std::vector<uint8_t> image = original;
  const PackResult result = PackPeImage(image);
  ASSERT_EQ(result.error, "");
  // 64 + 4 + 20 + 112 + 6 x 8 + 2 x 40 = 328, rounded up to the file alignment.
  EXPECT_EQ(result.headers_before, 512u);
  EXPECT_EQ(result.headers_after, 352u);
  // The file shrinks by exactly what the headers lost, 512 - 352 = 160 bytes.
  ASSERT_EQ(image.size(), original.size() - 160);

  EXPECT_EQ(Read32(image, 0x3C), 64u);
  // The PE header now follows the 64-byte DOS header directly, where the stub program was.
  EXPECT_EQ(Read32(image, 64), 0x00004550u);  // "PE\0\0"
  EXPECT_EQ(Read16(image, 64 + 6), 2) << "a tail with file bytes stays a section";
  const size_t optional = 64 + 24;
  EXPECT_EQ(Read16(image, 64 + 20), 112 + 6 * 8);
  // Entry 5 is the last directory in use, so entries 0 to 5 have to stay even though the first
  // five are empty: a directory is found by its index.
  EXPECT_EQ(Read32(image, optional + 108), 6u);
  EXPECT_EQ(Read32(image, optional + 60), 352u);
  EXPECT_EQ(Read32(image, optional + 16), 0x210u) << "entry point";
  EXPECT_EQ(Read32(image, optional + 56), 0x260u) << "SizeOfImage";
  EXPECT_EQ(Read32(image, optional + 112 + 5 * 8), 0x240u) << "relocation directory";
  const size_t sections = optional + 112 + 6 * 8;
  // RVAs must not change, because code and relocations refer to them, while file offsets drop by
  // 160: .text goes from 512 to 352 and .reloc from 576 to 416. As 160 is 5 x 32, both stay on the
  // file alignment.
  for (size_t index = 0; index < 2; ++index) {
    const size_t header = sections + index * 40;
    const size_t old_header = kSections + index * 40;
    EXPECT_EQ(Read32(image, header + 12), Read32(original, old_header + 12)) << "RVA";
    const uint32_t raw = Read32(image, header + 20);
    const uint32_t old_raw = Read32(original, old_header + 20);
    EXPECT_EQ(raw, old_raw - 160);
    EXPECT_EQ(raw % 32, 0u);
    const uint32_t size = Read32(image, header + 16);
    EXPECT_TRUE(std::equal(image.begin() + raw, image.begin() + raw + size,
                           original.begin() + old_raw))
        << "section " << index;
  }

  // Packing a packed image changes nothing.
  std::vector<uint8_t> again = image;
  const PackResult repeat = PackPeImage(again);
  ASSERT_EQ(repeat.error, "");
  EXPECT_EQ(again, image);
}

// No directory is in use in this image, so the packed optional header ends after its 112 fixed
// bytes and the single section header follows at once.
TEST(PeImagePackTest, FoldsTheZeroedGlobalsIntoTheSectionBeforeThem) {
  const std::vector<uint8_t> original = LinkerStyleImage(Tail::kZeroedData);
  std::vector<uint8_t> image = original;
  const PackResult result = PackPeImage(image);
  ASSERT_EQ(result.error, "");
  // 64 + 4 + 20 + 112 + 1 x 40 = 240, rounded up to the file alignment.
  EXPECT_EQ(result.headers_after, 256u);
  ASSERT_EQ(image.size(), 256u + 64);
  EXPECT_EQ(Read16(image, 64 + 6), 1) << "sections";
  const size_t optional = 64 + 24;
  EXPECT_EQ(Read32(image, optional + 16), 0x210u) << "entry point";
  EXPECT_EQ(Read32(image, optional + 56), 0x2A0u) << "SizeOfImage";
  const size_t text = optional + 112;
  EXPECT_EQ(Read32(image, text + 12), 0x200u) << "RVA";
  // The merged section spans 0x88 bytes of memory, 64 of code and 0x48 of globals. Its file size
  // stays 64, and a loader fills the remainder with zeros, which is what the globals need.
  EXPECT_EQ(Read32(image, text + 8), 0x288u - 0x200) << "memory up to the globals' end";
  EXPECT_EQ(Read32(image, text + 16), 64u) << "file bytes: the code alone";
  EXPECT_EQ(Read32(image, text + 20), 256u);
  // The merged section needs the rights of both: execute for the code and write for the globals.
  EXPECT_EQ(Read32(image, text + 36), kCodeFlags | kDataFlags);
  EXPECT_TRUE(std::equal(image.begin() + 256, image.end(), original.begin() + 512));

  std::vector<uint8_t> again = image;
  ASSERT_EQ(PackPeImage(again).error, "");
  EXPECT_EQ(again, image);
}

// Differs from the folded image only in the second section's flags, so it is the code flag that
// keeps the section separate.
TEST(PeImagePackTest, LeavesAMemoryOnlyTailWithCodeAsASection) {
  std::vector<uint8_t> image = LinkerStyleImage(Tail::kZeroedData);
  Write32(image, kTail + 36, kCodeFlags);
  ASSERT_EQ(PackPeImage(image).error, "");
  EXPECT_EQ(Read16(image, 64 + 6), 2);
}

TEST(PeImagePackTest, RefusesMalformedImagesAndLeavesThemAsTheyAre) {
  struct Case {
    const char* name;
    Tail tail;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*spoil)(std::vector<uint8_t>&);
    const char* error;
  };
  const Tail relocations = Tail::kRelocations;
  const Tail zeroed = Tail::kZeroedData;
  // Each entry spoils a valid image so that one particular check has to answer. A count of 15
  // directories would need 232 bytes of optional header, not 240, and 60 section headers take
  // 2,400 bytes in a file of 608. The sizes and offsets of 0xFFFFFFF0 also catch 32-bit sums that
  // wrap: 0x240 + 0xFFFFFFF0 would come out as 0x230, below SizeOfImage.
  const Case cases[] = {
      {"no MZ", relocations, [](std::vector<uint8_t>& image) { image[0] = 'X'; }, "MZ"},
      {"truncated", relocations, [](std::vector<uint8_t>& image) { image.resize(40); }, "MZ"},
      {"e_lfanew past the end", relocations,
       [](std::vector<uint8_t>& image) { Write32(image, 0x3C, 0xFFFFFFF0); }, "e_lfanew"},
      {"PE32, not PE32+", relocations,
       [](std::vector<uint8_t>& image) { Write16(image, kOptional, 0x10B); }, "PE32+"},
      {"directory count against the header size", relocations,
       [](std::vector<uint8_t>& image) { Write32(image, kOptional + 108, 15); },
       "NumberOfRvaAndSizes"},
      {"section table past the end", relocations,
       [](std::vector<uint8_t>& image) { Write16(image, kPe + 6, 60); }, "section table"},
      {"section contents past the end", relocations,
       [](std::vector<uint8_t>& image) { Write32(image, kTail + 16, 4096); }, "section 1"},
      {"section contents inside the headers", relocations,
       [](std::vector<uint8_t>& image) { Write32(image, kSections + 20, 0x100); }, "section 0"},
      {"odd file alignment", relocations,
       [](std::vector<uint8_t>& image) { Write32(image, kOptional + 36, 48); }, "FileAlignment"},
      {"signed", relocations,
       [](std::vector<uint8_t>& image) { Write32(image, kOptional + 112 + 4 * 8 + 4, 8); },
       "data directory 4"},
      {"globals behind a gap", zeroed,
       [](std::vector<uint8_t>& image) { Write32(image, kTail + 12, 0x260); },
       "does not start where"},
      {"globals inside the code's memory", zeroed,
       [](std::vector<uint8_t>& image) { Write32(image, kTail + 12, 0x220); },
       "does not start where"},
      {"code's file bytes over the globals", zeroed,
       [](std::vector<uint8_t>& image) {
         Write32(image, kSections + 8, 8);  // the code's memory ends at 0x208, its file at 0x240
         // 0x208 rounded up to the section alignment is 0x220, so the globals start where they
         // should and the case gets as far as the check of the file bytes.
         Write32(image, kTail + 12, 0x220);
       },
       "file bytes run into"},
      {"globals past the image's end", zeroed,
       [](std::vector<uint8_t>& image) { Write32(image, kTail + 8, 0xFFFFFFF0); },
       "past SizeOfImage"},
      {"odd section alignment", zeroed,
       [](std::vector<uint8_t>& image) { Write32(image, kOptional + 32, 48); },
       "SectionAlignment"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = LinkerStyleImage(c.tail);
    c.spoil(image);
    // Taken after the spoiling, so the comparison below is with exactly what PackPeImage was
    // given.
    const std::vector<uint8_t> spoiled = image;
    const PackResult result = PackPeImage(image);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.name << ": " << result.error;
    EXPECT_EQ(image, spoiled) << c.name;
  }
}

}  // namespace
}  // namespace zorvane::peimage
