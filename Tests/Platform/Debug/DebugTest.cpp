// The debug facility: which messages reach the port under which settings, the assertion report
// and what follows it. The output and the two processor primitives are recorders here (the
// facility's only ways out: Platform/Debug/DebugOutput.h and Platform/Arch/ArchPrimitives.h), so
// every byte sent and every breakpoint is seen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Arch/ArchPrimitives.h"
#include "Platform/BuildSettings.h"
#include "Platform/Debug/AssertionSite.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Debug/DebugCore.h"
#include "Platform/Debug/ReportTexts.h"
#include "Tests/Platform/Debug/AssertionListEntries.h"
#include "Tests/Platform/Debug/DebugOutputRecorder.h"

namespace {

struct Traps {
  int breakpoints = 0;
  int dead_loops = 0;
};
Traps traps;

// Clears the output recorder and the traps.
void ResetRecorders() {
  zorvane::test::ClearRecordedDebugOutput();
  traps = Traps{};
}

const std::string& Port() { return zorvane::test::RecordedDebugOutput().text; }

}  // namespace

void ArchBreakpoint() { ++traps.breakpoints; }
void ArchDeadLoop() { ++traps.dead_loops; }

namespace {

constexpr UINT32 kAllLevels = 0xFFFFFFFF;

class DebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecorders();
    saved_level_ = PcdDebugPatchableLevel;
  }
  void TearDown() override { PcdDebugPatchableLevel = saved_level_; }

 private:
  UINT32 saved_level_ = 0;
};

struct GatingCase {
  const char* name;
  DebugSettings settings;
  UINT32 patchable;
  UINTN level;
  bool sent;
};

TEST_F(DebugTest, MessageIsConsideredOnlyWhenEnabledAndBothLevelsPass) {
  const GatingCase cases[] = {
      {"the driver's settings let nothing through", {0x1F, kAllLevels}, 0, DEBUG_ERROR, false},
      {"patched level lets errors through", {0x1F, kAllLevels}, 0x80000000, DEBUG_ERROR, true},
      {"patched level for errors stops information",
       {0x1F, kAllLevels},
       0x80000000,
       DEBUG_INFO,
       false},
      {"messages bit clear", {0x1D, kAllLevels}, kAllLevels, DEBUG_ERROR, false},
      {"only the messages bit", {0x02, kAllLevels}, kAllLevels, DEBUG_INFO, true},
      {"fixed level excludes the level", {0x1F, 0x40}, kAllLevels, DEBUG_ERROR, false},
      {"fixed level includes the level", {0x1F, 0x40}, kAllLevels, DEBUG_INFO, true},
      {"level of several bits, one in each setting", {0x1F, 0x01}, 0x02, 0x03, true},
      {"level zero", {0x1F, kAllLevels}, kAllLevels, 0, false},
  };
  for (const GatingCase& c : cases) {
    EXPECT_EQ(DebugPrintLevelEnabledWith(c.settings, c.patchable, c.level), c.sent) << c.name;
  }
}

TEST_F(DebugTest, MessageGoesOutWholeAfterTheLevelTest) {
  PcdDebugPatchableLevel = 0;
  DebugPrint<"value %d\n">(DEBUG_ERROR, 7);
  EXPECT_EQ(Port(), "");
  PcdDebugPatchableLevel = static_cast<UINT32>(DEBUG_ERROR);
  DebugPrint<"value %d\n">(DEBUG_ERROR, 7);
  EXPECT_EQ(Port(), "value 7\n");
  EXPECT_EQ(zorvane::test::RecordedDebugOutput().writes, 1);
}

TEST_F(DebugTest, LongMessageIsSentTruncatedTo255Bytes) {
  const std::string long_text(400, 'y');
  PcdDebugPatchableLevel = static_cast<UINT32>(DEBUG_ERROR);
  DebugPrint<"%a!">(DEBUG_ERROR, long_text.c_str());
  EXPECT_EQ(zorvane::test::RecordedDebugOutput().writes, 1);
  EXPECT_EQ(Port(), std::string(255, 'y'));
}

// Whatever the levels say: the format's absence is the caller's error.
TEST_F(DebugTest, NullFormatIsReportedAsAnAssertion) {
  PcdDebugPatchableLevel = 0;
  DEBUG_MESSAGE(DEBUG_ERROR, nullptr);
  EXPECT_EQ(Port().rfind("ASSERT Debug.h(", 0), 0u) << Port();
  EXPECT_NE(Port().find("): Format != ((void *) 0)\n"), std::string::npos);
  EXPECT_EQ(traps.breakpoints, 1);
}

struct AssertCase {
  const char* name;
  UINT8 mask;
  bool reported;
  int breakpoints;
  int dead_loops;
};

