/*
 * Makes the host threads of a concurrent run meet once per virtual microsecond: the last processor
 * to pause, or the departure of the only one still awaited, advances the clock and wakes the rest,
 * with one mutex guarding the counts and the round number.
 */
#include "Simulator/Hardware/ProcessorTimeline.h"

#include <stdexcept>

namespace zorvane::sim {

void ProcessorTimeline::BeginConcurrentRun(size_t processors) {
  const std::lock_guard lock(mutex_);
  if (running_ != 0) {
    throw std::logic_error("a concurrent run of processors began while another was in progress");
  }
  running_ = processors;
  pausing_ = 0;
}

void ProcessorTimeline::FinishProcessor() {
  const std::lock_guard lock(mutex_);
  if (running_ == 0) {
    return;
  }
  --running_;
  // The one that left may have been the last the others were waiting for.
  if (running_ != 0 && pausing_ == running_) {
    AdvanceLocked();
  }
}

uint64_t ProcessorTimeline::Pause() {
  std::unique_lock lock(mutex_);
  if (running_ == 0) {
    clock_.Advance(1);
    return clock_.NowMicroseconds();
  }
  ++pausing_;
  if (pausing_ == running_) {
    AdvanceLocked();
  } else {
    const uint64_t round = round_;
    // The wait tests the round number, not pausing_, so it outlasts spurious wakeups and still
    // ends if a woken processor pauses again before this thread runs.
    advanced_.wait(lock, [&] { return round_ != round; });
  }
  return clock_.NowMicroseconds();
}

size_t ProcessorTimeline::RunningProcessors() const {
  const std::lock_guard lock(mutex_);
  return running_;
}

void ProcessorTimeline::AdvanceLocked() {
  clock_.Advance(1);
  pausing_ = 0;
  ++round_;
  advanced_.notify_all();
}

}  // namespace zorvane::sim
