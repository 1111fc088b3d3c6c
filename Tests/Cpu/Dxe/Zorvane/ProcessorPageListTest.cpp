// The page registered finished in one package list (the fast profile's driver module) against the
// page built string by string (the default profile's), each booted on its own copy of the same
// simulated machine: the exported package lists must be the same bytes, and with them every
// statement, every string id and every text in en-US and fr-FR. The call counts show that the
// fast module really registered the finished list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Simulator/Hii/FormBrowserView.h"
#include "Simulator/Machine/Machine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"
#include "Tests/Cpu/Dxe/Zorvane/VariedMachine.h"

namespace zorvane::test {
namespace {

constexpr size_t kLinesPerProcessor = 8;
constexpr uint32_t kHighestStringId = 0xFFFF;

// The fast profile's module beside the default one in the same build tree.
std::filesystem::path FastDriverPath() {
  return sim::DriverModule::DefaultPath().parent_path().parent_path() / "fast" /
         "libZorvane.so";
}

// The fast profile starts from the QEMU q35 profile, whose chipset decodes the PCI Express
// window at 0xB0000000 rather than the default profile's 0x80000000; the machine it boots on
// differs in that alone.
constexpr uint64_t kDefaultProfilePcieBase = 0x80000000;
constexpr uint64_t kFastProfilePcieBase = 0xB0000000;

// A varied machine whose lines also differ in length (a processor number of one to four digits,
// now and then a disabled processor with prefixes only), so a block boundary or an id that slips
// shows up.
sim::MachineDescription EqualityMachine(size_t count, uint64_t pcie_base) {
  sim::MachineDescription description = VariedMachine("finished list equality machine", count);
  description.pcie_base = pcie_base;
  for (size_t n = 0; n < count; ++n) {
    description.processors[n].enabled = count == 1 || n % 37 != 5;
  }
  return description;
}

struct BootedPage {
  sim::BootResult result;
  EFI_HII_HANDLE handle = nullptr;
  std::vector<uint8_t> exported;
  uint64_t new_strings = 0;
  uint64_t set_strings = 0;
  uint64_t updates = 0;
  uint64_t exports = 0;
  uint64_t new_lists = 0;
};

BootedPage BootPage(sim::Machine& machine, const std::filesystem::path& module) {
  BootedPage page;
  page.result = machine.BootDriver(sim::DriverModule(module));
  page.handle = machine.Hii().FindPackageList(kProcessorFormSetGuid);
  if (page.handle != nullptr) {
    page.exported = machine.Hii().Export(page.handle).value_or(std::vector<uint8_t>{});
  }
  page.new_strings = machine.Hii().CallCount(sim::HiiOperation::NewString);
  page.set_strings = machine.Hii().CallCount(sim::HiiOperation::SetString);
  page.updates = machine.Hii().CallCount(sim::HiiOperation::UpdatePackageList);
  page.exports = machine.Hii().CallCount(sim::HiiOperation::ExportPackageLists);
  page.new_lists = machine.Hii().CallCount(sim::HiiOperation::NewPackageList);
  return page;
}

void ExpectCleanBoot(const BootedPage& page) {
  ASSERT_FALSE(page.result.aborted) << *page.result.aborted;
  EXPECT_EQ(page.result.status, EFI_SUCCESS);
  EXPECT_TRUE(page.result.pool_errors.empty());
  EXPECT_EQ(page.result.breakpoints, 0u);
  EXPECT_EQ(page.result.uart_output, "");
  // Only the TSC frequency cell that start-up installs in the configuration table stays.
  EXPECT_EQ(page.result.leaks.size(), 1u);
  ASSERT_NE(page.handle, nullptr);
}

// Reported as the first offset that differs, not as two lists of a megabyte.
void ExpectSameBytes(const std::vector<uint8_t>& fast, const std::vector<uint8_t>& reference) {
  EXPECT_EQ(fast.size(), reference.size());
  const auto [at, unused] = std::mismatch(fast.begin(), fast.end(), reference.begin(),
                                          reference.end());
  EXPECT_TRUE(at == fast.end() && fast.size() == reference.size())
      << "the exported lists first differ at offset " << (at - fast.begin());
}

// Every statement of the form in one language: the ids and what the browser resolves.
void ExpectSameStatements(const sim::SimulatedHiiDatabase& fast_hii, EFI_HII_HANDLE fast_handle,
                          const sim::SimulatedHiiDatabase& reference_hii,
                          EFI_HII_HANDLE reference_handle, const char* language,
                          size_t expected_statements) {
  const sim::BrowserViewResult fast =
      sim::ViewFormSet(fast_hii, fast_handle, language, &kProcessorFormSetGuid);
  const sim::BrowserViewResult reference =
      sim::ViewFormSet(reference_hii, reference_handle, language, &kProcessorFormSetGuid);
  ASSERT_TRUE(fast.page) << fast.error;
  ASSERT_TRUE(reference.page) << reference.error;
  const auto fast_statements = fast.page->Statements();
  const auto reference_statements = reference.page->Statements();
  ASSERT_EQ(fast_statements.size(), expected_statements) << language;
  ASSERT_EQ(reference_statements.size(), expected_statements) << language;
  size_t differing = 0;
  for (size_t index = 0; index < expected_statements; ++index) {
    const sim::BrowserStatement& a = *fast_statements[index];
    const sim::BrowserStatement& b = *reference_statements[index];
    const bool same = a.prompt.id == b.prompt.id && a.prompt.resolution == b.prompt.resolution &&
                      a.prompt.text == b.prompt.text && a.help.id == b.help.id &&
                      a.text_two == b.text_two;
    if (!same && ++differing <= 3) {
      ADD_FAILURE() << language << " statement " << index << ": prompt " << a.prompt.id << " \""
                    << sim::DisplayText(a.prompt) << "\" against " << b.prompt.id << " \""
                    << sim::DisplayText(b.prompt) << "\"";
    }
  }
  EXPECT_EQ(differing, 0u) << language;
}

// Every id the lists can hold, in both languages, read through the database.
void ExpectSameStrings(const sim::SimulatedHiiDatabase& fast_hii, EFI_HII_HANDLE fast_handle,
                       const sim::SimulatedHiiDatabase& reference_hii,
                       EFI_HII_HANDLE reference_handle) {
  for (const char* language : kPageLanguages) {
    size_t differing = 0;
    for (uint32_t id = 1; id <= kHighestStringId; ++id) {
      const auto string_id = static_cast<EFI_STRING_ID>(id);
      if (fast_hii.GetString(fast_handle, string_id, language) !=
              reference_hii.GetString(reference_handle, string_id, language) &&
          ++differing <= 3) {
        ADD_FAILURE() << language << " string " << id << " differs";
      }
    }
    EXPECT_EQ(differing, 0u) << language;
  }
}

struct EqualityCase {
  const char* name;
  size_t processors;
};

void PrintTo(const EqualityCase& equality, std::ostream* out) { *out << equality.name; }

class ProcessorPageListTest : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(ProcessorPageListTest, ThePageEqualsTheStringByStringPage) {
  const EqualityCase& equality = GetParam();
  sim::Machine reference_machine(EqualityMachine(equality.processors, kDefaultProfilePcieBase));
  sim::Machine fast_machine(EqualityMachine(equality.processors, kFastProfilePcieBase));

