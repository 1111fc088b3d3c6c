/*
 * Keeps faults in the order they were recorded, each stamped with the processor the calling thread
 * is executing as at that moment.
 */
#include "Simulator/Hardware/FaultLog.h"

#include "Simulator/Hardware/ExecutionContext.h"

namespace zorvane::sim {

void FaultLog::Record(FaultKind kind, std::string message) {
  faults_.push_back({kind, ExecutingProcessorIndex(), std::move(message)});
}

std::string FaultLog::Describe() const {
  std::string text;
  for (const HardwareFault& fault : faults_) {
    text += "processor " + std::to_string(fault.processor) + ": " + fault.message + "\n";
  }
  return text;
}

}  // namespace zorvane::sim
