// The page's form and string packages, proved byte for byte against the stored format written
// out here field by field, whatever way the driver produces them.
#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The first three GUID fields are stored low byte first and the last eight bytes in reading order,
// so DBF338FE becomes FE 38 F3 DB and 93BE becomes BE 93.
const Bytes kFormSetGuidBytes = {0xFE, 0x38, 0xF3, 0xDB, 0xBE, 0x93, 0xD6, 0x46,
                                 0xAD, 0xF5, 0xC1, 0x7C, 0x22, 0x36, 0xD8, 0x38};
const Bytes kPlatformSetupClassGuidBytes = {0x71, 0x99, 0x03, 0x93, 0x45, 0x85, 0x04, 0x4B,
                                            0xB4, 0x5E, 0x32, 0xEB, 0x83, 0x26, 0x04, 0x0E};
const Bytes kIfrExtensionGuidBytes = {0x35, 0x17, 0x0B, 0x0F, 0xA0, 0x87, 0x93, 0x41,
                                      0xB2, 0x66, 0x53, 0x8C, 0x38, 0xAF, 0x48, 0xCE};

// The offset repeats what the sizes of the earlier rows already imply, so a forgotten row shows up
// as a gap instead of silently shifting the rest.
struct FormField {
  size_t offset;  // from the start of the blob
  Bytes bytes;
  const char* field;
};

// Every byte of the form blob, row by row.
const std::vector<FormField> kFormBlobFields = {
    {0x00, {0xA1, 0x00, 0x00, 0x00}, "blob length"},
    {0x04, {0x9D, 0x00, 0x00}, "package Length"},
    {0x07, {0x02}, "package Type"},
    {0x08, {0x0E, 0xA7}, "form set opcode header"},
    {0x0A, kFormSetGuidBytes, "form set Guid"},
    {0x1A, {0x02, 0x00}, "FormSetTitle"},
    {0x1C, {0x03, 0x00}, "form set Help"},
    {0x1E, {0x01}, "form set Flags"},
    {0x1F, kPlatformSetupClassGuidBytes, "ClassGuid"},
    {0x2F, {0x5F, 0x15}, "class marker header"},
    {0x31, kIfrExtensionGuidBytes, "class marker Guid"},
    {0x41, {0x03}, "class marker kind"},
    {0x42, {0x01, 0x00}, "class"},
    {0x44, {0x5F, 0x15}, "subclass marker header"},
    {0x46, kIfrExtensionGuidBytes, "subclass marker Guid"},
    {0x56, {0x04}, "subclass marker kind"},
    {0x57, {0xFF, 0x00}, "subclass"},
    {0x59, {0x5C, 0x06}, "first default store header"},
    {0x5B, {0x00, 0x00}, "first DefaultName"},
    {0x5D, {0x00, 0x00}, "first DefaultId"},
    {0x5F, {0x5C, 0x06}, "second default store header"},
    {0x61, {0x00, 0x00}, "second DefaultName"},
    {0x63, {0x01, 0x00}, "second DefaultId"},
    {0x65, {0x01, 0x86}, "form opcode header"},
    {0x67, {0x34, 0x12}, "FormId"},
    {0x69, {0x02, 0x00}, "FormTitle"},
    {0x6B, {0x03, 0x08}, "text opcode header"},
    {0x6D, {0x06, 0x00}, "text Prompt"},
    {0x6F, {0x07, 0x00}, "text Help"},
    {0x71, {0x07, 0x00}, "text TextTwo"},
    {0x73, {0x5F, 0x15}, "start label header"},
    {0x75, kIfrExtensionGuidBytes, "start label Guid"},
    {0x85, {0x00}, "start label kind"},
    {0x86, {0x34, 0x12}, "start label number"},
    {0x88, {0x5F, 0x15}, "end label header"},
    {0x8A, kIfrExtensionGuidBytes, "end label Guid"},
    {0x9A, {0x00}, "end label kind"},
    {0x9B, {0x35, 0x12}, "end label number"},
    {0x9D, {0x29, 0x02}, "end of form"},
    {0x9F, {0x29, 0x02}, "end of form set"},
};

