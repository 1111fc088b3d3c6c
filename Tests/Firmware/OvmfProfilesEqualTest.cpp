// The fast profile's image against the qemu-q35 one on the same virtual machine: the fast image
// takes its other paths (the collectors at once, the page registered finished in one
// NewPackageList, no string call), and the page the firmware's HII database holds afterwards is
// the same, statement for statement, string id for string id, in both languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Firmware/OvmfTestSupport.h"
#include "Tools/Ovmf/DriverPhases.h"

namespace zorvane::ovmf::test {
namespace {

constexpr const char* kDefaultProfile = "qemu-q35";
constexpr const char* kFastProfile = "fast";

struct ProfileBoot {
  CheckerReport report;
  DriverPhases phases;
};

ProfileBoot BootProfile(const VirtualMachine& machine, const char* profile) {
  BootOptions options = machine.Boot();
  options.images.driver = ProfileDriverImage(profile);
  OvmfBoot boot(options);
  ProfileBoot result;
  const bool ready = boot.WaitForLine("ZCHECK ready", std::chrono::seconds(180)).has_value();
  result.report = ReadCheckerReport(boot.Transcript());
  if (!ready) {
    boot.KeepWorkDir();
    ADD_FAILURE() << profile << ": the page checker did not become ready; logs in "
                  << boot.WorkDir() << "; console:\n"
                  << ConsoleTail(boot);
    return result;
  }
  std::string why;
  const auto phases = ComputeDriverPhases(result.report.phase_marks, &why);
  EXPECT_TRUE(phases.has_value()) << profile << ": " << why;
  if (phases) {
    result.phases = *phases;
    std::printf("%s, %u processors: start-up %.0f us, collection %.0f us, page %.0f us, total "
                "%.0f us\n",
                profile, machine.processors, phases->Microseconds(phases->startup_ticks),
                phases->Microseconds(phases->collection_ticks),
                phases->Microseconds(phases->page_ticks), phases->Microseconds(phases->total_ticks));
  }
  ShutDownAndExpectExit(boot);
  return result;
}

class OvmfProfilesEqualTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(OvmfProfilesEqualTest, FastImageLeavesTheSamePage) {
#ifndef ZORVANE_FAST_PROFILE_BUILT
  GTEST_SKIP() << "the build has no fast profile (ZORVANE_PROFILES does not list it)";
#endif
  const VirtualMachine machine{.processors = GetParam()};
  const ProfileBoot standard = BootProfile(machine, kDefaultProfile);
  const ProfileBoot fast = BootProfile(machine, kFastProfile);
  ASSERT_TRUE(standard.report.checker_ready && fast.report.checker_ready);
  for (const ProfileBoot* boot : {&standard, &fast}) {
    EXPECT_TRUE(boot->report.problems.empty()) << boot->report.problems.front();
    EXPECT_TRUE(boot->report.exceptions.empty()) << boot->report.exceptions.front();
    ASSERT_TRUE(boot->report.driver_run.has_value());
    EXPECT_EQ(boot->report.driver_run->status, 0u);
  }

  // The fast image really took the other path: not one string call and no update, the page
  // registered finished in one package list.
  EXPECT_GT(standard.phases.string_calls, 0u);
  EXPECT_EQ(fast.phases.string_calls, 0u);
  EXPECT_EQ(fast.phases.list_updates, 0u);
  EXPECT_EQ(fast.phases.new_lists, 1u);

  const size_t statements = 1 + 8 * machine.processors;
  ASSERT_EQ(standard.report.prompt_ids.size(), statements);
  EXPECT_EQ(fast.report.prompt_ids, standard.report.prompt_ids)
      << "every statement keeps its string id";
  for (const char* language : {"en-US", "fr-FR"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(standard.report.pages.contains(language) && fast.report.pages.contains(language));
    const PageReadBack& expected = standard.report.pages.at(language);
    const PageReadBack& actual = fast.report.pages.at(language);
    EXPECT_TRUE(expected.complete && actual.complete);
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.lines, expected.lines);
    EXPECT_EQ(actual.lines, ExpectedPageLines(machine));
  }
}

INSTANTIATE_TEST_SUITE_P(ProcessorCounts, OvmfProfilesEqualTest, ::testing::Values(4u, 64u),
                         [](const auto& info) { return "Smp" + std::to_string(info.param); });

}  // namespace
}  // namespace zorvane::ovmf::test
