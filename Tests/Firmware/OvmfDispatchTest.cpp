// Zorvane dispatched by the firmware itself: the qemu-q35 profile's Zorvane.ffs inserted into the
// DXE volume of a copy of OVMF's code, no loader, the page checker as the boot application. The
// page is the one the loader path leaves, the driver ran during DXE, and the DXE dispatcher obeys
// dependency expressions (a test driver behind one that names a protocol nobody installs is
// never started, and the boot goes on).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Platform/Uefi/HiiProtocols.h"
#include "Tests/Firmware/OvmfTestSupport.h"
#include "Tests/Support/ScratchFiles.h"
#include "Tools/FirmwareVolume/FirmwareFileBuilder.h"
#include "Tools/FirmwareVolume/FirmwareFileInsert.h"
#include "Tools/FirmwareVolume/ZorvaneDriverFile.h"

#ifndef ZORVANE_DEPEX_PROBE
#error "ZORVANE_DEPEX_PROBE names the test suite's DepexProbe.efi"
#endif

namespace zorvane::ovmf::test {
namespace {

using namespace std::chrono_literals;

// Where the boot phase begins: the boot manager's first line (Debian's OVMF announces every boot
// option it loads, "BdsDxe: loading Boot0001 ..."), which comes before the boot application's.
std::ptrdiff_t BootManagerStart(const ConsoleTranscript& transcript) {
  return transcript.Find("BdsDxe: ");
}

class OvmfDispatchTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(OvmfDispatchTest, DispatchedPageIsTheLoadersPage) {
  const VirtualMachine loaded{.processors = GetParam()};
  const VirtualMachine dispatched{.processors = GetParam(), .dispatched = true};
  CheckerBoot loader = BootToChecker(loaded);
  const auto loader_ms = loader.boot->Elapsed();
  CheckerBoot firmware = BootToChecker(dispatched);
  const auto dispatched_ms = firmware.boot->Elapsed();
  ASSERT_TRUE(loader.report.checker_ready && firmware.report.checker_ready);
  std::printf("-smp %u: to the page checker in %lld ms with the loader, %lld ms dispatched\n",
              GetParam(), static_cast<long long>(loader_ms.count()),
              static_cast<long long>(dispatched_ms.count()));
  ::testing::Test::RecordProperty("loader_boot_ms", std::to_string(loader_ms.count()));
  ::testing::Test::RecordProperty("dispatched_boot_ms", std::to_string(dispatched_ms.count()));

  const CheckerReport& report = firmware.report;
  EXPECT_TRUE(report.problems.empty()) << report.problems.front();
  EXPECT_TRUE(report.exceptions.empty()) << report.exceptions.front();
  EXPECT_FALSE(report.driver_run.has_value()) << "no loader started the driver";
  EXPECT_EQ(report.package_lists, 1u);
  ASSERT_EQ(report.prompt_ids.size(), 1 + 8 * GetParam());
  EXPECT_EQ(report.prompt_ids, loader.report.prompt_ids) << "every statement keeps its string id";
  for (const char* language : {"en-US", "fr-FR"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(report.pages.contains(language) && loader.report.pages.contains(language));
    const PageReadBack& expected = loader.report.pages.at(language);
    const PageReadBack& actual = report.pages.at(language);
    EXPECT_TRUE(expected.complete && actual.complete);
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.lines, expected.lines);
  }
  EXPECT_EQ(report.pages.at("en-US").lines, ExpectedPageLines(dispatched));

  // The driver ran during DXE: its debug port's reports (plain OVMF has neither platform record)
  // came before the boot manager, so before the boot application started, and its TSC frequency
  // entry was already there when the application looked.
  const ConsoleTranscript& transcript = firmware.boot->Transcript();
  const std::ptrdiff_t boot_manager = BootManagerStart(transcript);
  ASSERT_GE(boot_manager, 0) << ConsoleTail(*firmware.boot, 60);
  ASSERT_LT(boot_manager, transcript.Find("ZPAGE "));
  std::vector<std::string> early_reports;
  for (std::ptrdiff_t index = 0; index < boot_manager; ++index) {
    if (transcript.Lines()[index].starts_with("ASSERT")) {
      early_reports.push_back(transcript.Lines()[index]);
    }
  }
  ASSERT_EQ(early_reports.size(), 2 * GetParam()) << ConsoleTail(*firmware.boot, 60);
  for (size_t index = 0; index < early_reports.size(); ++index) {
    EXPECT_TRUE(early_reports[index].ends_with(index % 2 == 0 ? ": IioUds" : ": PlatformInfo"))
        << early_reports[index];
  }
  ASSERT_TRUE(report.tsc_frequency_hz.has_value())
      << "the TSC frequency entry is in the configuration table when the checker looks";
  EXPECT_GT(*report.tsc_frequency_hz, 0u);

