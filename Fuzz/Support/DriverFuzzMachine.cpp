#include "Fuzz/Support/DriverFuzzMachine.h"

#include "Platform/Firmware.h"

namespace zorvane::fuzz {

namespace {

sim::MachineDescription OneProcessor() {
  sim::MachineDescription description;
  description.name = "fuzzing";
  description.processors = {sim::ProcessorDescription{}};
  return description;
}

}  // namespace

DriverFuzzMachine& DriverFuzzMachine::Get() {
  static DriverFuzzMachine machine;
  return machine;
}

DriverFuzzMachine::DriverFuzzMachine() : machine_(OneProcessor()) {
  // Millions of inputs: nothing may pile up from one to the next.
  machine_.Hardware().Log().SetEnabled(false);
  gHiiDatabase = database_.Protocol();
  gHiiString = strings_.Protocol();
}

void DriverFuzzMachine::BeginInput() {
  machine_.Hardware().ComA().ClearTransmitted();
  live_blocks_before_ = machine_.Pool().Statistics().live_blocks;
  pool_errors_before_ = machine_.Pool().Errors().size();
}

void DriverFuzzMachine::EndInput() {
  if (machine_.Pool().Errors().size() != pool_errors_before_) {
    Finding(machine_.Pool().Errors().back().Describe().c_str());
  }
  if (machine_.Pool().Statistics().live_blocks != live_blocks_before_) {
    Finding("the driver code left a pool block allocated");
  }
}

}  // namespace zorvane::fuzz
