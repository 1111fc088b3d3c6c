/*
 * Keeps the current machine in a process-wide atomic and the current processor in a thread-local.
 * The scope objects save the old value and put it back, so nested scopes must end in reverse
 * order.
 */
#include "Simulator/Hardware/ExecutionContext.h"

#include <atomic>

namespace zorvane::sim {
namespace {

std::atomic<SimulatedHardware*> active_hardware{nullptr};
thread_local uint32_t executing_processor = 0;

}  // namespace

SimulatedHardware* ActiveHardware() { return active_hardware.load(std::memory_order_acquire); }

uint32_t ExecutingProcessorIndex() { return executing_processor; }

// Release on publishing pairs with the acquire in ActiveHardware: a thread that sees the pointer
// also sees the set-up done before it.
ScopedActiveHardware::ScopedActiveHardware(SimulatedHardware& hardware)
    : previous_(active_hardware.exchange(&hardware, std::memory_order_acq_rel)) {}

ScopedActiveHardware::~ScopedActiveHardware() {
  active_hardware.store(previous_, std::memory_order_release);
}

ScopedExecutingProcessor::ScopedExecutingProcessor(uint32_t processor_index)
    : previous_(executing_processor) {
  executing_processor = processor_index;
}

ScopedExecutingProcessor::~ScopedExecutingProcessor() { executing_processor = previous_; }

}  // namespace zorvane::sim