  ShutDownAndExpectExit(*loader.boot);
  ShutDownAndExpectExit(*firmware.boot);
}

INSTANTIATE_TEST_SUITE_P(ProcessorCounts, OvmfDispatchTest, ::testing::Values(1u, 4u, 16u),
                         [](const auto& info) { return "Smp" + std::to_string(info.param); });

// The test driver as a firmware file of its own name, held back until every protocol of
// `protocols` is installed.
std::filesystem::path ProbeFile(const std::filesystem::path& folder, const EFI_GUID& name,
                                std::span<const EFI_GUID> protocols, const std::string& file) {
  const firmware::Bytes image = firmware::ReadWholeFile(ZORVANE_DEPEX_PROBE);
  firmware::DriverFileContents contents;
  contents.file_guid = name;
  contents.dependency_expression = firmware::BuildDependencyExpression(protocols);
  contents.image = image;
  contents.name = "DepexProbe";
  contents.version = "test";
  const firmware::Bytes ffs = firmware::BuildDriverFile(contents);
  const std::filesystem::path path = folder / file;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(ffs.data()), static_cast<std::streamsize>(ffs.size()));
  return path;
}

TEST(OvmfDispatchDependencyTest, ADriverWaitingForAProtocolThatNeverComesIsNotStarted) {
  // A protocol GUID of this test's own, which nothing in the firmware installs.
  constexpr EFI_GUID kNeverInstalled = {
      0x5A0F3E1C, 0x2B7D, 0x4C8E, {0x9F, 0x61, 0x0D, 0x3A, 0xB2, 0x47, 0xE8, 0x15}};
  constexpr EFI_GUID kWaitsForever = {
      0xC3E2B0A1, 0x6D5F, 0x4E8A, {0xB1, 0x0C, 0x7D, 0x2E, 0x91, 0x44, 0x3A, 0x01}};
  constexpr EFI_GUID kWaitsForHii = {
      0xC3E2B0A1, 0x6D5F, 0x4E8A, {0xB1, 0x0C, 0x7D, 0x2E, 0x91, 0x44, 0x3A, 0x02}};
  const zorvane::test::ScratchDirectory folder;
  const EFI_GUID never[] = {EFI_HII_DATABASE_PROTOCOL_GUID, kNeverInstalled};
  const EFI_GUID hii[] = {EFI_HII_DATABASE_PROTOCOL_GUID};
  BootOptions options = VirtualMachine{.processors = 2}.Boot();
  options.volume_boot = VolumeBoot::kPageChecker;
  options.dispatched_files = {ProbeFile(folder.Path(), kWaitsForever, never, "never.ffs"),
                              ProbeFile(folder.Path(), kWaitsForHii, hii, "hii.ffs")};
  OvmfBoot boot(options);
  const bool ready = boot.WaitForLine("ZCHECK ready", 180s).has_value();
  if (!ready) {
    boot.KeepWorkDir();
  }
  ASSERT_TRUE(ready) << "the boot went on to the boot application; logs in " << boot.WorkDir()
                     << "\n" << ConsoleTail(boot);
  const ConsoleTranscript& transcript = boot.Transcript();
  EXPECT_GE(transcript.Find("ZPROBE started C3E2B0A1-6D5F-4E8A-B10C-7D2E91443A02"), 0)
      << "the probe whose protocols are there was started:\n" << ConsoleTail(boot, 80);
  EXPECT_LT(transcript.Find("ZPROBE started C3E2B0A1-6D5F-4E8A-B10C-7D2E91443A01"), 0)
      << "the probe waiting for a protocol that never comes was started";
  // Without Zorvane in the flash there is no page and no TSC frequency entry: the entry that
  // dispatched boots find is the driver's.
  const CheckerReport report = ReadCheckerReport(transcript);
  EXPECT_EQ(report.package_lists, 0u);
  EXPECT_FALSE(report.tsc_frequency_hz.has_value());
  EXPECT_TRUE(report.exceptions.empty()) << report.exceptions.front();
  ShutDownAndExpectExit(boot);
}

}  // namespace
}  // namespace zorvane::ovmf::test
