/*
 * Reads the processor page back from the simulated HII database and compares it with what a test
 * expects. The package list is found by GUID and exported, its first form package is cut out, and
 * the opcodes are walked to collect the text statements between the two labels. The check then
 * looks at the same page twice: as raw statements with their string ids, and as the browser view
 * in both languages. Read errors travel as text in the result, so the check can stop with the
 * reason before it compares anything.
 */
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "Simulator/Hii/FormBrowserView.h"

namespace zorvane::test {
namespace {

// A 16-byte GUID and a 4-byte list length.
constexpr size_t kListHeaderLength = 20;
// Three length bytes and the type byte; the length counts this header too.
constexpr size_t kPackageHeaderLength = 4;
constexpr uint8_t kFormsPackageType = 0x02;
constexpr uint8_t kFormOpCode = 0x01;
constexpr uint8_t kFormMapOpCode = 0x5D;
constexpr uint8_t kTextOpCode = 0x03;
// Large pages are compared line by line; past this many differences the rest is only counted.
constexpr size_t kReportedDifferences = 5;

// The index is not checked here, so both bytes must lie inside the vector.
uint16_t Read16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t Read24(const std::vector<uint8_t>& bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | static_cast<uint32_t>(bytes[offset + 2]) << 16;
}

// The length is compared first, which keeps std::equal inside the opcode. The header byte is
// compared as well, so a label with its scope bit set does not match.
bool OpCodeIs(const std::vector<uint8_t>& package, size_t offset, size_t length,
              const std::array<uint8_t, 21>& expected) {
  return length == expected.size() &&
         std::equal(expected.begin(), expected.end(), package.begin() + offset);
}

std::optional<std::vector<uint8_t>> FirstFormPackage(const std::vector<uint8_t>& list,
                                                     std::string& error) {
  for (size_t offset = kListHeaderLength; offset + kPackageHeaderLength <= list.size();) {
    const uint32_t length = Read24(list, offset);
    // A length under 4 could stall the walk at zero, and one past the list would make the copy
    // below run over its end.
    if (length < kPackageHeaderLength || offset + length > list.size()) {
      error = "package at list offset " + std::to_string(offset) + " has length " +
              std::to_string(length);
      return std::nullopt;
    }
    if (list[offset + 3] == kFormsPackageType) {
      // The copy keeps the package header, so offsets in it count from the package start and its
      // length field equals its size.
      return std::vector<uint8_t>(list.begin() + static_cast<std::ptrdiff_t>(offset),
                                  list.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
    offset += length;
  }
  error = "the package list has no form package";
  return std::nullopt;
}

// The statements between the labels of form kProcessorFormId, or an error.
std::string ReadSection(const std::vector<uint8_t>& package, std::vector<TextStatement>& out) {
  const size_t end = Read24(package, 0);
  // Empty until a form opcode is met, and an empty optional equals no id, so a start label ahead
  // of the first form is not accepted.
  std::optional<uint16_t> form;
  bool in_section = false;
  for (size_t offset = kPackageHeaderLength; offset < end;) {
    if (offset + 2 > end) {
      return "opcode header past the package end at offset " + std::to_string(offset);
    }
    const uint8_t opcode = package[offset];
    const size_t length = package[offset + 1] & 0x7F;
    // Both bounds matter: below 2 the walk could stand still, and past the end the field reads
    // would leave the package.
    if (length < 2 || offset + length > end) {
      return "opcode at offset " + std::to_string(offset) + " has length " +
             std::to_string(length);
    }
    // This state is tested first, so a new form or a second start label inside the section is
    // reported as a foreign opcode and not followed.
    if (in_section) {
      // The section is complete here; opcodes behind the end label are not looked at.
      if (OpCodeIs(package, offset, length, kEndLabel)) {
        return "";
      }
      if (opcode != kTextOpCode || length != kTextStatementLength) {
        return "opcode " + std::to_string(opcode) + " of length " + std::to_string(length) +
               " between the labels at offset " + std::to_string(offset);
      }
      // Prompt, help and second text are 16-bit string ids right behind the two header bytes.
      out.push_back(TextStatement{Read16(package, offset + 2), Read16(package, offset + 4),
                                  Read16(package, offset + 6)});
    } else if (opcode == kFormOpCode || opcode == kFormMapOpCode) {
      form = Read16(package, offset + 2);
    } else if (form == kProcessorFormId && OpCodeIs(package, offset, length, kStartLabel)) {
      in_section = true;
    } else if (OpCodeIs(package, offset, length, kEndLabel)) {
      return "end label before the start label at offset " + std::to_string(offset);
    }
    offset += length;
  }
  // Reached only when the package ran out without an end label; the flag tells which label was
  // missing.
  return in_section ? "no end label behind the start label" : "no start label in the form";
}

// Compares the common part item by item and the sizes separately, so one missing line still shows
// where the contents drift apart. Failures are not fatal.
template <typename Item, typename Describe>
void ExpectSameSequence(const char* what, const std::vector<Item>& actual,
                        const std::vector<Item>& expected, Describe describe) {
  EXPECT_EQ(actual.size(), expected.size()) << what;
  size_t differences = 0;
  for (size_t index = 0; index < std::min(actual.size(), expected.size()); ++index) {
    if (actual[index] == expected[index]) {
      continue;
    }
    // With 12 differing items, five are described and the check below reports the total of 12.
    if (++differences <= kReportedDifferences) {
      ADD_FAILURE() << what << " #" << index << ": " << describe(actual[index])
                    << ", expected " << describe(expected[index]);
    }
  }
  EXPECT_EQ(differences, 0u) << what << ": items that differ";
}

std::string Describe(const std::optional<std::u16string>& line) {
  return line ? "\"" + Narrow(*line) + "\"" : "prompt 0";
}

}  // namespace

// One entry per table and row, the rows one after the other: with eight tables, entry 8 is the
// first line of the second processor.
std::vector<std::optional<std::u16string>> PageLines(const std::vector<ProcessorLines>& rows) {
  std::vector<std::optional<std::u16string>> lines;
  for (const ProcessorLines& row : rows) {
    for (const TableIndex table : kDisplayOrder) {
      lines.emplace_back(row[table]);
    }
  }
  return lines;
}

std::u16string TotalLine(size_t processors) {
  // Keeps at most the first five digits, so 8 stays \"8\" and 123456 would give \"12345\".
  const std::string count = std::to_string(processors).substr(0, 5);
  return u"Total CPU Number: " + std::u16string(count.begin(), count.end());
}

PageSection ReadPageSection(const sim::SimulatedHiiDatabase& hii) {
  PageSection section;
  section.handle = hii.FindPackageList(kProcessorFormSetGuid);
  if (section.handle == nullptr) {
    section.error = "no package list under the processor form set GUID";
    return section;
  }
  const std::optional<std::vector<uint8_t>> list = hii.Export(section.handle);
  if (!list) {
    section.error = "the package list does not export";
    return section;
  }
  // The helper writes its reason straight into section.error, so the early return below already
  // carries it.
  std::optional<std::vector<uint8_t>> package = FirstFormPackage(*list, section.error);
  if (!package) {
    return section;
  }
  // Moved in before the walk, so the form package is there for the caller even when the labels
  // cannot be read.
  section.form_package = std::move(*package);
  section.error = ReadSection(section.form_package, section.statements);
  return section;
}

void ExpectProcessorPage(const sim::SimulatedHiiDatabase& hii, const ExpectedPage& expected) {
  const PageSection section = ReadPageSection(hii);
  ASSERT_EQ(section.error, "");

  // The raw section: one 8-byte TEXT statement per line, Help and TextTwo 7, and a new string
  // id for every line that has one.
  EXPECT_EQ(section.form_package.size(),
            kStoredFormPackageLength + kTextStatementLength * expected.lines.size());
  std::vector<bool> has_prompt;
  std::vector<bool> expected_prompt;
  std::set<EFI_STRING_ID> prompts;
  size_t bad_ids = 0;
  for (const TextStatement& statement : section.statements) {
    has_prompt.push_back(statement.prompt != 0);
    // A prompt of 0 is allowed any number of times. Others must be above 7 and new, which the
    // failed insert into the set reveals. A statement counts once, however many of its ids are
    // wrong.
    bad_ids += statement.help != kEmptyStringId || statement.text_two != kEmptyStringId ||
               (statement.prompt != 0 && (statement.prompt <= kHighestStoredStringId ||
                                          !prompts.insert(statement.prompt).second));
  }
  EXPECT_EQ(bad_ids, 0u) << "statements with Help or TextTwo other than 7, or whose prompt is "
                            "a stored or repeated string id";
  for (const std::optional<std::u16string>& line : expected.lines) {
    expected_prompt.push_back(line.has_value());
  }
  // Compares presence only, which shows a misplaced prompt 0 in the raw form before texts come
  // into play.
  ExpectSameSequence("statement has a prompt", has_prompt, expected_prompt,
                     [](bool present) { return present ? "a prompt" : "prompt 0"; });

  // The page as the browser shows it, in each language: the same lines in both.
  const std::u16string* total_lines[] = {&expected.total_line_en, &expected.total_line_fr};
  for (size_t language = 0; language < std::size(kPageLanguages); ++language) {
    SCOPED_TRACE(kPageLanguages[language]);
    const sim::BrowserViewResult view =
        sim::ViewFormSet(hii, section.handle, kPageLanguages[language], &kProcessorFormSetGuid);
    ASSERT_TRUE(view.page) << view.error;
    EXPECT_EQ(view.page->title.text, kPageTitles[language]);
    // Asks the database for string 6 directly; the prompt check below proves that the page really
    // shows it.
    EXPECT_EQ(hii.GetString(section.handle, kTotalLineStringId, kPageLanguages[language]),
              *total_lines[language]);

    const std::vector<const sim::BrowserStatement*> statements = view.page->Statements();
    // The extra one is the form's stored text statement, which stands ahead of the start label and
    // shows the total line. A wrong count stops here, before statements[0] is used.
    ASSERT_EQ(statements.size(), 1 + expected.lines.size());
    EXPECT_EQ(statements[0]->prompt.id, kTotalLineStringId);
    EXPECT_EQ(statements[0]->prompt.text, *total_lines[language]);

    std::vector<std::optional<std::u16string>> shown;
    for (size_t index = 1; index < statements.size(); ++index) {
      const sim::ResolvedString& prompt = statements[index]->prompt;
      if (prompt.resolution == sim::StringResolution::kResolved) {
        shown.emplace_back(prompt.text);
      } else if (prompt.resolution == sim::StringResolution::kNoString) {
        shown.emplace_back(std::nullopt);
      } else {
        // A marker text keeps an id that fails to resolve apart from prompt 0, which would
        // otherwise pass as an expected line without text.
        shown.emplace_back(u"<a string id the language does not have>");
      }
    }
    ExpectSameSequence("line", shown, expected.lines,
                       [](const std::optional<std::u16string>& line) { return Describe(line); });
  }
}

void ExpectNoProcessorPage(const sim::SimulatedHiiDatabase& hii) {
  EXPECT_EQ(hii.FindPackageList(kProcessorFormSetGuid), nullptr);
  // Stricter than the lookup above: the database must hold no package list at all, under whatever
  // GUID.
  EXPECT_EQ(hii.Handles().size(), 0u);
}

}  // namespace zorvane::test