Bytes BlobBytes(const uint8_t* blob, size_t length) { return Bytes(blob, blob + length); }

// Multi-byte fields are stored low byte first. at() throws past the end, so a truncated field
// fails the test instead of reading foreign memory.
uint32_t Read16(const Bytes& bytes, size_t offset) {
  return bytes.at(offset) | (bytes.at(offset + 1) << 8);
}
// Package lengths take 24 bits with the type byte right behind them: 9D 00 00 02 must read as 157,
// without the 02.
uint32_t Read24(const Bytes& bytes, size_t offset) {
  return Read16(bytes, offset) | (bytes.at(offset + 2) << 16);
}
// The cast precedes the shift because a byte promotes to int, where a value of 0x80 or more
// shifted by 24 would reach the sign bit.
uint32_t Read32(const Bytes& bytes, size_t offset) {
  return Read24(bytes, offset) | (static_cast<uint32_t>(bytes.at(offset + 3)) << 24);
}

TEST(ProcessorFormBlobTest, EveryByteIsTheStoredForm) {
  static_assert(sizeof(ProcessorFormBlob) == 161);
  const Bytes blob = BlobBytes(ProcessorFormBlob, sizeof(ProcessorFormBlob));

  size_t next = 0;
  for (const FormField& row : kFormBlobFields) {
    // The sizes summed so far must give the row's offset: four bytes at 0x00 put the next row at
    // 0x04, and its three bytes put the one after at 0x07. A mismatch stops the test, since the
    // rest of the table would be out of step.
    ASSERT_EQ(row.offset, next) << "the table of fields has a gap before " << row.field;
    const Bytes actual(blob.begin() + row.offset, blob.begin() + row.offset + row.bytes.size());
    EXPECT_EQ(actual, row.bytes) << row.field << " at offset 0x" << std::hex << row.offset;
    next += row.bytes.size();
  }
  // The gap check cannot notice rows missing at the end; this total does. The last row starts at
  // 0x9F and holds two bytes, which gives 0xA1, or 161.
  EXPECT_EQ(next, blob.size()) << "the fields cover the whole blob";
}

// Follows the opcodes by their own length bytes, without the field table, so it also proves that
// the headers chain together correctly.
TEST(ProcessorFormBlobTest, WalkingTheOpcodesVisitsElevenAndEndsAtTheBlobLength) {
  const Bytes blob = BlobBytes(ProcessorFormBlob, sizeof(ProcessorFormBlob));
  // The blob length counts its own four bytes, while the package length does not: 161 against 157.
  ASSERT_EQ(Read32(blob, 0), blob.size());
  ASSERT_EQ(Read24(blob, 4) + 4, blob.size()) << "one package fills the blob";

  std::vector<uint8_t> opcodes;
  int depth = 0;
  size_t offset = 8;  // behind the blob length and the package header
  while (offset < blob.size()) {
    const uint8_t opcode = blob[offset];
    // The low seven bits of the second byte are the length and the top bit says the opcode opens a
    // scope. The form set's 0xA7 is thus 39 bytes with a scope, leading from 0x08 to 0x2F.
    const uint8_t length = blob[offset + 1] & 0x7F;
    // A length below 2 would not cover the opcode's own header, and zero would keep the loop on
    // the same opcode forever.
    ASSERT_GE(length, 2) << "opcode at 0x" << std::hex << offset;
    opcodes.push_back(opcode);
    if ((blob[offset + 1] & 0x80) != 0) {
      ++depth;
    }
    if (opcode == 0x29) {
      --depth;
    }
    offset += length;
  }
  EXPECT_EQ(offset, 0xA1u);
  // The form set (0xA7) and the form (0x86) are the two openers, matched by the two 0x29 opcodes
  // at the end.
  EXPECT_EQ(depth, 0) << "every scope is closed";
  EXPECT_EQ(opcodes, (std::vector<uint8_t>{0x0E, 0x5F, 0x5F, 0x5C, 0x5C, 0x01, 0x03, 0x5F, 0x5F,
                                           0x29, 0x29}));
}

