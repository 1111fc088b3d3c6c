/*
 * Counts debug traps and passes fatal ones to replaceable handlers. The constructor installs
 * handlers that print and abort, so a handler that should throw or return must be set before the
 * trap is reached.
 */
#include "Simulator/Hardware/DebugTraps.h"

#include <cstdio>
#include <cstdlib>

namespace zorvane::sim {

DebugTraps::DebugTraps()
    : dead_loop_handler_([](uint32_t processor) {
        std::fprintf(stderr,
                     "zorvane simulator: processor %u entered the dead loop (ArchDeadLoop); "
                     "the boot cannot continue\n",
                     processor);
        std::abort();
      }),
      stall_handler_([this](uint32_t processor) {
        std::fprintf(stderr,
                     "zorvane simulator: processor %u is still pausing after %llu us of virtual "
                     "time; the driver is stuck in a wait loop\n",
                     processor, static_cast<unsigned long long>(stall_limit_us_));
        std::abort();
      }) {}

void DebugTraps::Breakpoint(uint32_t processor) { breakpoint_processors_.push_back(processor); }

void DebugTraps::DeadLoop(uint32_t processor) {
  // Counted before the handler runs, since the handler may throw or never return.
  ++dead_loops_;
  dead_loop_handler_(processor);
}

void DebugTraps::CheckStall(uint32_t processor, uint64_t now_us) {
  // Reaching the limit exactly is still allowed. Past it, each further call runs the handler again
  // if that returned.
  if (now_us > stall_limit_us_) {
    stall_handler_(processor);
  }
}

void DebugTraps::SetStallLimit(uint64_t limit_us, Handler handler) {
  stall_limit_us_ = limit_us;
  // An empty handler changes only the limit and keeps the one installed.
  if (handler) {
    stall_handler_ = std::move(handler);
  }
}

}  // namespace zorvane::sim
