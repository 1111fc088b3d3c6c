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
};

constexpr size_t kBootstrapProcessor = 0;

}  // namespace zorvane::sim