TEST(ProcessorPageConstantsTest, HaveTheirStoredValues) {
  Bytes guid(sizeof(EFI_GUID));
  // Copying the struct's memory compares the GUID in stored byte order, padding or field order
  // mistakes included.
  std::memcpy(guid.data(), &ProcessorFormSetGuid, sizeof(EFI_GUID));
  EXPECT_EQ(guid, kFormSetGuidBytes);
  // The form id and the start label share the number 0x1234 but are separate fields, at 0x67 and
  // 0x86 of the form blob, so each constant is checked.
  EXPECT_EQ(PROCESSOR_FORM_ID, 0x1234);
  EXPECT_EQ(LABEL_PROCESSOR_START, 0x1234);
  EXPECT_EQ(LABEL_PROCESSOR_END, 0x1235);
}

struct StringBlock {
  size_t offset;  // from the start of the package
  size_t size;    // the 0x14 byte and the text with its NUL
  std::u16string text;
};

// Block offsets count from the package start and blob_offset from the blob start, where the
// four-byte length comes first. The string at index 0 has id 1.
struct StringPackageLayout {
  const char* language;
  size_t blob_offset;
  uint32_t length;
  std::vector<StringBlock> strings;  // ids 1 to 7
  size_t end_block_offset;
};

// The length adds up as 52 header bytes, blocks of 17, 41 and 57, four empty blocks of 3 and one
// end byte: 180.
const StringPackageLayout kEnglishPackage = {
    "en-US",
    0x004,
    180,
    {
        {0x34, 17, u"English"},
        {0x45, 41, u"All Cpu Information"},
        {0x6E, 57, u"Display all cpu information"},
        {0xA7, 3, u""},
        {0xAA, 3, u""},
        {0xAD, 3, u""},
        {0xB0, 3, u""},
    },
    0xB3,
};

// Starts at 4 + 180 = 184, or 0x0B8. Its length is 52 + 19 + 57 + 139 + 4 * 3 + 1 = 280.
const StringPackageLayout kFrenchPackage = {
    "fr-FR",
    0x0B8,
    280,
    {
        {0x34, 19, u"Francais"},
        {0x47, 57, u"French: All Cpu Information"},
        {0x80, 139, u"French: Use driver's own configuration capbility to configure device"},
        {0x10B, 3, u""},
        {0x10E, 3, u""},
        {0x111, 3, u""},
        {0x114, 3, u""},
    },
    0x117,
};

// gtest finds this overload by the argument's type and uses it to print the parameter; it must
// stay in the same namespace as the struct.
void PrintTo(const StringPackageLayout& layout, std::ostream* out) { *out << layout.language; }

class ProcessorStringPackageTest : public testing::TestWithParam<StringPackageLayout> {
 protected:
  static Bytes Blob() { return BlobBytes(ProcessorStringsBlob, sizeof(ProcessorStringsBlob)); }
  // Cuts by the table's offset and length, not the blob's own length field, so the header test can
  // compare that field with an independent value.
  static Bytes Package(const StringPackageLayout& layout) {
    const Bytes blob = Blob();
    return Bytes(blob.begin() + layout.blob_offset,
                 blob.begin() + layout.blob_offset + layout.length);
  }
};

TEST(ProcessorStringsBlobTest, HoldsTheEnglishThenTheFrenchPackage) {
  static_assert(sizeof(ProcessorStringsBlob) == 464);
  const Bytes blob = BlobBytes(ProcessorStringsBlob, sizeof(ProcessorStringsBlob));
  // 0x01D0 is 464, the whole blob with this length field included.
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 4), (Bytes{0xD0, 0x01, 0x00, 0x00}));
  EXPECT_EQ(Read24(blob, 0x004), 180u);
  EXPECT_EQ(Read24(blob, 0x0B8), 280u);
  EXPECT_EQ(4u + 180u + 280u, blob.size());
}

