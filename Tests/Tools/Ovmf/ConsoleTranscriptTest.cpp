/*
 * Feeds console output to a ConsoleTranscript in chunks and checks the complete lines that come
 * out. The table-driven cases cover line ends, escape sequences and chunks cut at awkward places,
 * where the transcript has to carry its state from one Feed to the next. A separate test covers
 * the search by prefix.
 */
#include "Tools/Ovmf/ConsoleTranscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::ovmf {
namespace {

using Lines = std::vector<std::string>;

Lines Transcribe(const std::vector<std::string>& chunks) {
  ConsoleTranscript transcript;
  for (const std::string& chunk : chunks) {
    transcript.Feed(chunk);
  }
  return transcript.Lines();
}

struct TranscriptCase {
  const char* name;
  std::vector<std::string> chunks;
  Lines expected;
};

// GoogleTest calls this to print a parameter, so a failure shows the case name instead of raw
// bytes with escape characters.
void PrintTo(const TranscriptCase& item, std::ostream* out) { *out << item.name; }

class ConsoleTranscriptTest : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(ConsoleTranscriptTest, SeparatesTheLines) {
  EXPECT_EQ(Transcribe(GetParam().chunks), GetParam().expected);
}

// In TextSplitAcrossReads the carriage return and the line feed arrive in different chunks and
// still end one line. The last argument names each test after its case, so names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleTranscriptTest,
    ::testing::Values(
        TranscriptCase{"CrLfLines", {"ZPAGE lists 1\r\nZTSC 5\r\n"}, {"ZPAGE lists 1", "ZTSC 5"}},
        // The debug port ends its reports with a bare line feed.
        TranscriptCase{"DebugPortLineFeeds",
                       {"ZLOADER Zorvane.efi\r\nASSERT A.cpp(30): IioUds\nASSERT A.cpp(33): "
                        "PlatformInfo\nZLOADER Zorvane.efi status=0 ticks=1\r\n"},
                       {"ZLOADER Zorvane.efi", "ASSERT A.cpp(30): IioUds",
                        "ASSERT A.cpp(33): PlatformInfo", "ZLOADER Zorvane.efi status=0 ticks=1"}},
        TranscriptCase{"TextSplitAcrossReads", {"ZPA", "GE en-US ti", "tle All\r", "\n"},
                       {"ZPAGE en-US title All"}},
        TranscriptCase{"EscapeSequenceSplitAcrossReads", {"one\x1b[0", "5;01Htwo\r\n"},
                       {"one", "two"}},
        // Cursor placement and erasing separate what the screen shows in different places;
        // colour changes do not.
        TranscriptCase{"CursorPlacementEndsALine",
                       {"\x1b[2J\x1b[01;01HTitle\x1b[03;04HBody\x1b[0m\x1b[37m text\r\n"},
                       {"Title", "Body text"}},
        TranscriptCase{"BlankLinesDropped", {"\r\n  \r\n\r\nx\r\n"}, {"x"}},
        TranscriptCase{"UnfinishedLineNotYetComplete", {"done\r\npartial"}, {"done"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleTranscriptFindTest, FindsPrefixesFromAGivenLine) {
  ConsoleTranscript transcript;
  transcript.Feed("ZCHECK ready\r\nZCHECK browser-done 0\r\nZCHECK ready\r\n");
  // Find returns a line index counted from 0, or -1 if no line matches. The start index is
  // included in the search, and starting at 3, behind the last line, is allowed.
  EXPECT_EQ(transcript.Find("ZCHECK ready"), 0);
  EXPECT_EQ(transcript.Find("ZCHECK ready", 1), 2);
  EXPECT_EQ(transcript.Find("ZCHECK browser"), 1);
  EXPECT_EQ(transcript.Find("ZCHECK shutdown"), -1);
  EXPECT_EQ(transcript.Find("ZCHECK ready", 3), -1);
}

}  // namespace
}  // namespace zorvane::ovmf
