// The processor page as the driver left it in the simulated HII database, read back the way a
// setup browser and a firmware tool see it: the package list found by its form set GUID, the
// statements between the two labels of its form, and the page laid out in each language. The
// page's stored facts (GUID, labels, string ids, stored form size, titles) are written out here
// from the page's published layout, not taken from the driver's headers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Uefi/UefiBaseTypes.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"

namespace zorvane::test {

// {DBF338FE-93BE-46D6-ADF5-C17C2236D838}
inline constexpr EFI_GUID kProcessorFormSetGuid = {
    0xDBF338FE, 0x93BE, 0x46D6, {0xAD, 0xF5, 0xC1, 0x7C, 0x22, 0x36, 0xD8, 0x38}};
inline constexpr uint16_t kProcessorFormId = 0x1234;

// LABEL_PROCESSOR_START and LABEL_PROCESSOR_END as the stored form encodes them: GUID opcode,
// IfrExtensionGuid, extension kind 0 (label), the number low byte first.
inline constexpr std::array<uint8_t, 21> kStartLabel = {
    0x5F, 0x15, 0x35, 0x17, 0x0B, 0x0F, 0xA0, 0x87, 0x93, 0x41, 0xB2,
    0x66, 0x53, 0x8C, 0x38, 0xAF, 0x48, 0xCE, 0x00, 0x34, 0x12};
inline constexpr std::array<uint8_t, 21> kEndLabel = {
    0x5F, 0x15, 0x35, 0x17, 0x0B, 0x0F, 0xA0, 0x87, 0x93, 0x41, 0xB2,
    0x66, 0x53, 0x8C, 0x38, 0xAF, 0x48, 0xCE, 0x00, 0x35, 0x12};

inline constexpr EFI_STRING_ID kTotalLineStringId = 6;
inline constexpr EFI_STRING_ID kEmptyStringId = 7;
inline constexpr EFI_STRING_ID kHighestStoredStringId = 7;
inline constexpr size_t kStoredFormPackageLength = 157;
inline constexpr size_t kTextStatementLength = 8;

inline constexpr const char* kPageLanguages[] = {"en-US", "fr-FR"};
inline constexpr const char16_t* kPageTitles[] = {u"All Cpu Information",
                                                  u"French: All Cpu Information"};

// The order of one processor's eight lines on the page.
inline constexpr std::array<TableIndex, kTableCount> kDisplayOrder = {
    kCpuNameTable,    kCpuidTable,    kSteppingTable,   kMicrocodeTable,
    kPlatformIdTable, kCoreFreqTable, kActualFreqTable, kLlcSizeTable,
};

// What the page should show. A line without text stands for a statement whose string could not
// be made: it must carry prompt 0.
struct ExpectedPage {
  std::u16string total_line_en;  // u"" where string 6 keeps its stored empty text
  std::u16string total_line_fr;
  std::vector<std::optional<std::u16string>> lines;  // every added statement, in form order
};

// The lines of every processor block, in display order, all with text.
[[nodiscard]] std::vector<std::optional<std::u16string>> PageLines(
    const std::vector<ProcessorLines>& rows);

[[nodiscard]] std::u16string TotalLine(size_t processors);

struct TextStatement {
  EFI_STRING_ID prompt = 0;
  EFI_STRING_ID help = 0;
  EFI_STRING_ID text_two = 0;
};

// The processor page's form package as exported, and the TEXT statements strictly between the
// start and the end label inside form kProcessorFormId. `error` says what is wrong when the
// page or its section cannot be read (no package list, no form package, labels missing, out of
// order, or something other than a TEXT statement between them).
struct PageSection {
  EFI_HII_HANDLE handle = nullptr;
  std::vector<uint8_t> form_package;
  std::vector<TextStatement> statements;
  std::string error;
};
[[nodiscard]] PageSection ReadPageSection(const sim::SimulatedHiiDatabase& hii);

// Checks the page against `expected`, through the raw form package and through the browser view
// in en-US and fr-FR: titles, the total line (string 6) first, then every added statement with
// its text (the same in both languages) or prompt 0, Help and TextTwo 7, the form package grown
// by 8 bytes a statement, and both labels still in place around the section.
void ExpectProcessorPage(const sim::SimulatedHiiDatabase& hii, const ExpectedPage& expected);

// No package list under the processor form set GUID.
void ExpectNoProcessorPage(const sim::SimulatedHiiDatabase& hii);

}  // namespace zorvane::test
