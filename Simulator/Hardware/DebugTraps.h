// What the processors' debug instructions do on the simulated machine. INT3 (ArchBreakpoint) is
// counted and execution goes on, as if a debugger had resumed at once. The dead loop
// (ArchDeadLoop) would spin until a debugger moved the instruction pointer: the boot cannot go
// on, so the handler runs; by default it prints which processor stopped and aborts the process.
// A test installs a handler of its own (one that throws unwinds the boot; one that returns lets
// ArchDeadLoop return).
// The stall watchdog catches a driver that pauses forever: once virtual time passes the limit,
// the stall handler runs (default: message and abort).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zorvane::sim {

class DebugTraps {
 public:
  using Handler = std::function<void(uint32_t processor)>;
  static constexpr uint64_t kDefaultStallLimitUs = 60'000'000;  // a minute of virtual time

  DebugTraps();
  DebugTraps(const DebugTraps&) = delete;
  DebugTraps& operator=(const DebugTraps&) = delete;

  void Breakpoint(uint32_t processor);
  [[nodiscard]] uint64_t BreakpointCount() const { return breakpoint_processors_.size(); }
  [[nodiscard]] const std::vector<uint32_t>& BreakpointProcessors() const {
    return breakpoint_processors_;
  }

  void DeadLoop(uint32_t processor);
  [[nodiscard]] uint64_t DeadLoopCount() const { return dead_loops_; }
  void SetDeadLoopHandler(Handler handler) { dead_loop_handler_ = std::move(handler); }

  void CheckStall(uint32_t processor, uint64_t now_us);
  void SetStallLimit(uint64_t limit_us, Handler handler);

 private:
  std::vector<uint32_t> breakpoint_processors_;
  uint64_t dead_loops_ = 0;
  Handler dead_loop_handler_;
  uint64_t stall_limit_us_ = kDefaultStallLimitUs;
  Handler stall_handler_;
};

}  // namespace zorvane::sim
