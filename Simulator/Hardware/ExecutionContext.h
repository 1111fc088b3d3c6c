// Which simulated machine the Arch* primitives act on, and which of its processors executes them.
// The active hardware is one per process (all threads share the machine); the executing processor
// is per thread, so that processors can later run on threads of their own. Both are set for a
// scope and restored on leaving it.
#pragma once

#include <cstdint>

namespace zorvane::sim {

class SimulatedHardware;

[[nodiscard]] SimulatedHardware* ActiveHardware();  // null when none is active
[[nodiscard]] uint32_t ExecutingProcessorIndex();   // 0, the bootstrap processor, by default

class ScopedActiveHardware {
 public:
  explicit ScopedActiveHardware(SimulatedHardware& hardware);
  ~ScopedActiveHardware();
  ScopedActiveHardware(const ScopedActiveHardware&) = delete;
  ScopedActiveHardware& operator=(const ScopedActiveHardware&) = delete;

 private:
  SimulatedHardware* previous_;
};

class ScopedExecutingProcessor {
 public:
  explicit ScopedExecutingProcessor(uint32_t processor_index);
  ~ScopedExecutingProcessor();
  ScopedExecutingProcessor(const ScopedExecutingProcessor&) = delete;
  ScopedExecutingProcessor& operator=(const ScopedExecutingProcessor&) = delete;

 private:
  uint32_t previous_;
};

}  // namespace zorvane::sim
