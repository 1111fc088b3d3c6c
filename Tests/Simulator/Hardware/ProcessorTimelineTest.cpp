// Processors that pause at once share the clock in lockstep: one microsecond per round in which
// every running processor pauses, none while any of them computes.
#include "Simulator/Hardware/ProcessorTimeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "Platform/Arch/ArchPrimitives.h"
#include "Simulator/Hardware/SimulatedHardware.h"
#include "Tests/Simulator/Hardware/HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

// Runs body(i) for i in [0, count) at once, announced to the timeline before any starts, each
// counted out when its body returns.
template <typename Body>
void RunAtOnce(ProcessorTimeline& timeline, size_t count, Body body) {
  timeline.BeginConcurrentRun(count);
  std::vector<std::thread> threads;
  for (size_t index = 0; index < count; ++index) {
    threads.emplace_back([&timeline, &body, index] {
      body(index);
      timeline.FinishProcessor();
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

TEST(ProcessorTimelineTest, AlonePauseAdvancesOneMicrosecond) {
  VirtualClock clock;
  ProcessorTimeline timeline(clock);
  EXPECT_EQ(timeline.Pause(), 1u);
  EXPECT_EQ(timeline.Pause(), 2u);
  EXPECT_EQ(clock.NowMicroseconds(), 2u);
  EXPECT_EQ(timeline.RunningProcessors(), 0u);
}

// Processor i pauses 10 x (i + 1) times and sees the clock step by exactly one each time; the
// run lasts as long as its longest wait, not the sum of them.
TEST(ProcessorTimelineTest, ConcurrentPausesPassTogetherAndFinishedProcessorsStopCounting) {
  constexpr size_t kProcessors = 12;
  VirtualClock clock;
  clock.Advance(500);
  ProcessorTimeline timeline(clock);
  std::vector<std::vector<uint64_t>> seen(kProcessors);

  RunAtOnce(timeline, kProcessors, [&](size_t index) {
    for (size_t pause = 0; pause < 10 * (index + 1); ++pause) {
      seen[index].push_back(timeline.Pause());
    }
  });

  EXPECT_EQ(clock.NowMicroseconds(), 500u + 10 * kProcessors);
  for (size_t index = 0; index < kProcessors; ++index) {
    SCOPED_TRACE(index);
    ASSERT_EQ(seen[index].size(), 10 * (index + 1));
    for (size_t pause = 0; pause < seen[index].size(); ++pause) {
      EXPECT_EQ(seen[index][pause], 500u + pause + 1);
    }
  }
  EXPECT_EQ(timeline.RunningProcessors(), 0u);
  EXPECT_EQ(timeline.Pause(), 500u + 10 * kProcessors + 1) << "alone again after the run";
}

TEST(ProcessorTimelineTest, RunsDoNotNest) {
  VirtualClock clock;
  ProcessorTimeline timeline(clock);
  timeline.BeginConcurrentRun(2);
  EXPECT_THROW(timeline.BeginConcurrentRun(1), std::logic_error);
  timeline.FinishProcessor();
  timeline.FinishProcessor();
  EXPECT_EQ(timeline.RunningProcessors(), 0u);
}

// Through the Arch* backend: every processor clears its APERF, waits 100 PAUSEs and reads it,
// all at once. Each count is exactly 100 us at its own rate, and the access log (shared by all,
// under the bus lock) holds every processor's accesses.
TEST(ProcessorTimelineTest, CountersStayExactWhenProcessorsMeasureAtOnce) {
  constexpr uint32_t kProcessors = 32;
  constexpr uint64_t kWaitUs = 100;
  MachineDescription description = test::OneProcessorMachine("concurrent counters");
  description.processors.clear();
  for (uint32_t index = 0; index < kProcessors; ++index) {
    description.processors.push_back(ProcessorDescription{
        .nominal_ratio = static_cast<uint8_t>(10 + index % 20),
        .effective_percent = 50 + index,
    });
  }
  SimulatedHardware hardware(description);
  ScopedActiveHardware active(hardware);
  std::vector<uint64_t> counts(kProcessors);

  RunAtOnce(hardware.Timeline(), kProcessors, [&](size_t index) {
    ScopedExecutingProcessor executing(static_cast<uint32_t>(index));
    ArchWriteMsr(msr::kAperf, 0);
    for (uint64_t pause = 0; pause < kWaitUs; ++pause) {
      ArchPause();
    }
    counts[index] = ArchReadMsr(msr::kAperf);
  });

  EXPECT_EQ(hardware.Clock().NowMicroseconds(), kWaitUs);
  for (uint32_t index = 0; index < kProcessors; ++index) {
    EXPECT_EQ(counts[index], TicksOver(hardware.Processor(index).MsrRateHz(msr::kAperf), kWaitUs))
        << "processor " << index;
  }
  std::vector<size_t> accesses(kProcessors);
  for (const AccessRecord& record : hardware.Log().Of(AccessKind::kMsr)) {
    ++accesses.at(record.processor);
  }
  EXPECT_EQ(accesses, std::vector<size_t>(kProcessors, 2));
}

}  // namespace
}  // namespace zorvane::sim
