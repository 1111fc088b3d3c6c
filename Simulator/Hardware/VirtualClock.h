// The machine's one clock. Virtual time advances only in whole microseconds (a PAUSE costs one,
// every other operation nothing), so a counter whose rate is a whole number of MHz counts an exact
// number of ticks over any interval and a test can compute what the driver will measure.
#pragma once

#include <atomic>
#include <cstdint>

namespace zorvane::sim {

class VirtualClock {
 public:
  [[nodiscard]] uint64_t NowMicroseconds() const { return now_us_.load(std::memory_order_relaxed); }
  void Advance(uint64_t microseconds) { now_us_.fetch_add(microseconds, std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> now_us_{0};
};

// Ticks of a counter running at rate_hz over elapsed_us: floor(elapsed_us * rate_hz / 10^6).
[[nodiscard]] constexpr uint64_t TicksOver(uint64_t rate_hz, uint64_t elapsed_us) {
  constexpr unsigned __int128 kMicrosecondsPerSecond = 1'000'000;
  return static_cast<uint64_t>(static_cast<unsigned __int128>(rate_hz) * elapsed_us /
                               kMicrosecondsPerSecond);
}

// A free-running counter on the virtual clock that software may load: it counts on from the
// value written.
class ClockedCounter {
 public:
  ClockedCounter(const VirtualClock& clock, uint64_t rate_hz)
      : clock_(&clock), rate_hz_(rate_hz), start_us_(clock.NowMicroseconds()) {}

  [[nodiscard]] uint64_t Read() const {
    return base_ + TicksOver(rate_hz_, clock_->NowMicroseconds() - start_us_);
  }
  void Load(uint64_t value) {
    base_ = value;
    start_us_ = clock_->NowMicroseconds();
  }
  [[nodiscard]] uint64_t RateHz() const { return rate_hz_; }

 private:
  const VirtualClock* clock_;
  uint64_t rate_hz_;
  uint64_t base_ = 0;
  uint64_t start_us_;
};

}  // namespace zorvane::sim
