// What the MP services need of the machine's processors. The machine implements it on its
// simulated hardware; firmware tests can give a small fake.
#pragma once

#include <cstddef>
#include <functional>

namespace zorvane::sim {

class ProcessorSet {
 public:
  virtual ~ProcessorSet() = default;

  // Every processor, enabled or not. Processor 0 is the bootstrap processor.
  [[nodiscard]] virtual size_t ProcessorCount() const = 0;
  [[nodiscard]] virtual bool IsEnabled(size_t processor) const = 0;
  // The processor whose code is running now.
  [[nodiscard]] virtual size_t ExecutingProcessor() const = 0;
  // Runs work with `processor` as the executing processor, then returns to the caller's.
  virtual void RunOn(size_t processor, const std::function<void()>& work) = 0;

  // Concurrent runs: `processors` are about to run at once, each on a host thread of its own
  // that calls RunConcurrentlyOn. Announced before any of them starts.
  virtual void BeginConcurrentRun(size_t processors) { (void)processors; }
  // On its own host thread: RunOn, and then (also when work throws) the processor leaves the
  // concurrent run, so that the others no longer wait for it.
  virtual void RunConcurrentlyOn(size_t processor, const std::function<void()>& work) {
    RunOn(processor, work);
  }
};

constexpr size_t kBootstrapProcessor = 0;

}  // namespace zorvane::sim
