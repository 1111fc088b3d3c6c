// The page reader on the page the driver leaves in the simulated HII database of the default
// machine: it finds the page and prints it, in every format and language, as `zorvane simulate`
// does, and frees what it allocated.
#include "Application/ZorvanePage/PageReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "Application/ZorvanePage/PageFormats.h"
#include "Simulator/Description/DefaultMachine.h"
#include "Simulator/Machine/Machine.h"
#include "Tools/PageFields.h"
#include "Tools/ProcessorPage.h"

namespace zorvane::page {
namespace {

class BootedMachine {
 public:
  explicit BootedMachine(bool boot_driver) : machine_(sim::DefaultMachineDescription()) {
    if (boot_driver) {
      const sim::BootResult result =
          machine_.BootDriver(sim::DriverModule(sim::DriverModule::DefaultPath()));
      EXPECT_EQ(result.status, EFI_SUCCESS);
    }
  }
  [[nodiscard]] PageServices Services() {
    return {machine_.Firmware().BootServices(), machine_.Hii().DatabaseProtocol(),
            machine_.Hii().StringProtocol()};
  }
  [[nodiscard]] sim::Machine& Machine() { return machine_; }

 private:
  sim::Machine machine_;
};

// The page read in one language and printed in one format, as UTF-8.
std::string ReadAndFormat(const PageServices& services, const PageForm& form,
                          const char* language, PageFormat format) {
  std::vector<CHAR16*> texts(form.StatementCount);
  std::vector<PageLine> lines(form.StatementCount);
  CHAR16* title = nullptr;
  EXPECT_EQ(ReadPageText(services, form.Handle, language, form.Title, &title), EFI_SUCCESS);
  for (size_t index = 0; index < form.StatementCount; ++index) {
    EXPECT_EQ(ReadPageText(services, form.Handle, language, form.Prompts[index], &texts[index]),
              EFI_SUCCESS);
    lines[index] = {form.Prompts[index], texts[index]};
  }
  std::u16string text;
  WritePage({{form.Title, title}, lines.data(), lines.size()}, format,
            {[](void* context, const CHAR16* piece, UINTN length) {
               static_cast<std::u16string*>(context)->append(piece, length);
             },
             &text});
  for (CHAR16* line : texts) {
    ReleasePageText(services, line);
  }
  ReleasePageText(services, title);
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(EncodeUtf8(text.data(), text.size(), reinterpret_cast<UINT8*>(bytes.data())));
  return bytes;
}

std::string SimulatorPage(sim::Machine& machine, const char* language, tool::PageFormat format) {
  const tool::ProcessorPage page = tool::ReadProcessorPage(machine.Hii(), language);
  EXPECT_TRUE(page.page.has_value()) << page.error;
  std::ostringstream out;
  tool::WritePage(out, *page.page, format);
  return out.str();
}

TEST(PageReaderTest, PrintsThePageAsTheSimulatorDoes) {
  BootedMachine booted(true);
  sim::ScopedActiveFirmware active(booted.Machine().Firmware());
  const PageServices services = booted.Services();
  const size_t live_before = booted.Machine().Firmware().Pool().Statistics().live_blocks;
  PageForm form;
  ASSERT_EQ(ReadPageForm(services, &form), EFI_SUCCESS);
  EXPECT_EQ(form.PackageLists, 1u);
  EXPECT_EQ(form.Problem, nullptr);
  EXPECT_EQ(form.StatementCount, 1u + 8 * 96);
  for (const char* language : {"en-US", "fr-FR"}) {
    SCOPED_TRACE(language);
    EXPECT_EQ(ReadAndFormat(services, form, language, PageFormat::kText),
              SimulatorPage(booted.Machine(), language, tool::PageFormat::kText));
    EXPECT_EQ(ReadAndFormat(services, form, language, PageFormat::kLines),
              SimulatorPage(booted.Machine(), language, tool::PageFormat::kLines));
  }
  for (const char* language : {"en-US", "fr-FR"}) {
    SCOPED_TRACE(language);
    const tool::ProcessorPage page = tool::ReadProcessorPage(booted.Machine().Hii(), language);
    ASSERT_TRUE(page.page.has_value());
    const std::string json = ReadAndFormat(services, form, language, PageFormat::kJson);
    EXPECT_EQ(json, tool::PageJson(*page.page, tool::ReadPageFields(*page.page)).dump(2) + "\n")
        << "the page object of zorvane simulate --format json, byte for byte";
  }
  const nlohmann::json json =
      nlohmann::json::parse(ReadAndFormat(services, form, "en-US", PageFormat::kJson));
  EXPECT_EQ(json["total"], 96);
  ASSERT_EQ(json["cpus"].size(), 96u);
  const nlohmann::json& last = json["cpus"][95];
  EXPECT_EQ(last["cpu"], 95);
  EXPECT_EQ(last["cpuid"], "000606A6");
  EXPECT_EQ(last["family"], 6);
  EXPECT_EQ(last["model"], 106);
  EXPECT_EQ(last["core_mhz"], 2400);
  EXPECT_EQ(last["actual_mhz"], 2352) << "the second socket runs at 98%";
  EXPECT_EQ(last["llc_mb"], 2.0);
  ReleasePageForm(services, &form);
  EXPECT_EQ(booted.Machine().Firmware().Pool().Statistics().live_blocks, live_before)
      << "every buffer of the reader is released";
}

TEST(PageReaderTest, NoPageIsNotFoundAndAnUnknownLanguageIsRefused) {
  BootedMachine bare(false);
  {
    sim::ScopedActiveFirmware active(bare.Machine().Firmware());
    PageForm form;
    EXPECT_EQ(ReadPageForm(bare.Services(), &form), EFI_NOT_FOUND);
    EXPECT_EQ(form.Handle, nullptr);
    EXPECT_EQ(form.PackageLists, 0u);
  }
  BootedMachine booted(true);
  sim::ScopedActiveFirmware active(booted.Machine().Firmware());
  const PageServices services = booted.Services();
  PageForm form;
  ASSERT_EQ(ReadPageForm(services, &form), EFI_SUCCESS);
  CHAR16* text = nullptr;
  EXPECT_EQ(ReadPageText(services, form.Handle, "de-DE", form.Title, &text),
            EFI_INVALID_LANGUAGE);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(ReadPageText(services, form.Handle, "en-US", 0, &text), EFI_NOT_FOUND)
      << "a statement without a string";
  ReleasePageForm(services, &form);
}

}  // namespace
}  // namespace zorvane::page