TEST_P(ProcessorStringPackageTest, HeaderFieldsAreStored) {
  const StringPackageLayout& layout = GetParam();
  const Bytes package = Package(layout);
  EXPECT_EQ(Read24(package, 0x00), layout.length);
  EXPECT_EQ(package[0x03], 0x04) << "EFI_HII_PACKAGE_STRINGS";
  EXPECT_EQ(Read32(package, 0x04), 52u) << "HdrSize";
  EXPECT_EQ(Read32(package, 0x08), 52u) << "StringInfoOffset";
  // 32 zero bytes, from 0x0C up to the LanguageName field at 0x2C.
  EXPECT_EQ(Bytes(package.begin() + 0x0C, package.begin() + 0x2C), Bytes(32, 0))
      << "LanguageWindow";
  // The language name is a string id, not text: id 1 is \"English\" or \"Francais\" in the tables
  // above.
  EXPECT_EQ(Read16(package, 0x2C), 1u) << "LanguageName";
  const std::string language(layout.language);
  Bytes expected_language(language.begin(), language.end());
  expected_language.push_back(0);
  // Five characters and the NUL fill 0x2E to 0x33, so the header ends at 0x34, which is the 52
  // checked above and the offset of the first string block.
  EXPECT_EQ(Bytes(package.begin() + 0x2E, package.begin() + 0x34), expected_language);
}

TEST_P(ProcessorStringPackageTest, EveryStringBlockHasItsOffsetSizeAndText) {
  const StringPackageLayout& layout = GetParam();
  const Bytes package = Package(layout);
  for (size_t index = 0; index < layout.strings.size(); ++index) {
    const StringBlock& block = layout.strings[index];
    SCOPED_TRACE("string " + std::to_string(index + 1));
    // Guards the expectation itself before it is used: \"English\" has 7 characters, so 1 + 2 * 8
    // = 17 bytes.
    ASSERT_EQ(block.size, 1 + 2 * (block.text.size() + 1)) << "the table's own arithmetic";
    Bytes expected = {0x14};
    for (const char16_t character : block.text) {
      // Characters are two bytes, low byte first, so 'E' is stored as 45 00.
      expected.push_back(static_cast<uint8_t>(character));
      expected.push_back(static_cast<uint8_t>(character >> 8));
    }
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(Bytes(package.begin() + block.offset, package.begin() + block.offset + block.size),
              expected);
  }
  EXPECT_EQ(layout.end_block_offset, layout.length - 1u);
  EXPECT_EQ(package.at(layout.end_block_offset), 0x00) << "EFI_HII_SIBT_END";
}

// Finds the strings from StringInfoOffset and the terminators alone, without the table's offsets,
// as a reader that looks up a string by counting blocks must do.
TEST_P(ProcessorStringPackageTest, WalkingTheBlocksVisitsSevenStringsAndTheEnd) {
  const StringPackageLayout& layout = GetParam();
  const Bytes package = Package(layout);
  size_t offset = Read32(package, 0x08);
  std::vector<std::u16string> texts;
  // Any other block type ends the loop, which is why the type is checked again afterwards. A
  // package without an end block makes at() throw.
  while (package.at(offset) == 0x14) {
    ++offset;
    std::u16string text;
    for (char16_t character = static_cast<char16_t>(Read16(package, offset)); character != 0;
         character = static_cast<char16_t>(Read16(package, offset))) {
      text.push_back(character);
      offset += 2;
    }
    // Steps over the NUL, so that an empty string advances by three bytes in total: the type byte
    // and this terminator.
    offset += 2;
    texts.push_back(text);
  }
  ASSERT_EQ(package.at(offset), 0x00) << "the walk ends on the end block";
  EXPECT_EQ(offset + 1, layout.length) << "the end block is the package's last byte";
  // Must hold before the loop below, which uses the walked count to index the table's seven
  // strings.
  ASSERT_EQ(texts.size(), 7u);
  for (size_t index = 0; index < texts.size(); ++index) {
    EXPECT_EQ(texts[index], layout.strings[index].text) << "string " << index + 1;
  }
}

