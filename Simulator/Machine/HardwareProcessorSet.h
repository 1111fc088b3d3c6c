// The machine's processors as the MP services see them: the simulated hardware's processors,
// enabled as the description says, switched with ScopedExecutingProcessor (per host thread).
// Processors that run at once share the clock through the hardware's ProcessorTimeline.
#pragma once

#include "Simulator/Firmware/ProcessorSet.h"
#include "Simulator/Hardware/SimulatedHardware.h"

namespace zorvane::sim {

class HardwareProcessorSet final : public ProcessorSet {
 public:
  explicit HardwareProcessorSet(SimulatedHardware& hardware) : hardware_(hardware) {}

  size_t ProcessorCount() const override { return hardware_.ProcessorCount(); }
  bool IsEnabled(size_t processor) const override {
    return hardware_.Description().processors.at(processor).enabled;
  }
  size_t ExecutingProcessor() const override { return ExecutingProcessorIndex(); }
  void RunOn(size_t processor, const std::function<void()>& work) override {
    ScopedExecutingProcessor executing(static_cast<uint32_t>(processor));
    work();
  }
  void BeginConcurrentRun(size_t processors) override {
    hardware_.Timeline().BeginConcurrentRun(processors);
  }
  void RunConcurrentlyOn(size_t processor, const std::function<void()>& work) override {
    struct LeaveRun {
      ProcessorTimeline& timeline;
      ~LeaveRun() { timeline.FinishProcessor(); }
    } leave{hardware_.Timeline()};
    RunOn(processor, work);
  }

 private:
  SimulatedHardware& hardware_;
};

}  // namespace zorvane::sim
