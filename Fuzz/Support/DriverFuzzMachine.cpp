/*
 * Keeps one simulated machine across fuzz inputs and checks the driver's pool use around each.
 * BeginInput comes first: it starts or replaces the machine when due and records the pool's
 * counts, which EndInput compares with the counts after the input.
 */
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

void DriverFuzzMachine::StartMachine() {
  // Destroys the old machine first; the assignment alone would build the new one while the old
  // still lives.
  machine_.reset();
  machine_ = std::make_unique<test::UnitTestMachine>(OneProcessor());
  // Nothing may pile up from one input to the next.
  machine_->Hardware().Log().SetEnabled(false);
  gHiiDatabase = database_.Protocol();
  gHiiString = strings_.Protocol();
}

void DriverFuzzMachine::BeginInput() {
  if (inputs_++ % kInputsPerMachine == 0) {
    StartMachine();
  }
  machine_->Hardware().ComA().ClearTransmitted();
  // Read after any restart, so the baseline belongs to the pool that EndInput examines.
  live_blocks_before_ = machine_->Pool().Statistics().live_blocks;
  pool_errors_before_ = machine_->Pool().Errors().size();
}

void DriverFuzzMachine::EndInput() {
  const std::vector<sim::PoolError> errors = machine_->Pool().Errors();
  if (errors.size() != pool_errors_before_) {
    Finding(errors.back().Describe().c_str());
  }
  if (machine_->Pool().Statistics().live_blocks != live_blocks_before_) {
    Finding("the driver code left a pool block allocated");
  }
}

}  // namespace zorvane::fuzz
