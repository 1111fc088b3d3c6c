// How PAUSEs advance the machine's clock when processors run at once, each on a host thread of
// its own (StartupAllAPs without single-thread mode).
//
// Processors share one timeline. Between two PAUSEs a processor's code takes no virtual time,
// as everywhere in this simulator. Alone (no concurrent run), a PAUSE advances the clock by one
// microsecond, as before. During a concurrent run, a PAUSE waits until every processor of the run
// that has not finished is in a PAUSE too; then one microsecond passes for all of them at once
// and they all go on. So a 100 us delay takes 100 us of shared time whether one processor or a
// thousand delay together (not 100 us per processor), and since time stands still while any of
// them computes, a counter a processor reads right after its wait has counted over exactly the
// interval it waited: the whole-microsecond counts stay exact under concurrency.
//
// A processor that finishes leaves the run; the others no longer wait for it. A processor that
// computes forever without pausing stops the clock for all (it would hang a sequential boot too).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Simulator/Hardware/VirtualClock.h"

namespace zorvane::sim {

class ProcessorTimeline {
 public:
  explicit ProcessorTimeline(VirtualClock& clock) : clock_(clock) {}
  ProcessorTimeline(const ProcessorTimeline&) = delete;
  ProcessorTimeline& operator=(const ProcessorTimeline&) = delete;

  // `processors` are about to run at once. Announced before any of them starts, so that time
  // cannot pass for the first one before the last one is under way. Throws std::logic_error
  // when a run is already in progress (runs do not nest).
  void BeginConcurrentRun(size_t processors);
  // One processor of the run has finished (returned or unwound).
  void FinishProcessor();

  // One PAUSE by the calling thread's processor; returns the time after it.
  uint64_t Pause();

  // Processors of the current run that have not finished (0 outside a run).
  [[nodiscard]] size_t RunningProcessors() const;

 private:
  void AdvanceLocked();

  VirtualClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable advanced_;
  size_t running_ = 0;   // processors of the run that have not finished
  size_t pausing_ = 0;   // of those, how many wait in a PAUSE for this microsecond to pass
  uint64_t round_ = 0;   // microseconds passed during concurrent runs
};

}  // namespace zorvane::sim