TEST_F(DebugTest, AssertionReportAndWhatFollowsIt) {
  const AssertCase cases[] = {
      {"driver settings: report, then breakpoint", 0x1F, true, 1, 0},
      {"q35 settings: report only", 0x0F, true, 0, 0},
      {"dead loop when the breakpoint bit is clear", 0x21, true, 0, 1},
      {"breakpoint wins over the dead loop", 0x31, true, 1, 0},
      {"assertions off: nothing", 0x3E, false, 0, 0},
  };
  for (const AssertCase& c : cases) {
    ResetRecorders();
    DebugAssertWith({c.mask, kAllLevels}, "Collector.cpp", 123, "Index < Count");
    EXPECT_EQ(Port(), c.reported ? "ASSERT Collector.cpp(123): Index < Count\n" : "") << c.name;
    EXPECT_EQ(traps.breakpoints, c.breakpoints) << c.name;
    EXPECT_EQ(traps.dead_loops, c.dead_loops) << c.name;
  }
}

TEST_F(DebugTest, AssertionReportIsTruncatedTo255Bytes) {
  const std::string long_expression(300, 'e');
  DebugAssertWith({0x01, kAllLevels}, "File.cpp", 1, long_expression.c_str());
  ASSERT_EQ(Port().size(), 255u);
  EXPECT_EQ(Port().rfind("ASSERT File.cpp(1): eee", 0), 0u);
}

// The public macros under the build's settings (default profile: mask 0x1F, fixed level all,
// writable level 0 at load).
TEST_F(DebugTest, MacrosUnderTheBuildSettings) {
  static_assert(PcdDebugFeatureMask == 0x1F && PcdDebugPatchableLevelInitial == 0,
                "these expectations are for the default profile");
  const int line = __LINE__ + 1;
  ASSERT(1 + 1 == 3);
  EXPECT_EQ(Port(), "ASSERT DebugTest.cpp(" + std::to_string(line) + "): 1 + 1 == 3\n");
  EXPECT_EQ(traps.breakpoints, 1);

  ResetRecorders();
  ASSERT(1 + 1 == 2);
  const void* present = &traps;
  ASSERT_NOT_NULL(present);
  EXPECT_EQ(Port(), "");

  const void* absent = nullptr;
  ASSERT_NOT_NULL(absent);
  EXPECT_NE(Port().find("): absent != ((void *) 0)\n"), std::string::npos);
}

TEST_F(DebugTest, StatusAssertionWithTheWritableLevelAtZero) {
  PcdDebugPatchableLevel = 0;
  ASSERT_EFI_ERROR(EFI_SUCCESS);
  EXPECT_EQ(Port(), "");

  ASSERT_EFI_ERROR(EFI_NOT_FOUND);
  EXPECT_EQ(Port().rfind("ASSERT DebugTest.cpp(", 0), 0u) << Port();
  EXPECT_NE(Port().find("): !EFI_ERROR (Status)\n"), std::string::npos);
  EXPECT_EQ(Port().find("ASSERT_EFI_ERROR"), std::string::npos);
}

TEST_F(DebugTest, StatusAssertionWithTheWritableLevelPatched) {
  PcdDebugPatchableLevel = static_cast<UINT32>(DEBUG_ERROR);
  ASSERT_EFI_ERROR(EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Port().rfind("\nASSERT_EFI_ERROR (Status = Out of Resources)\nASSERT "
                         "DebugTest.cpp(",
                         0),
            0u)
      << Port();

  ResetRecorders();
  DEBUG_MESSAGE(DEBUG_INFO, "The mNumberofCpus in Zorvane is %d\n", UINTN{96});
  EXPECT_EQ(Port(), "");
  PcdDebugPatchableLevel = static_cast<UINT32>(DEBUG_INFO);
  DEBUG_MESSAGE(DEBUG_INFO, "The mNumberofCpus in Zorvane is %d\n", UINTN{96});
  EXPECT_EQ(Port(), "The mNumberofCpus in Zorvane is 96\n");
}

using zorvane::test::ListEntries;

std::vector<std::string> ListedAssertionFiles() { return ListEntries(ASSERTION_FILE_NAMES); }

std::string ReportText(UINTN number) {
  char buffer[DEBUG_TEXT_BUFFER_SIZE];
  return ReportTextInto(buffer, sizeof(buffer), number);
}

std::string FileNameOfSite(UINT32 site) {
  return ReportText(REPORT_TEXT_FIRST_FILE + AssertionSiteFileNumber(site) - 1);
}

// Every listed file name and text comes back whole from the packed texts, in list order, and a
// text is cut to the buffer it is put into.
TEST(ReportTextsTest, EveryFileNameAndTextComesBackWhole) {
  UINTN number = REPORT_TEXT_FIRST_FILE;
  for (const std::string& name : ListedAssertionFiles()) {
    EXPECT_EQ(ReportText(number++), name);
  }
  EXPECT_EQ(number, REPORT_TEXT_FIRST_ASSERTION);
  for (const std::string& text : ListEntries(ASSERTION_TEXTS)) {
    EXPECT_EQ(ReportText(number++), text);
  }

  char small[5];
  std::memset(small, '#', sizeof(small));
  EXPECT_EQ(std::string(ReportTextInto(small, 4, REPORT_TEXT_FIRST_FILE)),
            ListedAssertionFiles().front().substr(0, 3));
  EXPECT_EQ(small[4], '#');
}

