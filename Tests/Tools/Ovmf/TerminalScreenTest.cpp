/*
 * Feeds terminal output with escape sequences to a TerminalScreen and asks what a viewer would
 * then see, by row and by text. Escape sequences count rows and columns from 1, while FindRow and
 * RowText count rows from 0, so the expected numbers are one lower than those in the fed text.
 */
#include "Tools/Ovmf/TerminalScreen.h"

#include <gtest/gtest.h>

namespace zorvane::ovmf {
namespace {

// The firmware's setup browser draws with absolute cursor placement and PC-ANSI box drawing.
TEST(TerminalScreenTest, PlacesTextWhereTheCursorWasSent) {
  TerminalScreen screen(31, 100);
  screen.Feed("\x1b[2J\x1b[01;01H\xda\xc4\xc4\xbf\x1b[02;41HAll Cpu Information"
              "\x1b[05;04HTotal CPU Number: 2\x1b[06;04HCPU0\x1b[07;04HCPUID: 00050654");
  EXPECT_EQ(screen.FindRow("All Cpu Information"), 1);
  // Column 41 leaves 40 blanks before the text; blanks after it are not part of the row's text.
  EXPECT_EQ(screen.RowText(1), std::string(40, ' ') + "All Cpu Information");
  EXPECT_EQ(screen.RowText(4), "   Total CPU Number: 2");
  EXPECT_EQ(screen.FindRow("CPU"), 4) << "the first row that holds the text";
  // The start row is itself searched: CPU0 stands in row 5. The CPUID line is in row 6, so a
  // search from row 7 finds nothing.
  EXPECT_EQ(screen.FindRow("CPU", 5), 5);
  EXPECT_EQ(screen.FindRow("CPUID: 00050654", 7), -1);
  EXPECT_FALSE(screen.Contains("Esc=Exit"));
}

TEST(TerminalScreenTest, ShowsWhatTheLastDrawingLeft) {
  TerminalScreen screen(25, 80);
  screen.Feed("\x1b[10;01HDevice Manager");
  EXPECT_TRUE(screen.Contains("Device Manager"));
  screen.Feed("\x1b[2J\x1b[10;01HDevices List");
  EXPECT_FALSE(screen.Contains("Device Manager"));
  EXPECT_EQ(screen.FindRow("Devices List"), 9);
}

}  // namespace
}  // namespace zorvane::ovmf