// The image carries the page's package list packed; what the driver registers is what unpacking
// writes, which must be the list header under the form set GUID, the blobs proved above without
// their length fields (the strings, then the form) and the end package, byte for byte.
TEST(ProcessorPageListBytesTest, UnpackingGivesTheHeaderTheStringsTheFormAndTheEndPackage) {
  // The filler makes leftovers visible: bytes that unpacking fails to write would otherwise keep
  // their earlier contents, possibly right from a previous call.
  memset(mProcessorPageList, 0xA5, sizeof(mProcessorPageList));
  UnpackProcessorPageList();
  Bytes expected = kFormSetGuidBytes;
  // The list length counts everything: 16 GUID bytes, 4 length bytes, 460 of strings, 157 of form
  // and 4 of end package.
  expected.insert(expected.end(), {0x81, 0x02, 0x00, 0x00});  // 641
  expected.insert(expected.end(), ProcessorStringsBlob + 4,
                  ProcessorStringsBlob + sizeof(ProcessorStringsBlob));
  expected.insert(expected.end(), ProcessorFormBlob + 4,
                  ProcessorFormBlob + sizeof(ProcessorFormBlob));
  // An end package is only a header: length 4 in three bytes, then type 0xDF.
  expected.insert(expected.end(), {0x04, 0x00, 0x00, 0xDF});
  EXPECT_EQ(BlobBytes(mProcessorPageList, sizeof(mProcessorPageList)), expected);
}

// The offsets the finished page list takes the stored packages apart at, read in the unpacked
// list: each must land on what it names.
TEST(ProcessorPageListBytesTest, TheLayoutPointsAtThePackagesTheLabelAndTheBlocks) {
  // Unpacks again so this test does not depend on another one having run first.
  UnpackProcessorPageList();
  const ProcessorPageLayout& layout = PROCESSOR_PAGE_LAYOUT;
  // 20 bytes of list header, then both string packages, 180 + 280.
  EXPECT_EQ(layout.FormPackage, 20u + 460u);
  EXPECT_EQ(mProcessorPageList[layout.FormPackage + 3], 0x02) << "form package type";
  EXPECT_EQ(mProcessorPageList[layout.FormSection], 0x5F) << "end label, a GUID opcode";
  // The number follows two header bytes, 16 GUID bytes and the kind byte, hence 19.
  EXPECT_EQ(mProcessorPageList[layout.FormSection + 19], 0x35) << "end label's number";
  // The start label's two number bytes end right where the end label begins, so the stored section
  // between the labels is empty and FormSection is the place where statements go in.
  EXPECT_EQ(mProcessorPageList[layout.FormSection - 2], 0x34) << "start label's number";
  for (size_t language = 0; language < 2; ++language) {
    SCOPED_TRACE(language);
    EXPECT_EQ(mProcessorPageList[layout.StringPackage[language] + 3], 0x04) << "string package";
    EXPECT_EQ(BlobBytes(mProcessorPageList + layout.TotalLineBlock[language], 6),
              (Bytes{0x14, 0x00, 0x00, 0x14, 0x00, 0x00}))
        << "strings 6 and 7, empty UCS-2 blocks";
    // Two empty blocks of three bytes lie between. In English, string 6 is at 0xAD of the package
    // and the end block at 0xB3.
    EXPECT_EQ(layout.EndBlock[language], layout.TotalLineBlock[language] + 6);
    EXPECT_EQ(mProcessorPageList[layout.EndBlock[language]], 0x00) << "the end block";
  }
  EXPECT_EQ(layout.StringPackage[0], 20u);
  // The end block is one byte and packages follow without padding, so the next one starts right
  // behind it.
  EXPECT_EQ(layout.StringPackage[1], layout.EndBlock[0] + 1);
  EXPECT_EQ(layout.FormPackage, layout.EndBlock[1] + 1);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ProcessorStringPackageTest,
                         testing::Values(kEnglishPackage, kFrenchPackage),
                         [](const testing::TestParamInfo<StringPackageLayout>& info) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // the hyphen goes: \"en-US\" becomes \"enUS\".
                           std::string name(info.param.language);
                           name.erase(name.find('-'), 1);
                           return name;
                         });

}  // namespace