// Sends both reports and expects the same bytes and the same breakpoints.
template <typename ByName, typename BySite>
void ExpectSameReport(ByName by_name, BySite by_site) {
  ResetRecorders();
  by_name();
  const std::string expected = Port();
  const int breakpoints = traps.breakpoints;
  ResetRecorders();
  by_site();
  EXPECT_EQ(Port(), expected);
  EXPECT_EQ(traps.breakpoints, breakpoints);
}

// A status assertion's site holds its fixed text, as the macro builds it.
constexpr UINT32 kStatusAssertionText = NumberInList(ASSERTION_TEXTS, ZORVANE_STATUS_ASSERTION_TEXT);

// A site given as a number reports exactly what the site given by name reports, for every
// listed file, the three kinds (a text and a pointer's name passed along) and lines at both ends
// of the range.
TEST_F(DebugTest, ReportsAtANumberedSiteMatchThoseByName) {
  const std::vector<std::string> names = ListedAssertionFiles();
  ASSERT_GE(names.size(), 2u);
  PcdDebugPatchableLevel = static_cast<UINT32>(DEBUG_ERROR);
  for (const std::string& name : names) {
    for (const UINTN line : {UINTN{1}, UINTN{412}, UINTN{ASSERTION_SITE_LINE_MASK}}) {
      SCOPED_TRACE(name + ":" + std::to_string(line));
      const UINT32 site = AssertionSiteOf(name.c_str(), line);
      ASSERT_NE(site, 0u);
      for (const AssertionKind kind :
           {AssertionKind::Text, AssertionKind::NotNull, AssertionKind::Status}) {
        const UINT32 with_kind = AssertionSiteWith(site, kind, 0);
        EXPECT_EQ(FileNameOfSite(with_kind), name);
        EXPECT_EQ(AssertionSiteLine(with_kind), line);
        EXPECT_EQ(AssertionSiteKind(with_kind), kind);
      }
      ExpectSameReport([&] { DebugAssert(name.c_str(), line, "Index < Count"); },
                       [&] {
                         DebugAssertAtSite(AssertionSiteWith(site, AssertionKind::Text, 0),
                                           AssertionArgument("Index < Count"));
                       });
      ExpectSameReport([&] { DebugAssertNotNull(name.c_str(), line, "Table"); },
                       [&] {
                         DebugAssertAtSite(AssertionSiteWith(site, AssertionKind::NotNull, 0),
                                           AssertionArgument("Table"));
                       });
      ExpectSameReport([&] { DebugAssertEfiError(name.c_str(), line, EFI_NOT_FOUND); },
                       [&] {
                         DebugAssertAtSite(AssertionSiteWith(site, AssertionKind::Status,
                                                             kStatusAssertionText),
                                           AssertionArgument(EFI_NOT_FOUND));
                       });
    }
  }
}

// A site whose number holds its text reports that text, for every listed text, as an assertion of
// its own and as a not-null one, in the first and the last listed file.
TEST_F(DebugTest, ReportsOfEveryListedText) {
  const std::vector<std::string> files = ListedAssertionFiles();
  const std::vector<std::string> texts = ListEntries(ASSERTION_TEXTS);
  for (const std::string& file : {files.front(), files.back()}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(file + ": " + text);
      const UINT32 number = NumberInList(ASSERTION_TEXTS, text.c_str());
      ASSERT_NE(number, 0u);
      const UINT32 site = AssertionSiteOf(file.c_str(), 77);
      EXPECT_EQ(AssertionSiteTextNumber(AssertionSiteWith(site, AssertionKind::Text, number)),
                number);
      ExpectSameReport(
          [&] { DebugAssert(file.c_str(), 77, text.c_str()); },
          [&] { DebugAssertAtListedSite(AssertionSiteWith(site, AssertionKind::Text, number)); });
      ExpectSameReport(
          [&] { DebugAssertNotNull(file.c_str(), 77, text.c_str()); },
          [&] {
            DebugAssertAtListedSite(AssertionSiteWith(site, AssertionKind::NotNull, number));
          });
    }
  }
}

// Names the list does not hold, and lines past the site's range, have no number: their
// assertions report by name.
TEST(AssertionSiteTest, NoNumberOutsideTheList) {
  const std::string first = ListedAssertionFiles().front();
  const struct {
    std::string name;
    UINTN line;
  } cases[] = {
      {"DebugTest.cpp", 10},
      {first.substr(0, first.size() - 1), 10},
      {first + "x", 10},
      {"", 10},
      {first, UINTN{ASSERTION_SITE_LINE_MASK} + 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AssertionSiteOf(c.name.c_str(), c.line), 0u) << c.name << ":" << c.line;
  }
  static_assert(AssertionSiteOf(__FILE_NAME__, __LINE__) == 0,
                "the test's own assertions take the named form");

  const std::string text = ListEntries(ASSERTION_TEXTS).front();
  for (const std::string& other : {text.substr(0, text.size() - 1), text + "x", std::string()}) {
    EXPECT_EQ(NumberInList(ASSERTION_TEXTS, other.c_str()), 0u) << other;
  }
  EXPECT_EQ(NumberInList(ASSERTION_TEXTS, nullptr), 0u);
}

}  // namespace
