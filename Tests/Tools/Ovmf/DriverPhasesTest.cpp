/*
 * Builds one set of phase marks by hand and checks the durations, counts and table that are
 * computed from it. ComputeDriverPhases subtracts marks from one another and takes the median of
 * repeated samples. It gives no result if a needed mark or the clock rate is missing or the marks
 * are out of order. Tests of the failures change a copy of the same marks, so each differs from
 * the good set in one point.
 */
#include "Tools/Ovmf/DriverPhases.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zorvane::ovmf {
namespace {

// At this rate 1,000 ticks are one microsecond, so expected times can be read off the marks.
DriverPhaseMarks Marks() {
  DriverPhaseMarks marks;
  marks.tsc_frequency_hz = 1'000'000'000;  // one tick a nanosecond
  marks.ticks = {{"mp-count-entry", 2'000'000},  {"mp-count-return", 2'100'000},
                 {"all-aps-entry", 2'200'000},   {"all-aps-return", 30'100'000},
                 {"new-list-entry", 30'200'000}, {"update-list-return", 39'000'000},
                 {"return", 40'200'000}};
  marks.calls = {{"NewString", 10}, {"SetString", 12}, {"UpdatePackageList", 1}};
  marks.inside = {{"StartupAllAPs", 27'500'000}, {"AllocatePool", 40'000}, {"FreePool", 60'000}};
  // Five samples of each part of the floor, one of them held up by the host.
  marks.idle_dispatch = {{"serial", {7'000'000}},
                         {"parallel", {3'100'000, 2'900'000, 9'000'000, 3'000'000, 3'200'000}}};
  marks.samples = {{"floor-list", {410'000, 400'000, 2'000'000, 390'000, 420'000}},
                   {"code-page", {190'000, 0, 210'000, 200'000, 5'000'000}}};
  return marks;
}

TEST(DriverPhasesTest, SplitsTheDriversTimeAtItsFirmwareCalls) {
  const auto phases = ComputeDriverPhases(Marks());
  ASSERT_TRUE(phases.has_value());
  EXPECT_EQ(phases->startup_ticks, 2'000'000u);
  // From mp-count-return to all-aps-return: 30,100,000 - 2,100,000.
  EXPECT_EQ(phases->collection_ticks, 28'000'000u) << "GetNumberOfProcessors' return onwards";
  // From new-list-entry to return: 40,200,000 - 30,200,000.
  EXPECT_EQ(phases->page_ticks, 10'000'000u);
  EXPECT_EQ(phases->total_ticks, 40'200'000u);
  EXPECT_DOUBLE_EQ(phases->Microseconds(phases->page_ticks), 10'000.0);
  EXPECT_EQ(phases->string_calls, 22u);
  EXPECT_EQ(phases->list_updates, 1u);
  EXPECT_EQ(phases->idle_serial_ticks, 7'000'000u);
  // Sorted, the samples are 2.9, 3.0, 3.1, 3.2 and 9.0 million. Their mean would be 4.24 million,
  // pulled up by the one slow sample.
  EXPECT_EQ(phases->idle_parallel_ticks, 3'100'000u) << "the median sample";
  EXPECT_EQ(phases->floor_list_ticks, 410'000u) << "the median sample";
  EXPECT_EQ(phases->code_page_ticks, 200'000u) << "the median sample";
  EXPECT_EQ(phases->steps.before_dispatch_ticks, 100'000u);
  // This is the time inside StartupAllAPs, not the 27,900,000 ticks between the two all-aps marks.
  EXPECT_EQ(phases->steps.dispatch_ticks, 27'500'000u);
  EXPECT_EQ(phases->steps.list_build_ticks, 100'000u);
  EXPECT_EQ(phases->steps.new_list_ticks, 0u) << "not marked";
  EXPECT_EQ(phases->steps.after_list_ticks, 0u) << "no new-list-return mark";
  // AllocatePool and FreePool together: 40,000 + 60,000.
  EXPECT_EQ(phases->steps.pool_ticks, 100'000u);
}

// A boot that did not reach a phase, or marks from the wrong order, give no phases rather than
// a negative or made-up duration.
TEST(DriverPhasesTest, RefusesMissingOrDisorderedMarks) {
  DriverPhaseMarks missing = Marks();
  missing.ticks.erase("new-list-entry");
  std::string why;
  EXPECT_FALSE(ComputeDriverPhases(missing, &why).has_value());
  EXPECT_EQ(why, "no mark new-list-entry");

  DriverPhaseMarks disordered = Marks();
  // Tick 1 lies before all-aps-return, and subtracting in that order would wrap around in an
  // unsigned type.
  disordered.ticks["new-list-entry"] = 1;
  EXPECT_FALSE(ComputeDriverPhases(disordered, &why).has_value());
  EXPECT_EQ(why, "marks out of order");

  DriverPhaseMarks no_rate = Marks();
  no_rate.tsc_frequency_hz.reset();
  EXPECT_FALSE(ComputeDriverPhases(no_rate).has_value());
}

TEST(DriverPhasesTest, CollectionFloorCountsEveryProcessorAndTheBootstrapOnceMore) {
  // The values fit 1,000 microseconds plus 100 for each processor and 100 more: 1,000 + 2 * 100 =
  // 1,200, and 1,000 + 256 * 100 = 26,600.
  EXPECT_EQ(CollectionFloorMicroseconds(1), 1'200u);
  EXPECT_EQ(CollectionFloorMicroseconds(255), 26'600u);
}

TEST(DriverPhasesTest, TableShowsEveryPhaseInMicrosecondsAndTicks) {
  std::ostringstream out;
  WritePhaseTable(out, {{"qemu-q35", 16, *ComputeDriverPhases(Marks())}});
  // The 2700 is the collection floor for 16 processors, 1,000 + 17 * 100. The column widths are
  // part of the expected text, so a change of layout fails here too.
  EXPECT_NE(out.str().find("qemu-q35      16         2000        28000        10000        40200"
                           "       2700       22       1        7000        3100"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("qemu-q35      16      2000000     28000000     10000000     40200000"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace zorvane::ovmf