  const BootedPage reference = BootPage(reference_machine, sim::DriverModule::DefaultPath());
  const BootedPage fast = BootPage(fast_machine, FastDriverPath());
  ExpectCleanBoot(reference);
  ExpectCleanBoot(fast);
  if (HasFatalFailure()) {
    return;
  }

  // The fast module made no string call, no export and no update: one NewPackageList.
  EXPECT_EQ(fast.new_strings, 0u);
  EXPECT_EQ(fast.set_strings, 0u);
  EXPECT_EQ(fast.updates, 0u);
  EXPECT_EQ(fast.exports, 0u);
  EXPECT_EQ(fast.new_lists, 1u);
  EXPECT_GT(reference.new_strings, 0u);

  // The simulated database holds string packages parsed and encodes them afresh on export, the
  // same way whichever path filled them; the exported lists therefore compare byte for byte.
  ExpectSameBytes(fast.exported, reference.exported);

  const size_t statements = 1 + kLinesPerProcessor * equality.processors;
  for (const char* language : kPageLanguages) {
    ExpectSameStatements(fast_machine.Hii(), fast.handle, reference_machine.Hii(),
                         reference.handle, language, statements);
  }
  ExpectSameStrings(fast_machine.Hii(), fast.handle, reference_machine.Hii(), reference.handle);

  // And the page is the page the description implies, not merely the same mistake twice.
  const std::vector<ProcessorLines> rows = ExpectedProcessorRows(
      fast_machine.Description(), *fast_machine.Firmware().TscFrequencyEntry());
  std::vector<std::optional<std::u16string>> lines = PageLines(rows);
  const size_t new_ids = kHighestStringId - kHighestStoredStringId;
  for (size_t index = new_ids; index < lines.size(); ++index) {
    lines[index] = std::nullopt;  // the ids ran out: prompt 0, as string by string
  }
  ExpectProcessorPage(fast_machine.Hii(),
                      ExpectedPage{.total_line_en = TotalLine(equality.processors),
                                   .total_line_fr = TotalLine(equality.processors),
                                   .lines = lines});
}

// 8,200 processors want 65,600 new strings; ids 8 to 0xFFFF hold the first 65,528 of them and
// the remaining 72 lines carry prompt 0 on both paths.
INSTANTIATE_TEST_SUITE_P(
    Machines, ProcessorPageListTest,
    ::testing::Values(EqualityCase{"OneProcessor", 1}, EqualityCase{"NinetySixProcessors", 96},
                      EqualityCase{"FourThousandNinetySixProcessors", 4096},
                      EqualityCase{"EightThousandTwoHundredProcessorsRunOutOfIds", 8200}),
    [](const ::testing::TestParamInfo<EqualityCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace zorvane::test
