/*
 * Executes CPUID and MSR instructions by looking up rows in a shared, constant model and keeping
 * this processor's own values beside it. A row's position in the model is also its position in
 * msr_values_, which ties the two together. Counters are never ticked: each value is a base and
 * the time it was set, and reads work out the rest from the clock. Instructions are logged and may
 * fault or run effects and hooks, whereas the Peek and Poke paths touch the values alone.
 */
#include "Simulator/Hardware/SimulatedProcessor.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "Simulator/Hardware/AccessLog.h"
#include "Simulator/Hardware/FaultLog.h"

namespace zorvane::sim {

SimulatedProcessor::SimulatedProcessor(uint32_t index, const ProcessorDescription& description,
                                       std::shared_ptr<const ProcessorModel> model,
                                       const VirtualClock& clock, AccessLog& log,
                                       FaultLog& faults)
    : index_(index),
      description_(description),
      model_(std::move(model)),
      clock_(&clock),
      log_(&log),
      faults_(&faults) {
  msr_values_.reserve(model_->msrs.size());
  for (const MsrDefinition& msr : model_->msrs) {
    // Counting starts at the clock's time at construction, so a processor built late does not
    // begin with ticks from before it existed.
    msr_values_.push_back({msr.power_on_value, clock.NowMicroseconds(), false});
  }
}

CpuidRegisters SimulatedProcessor::Cpuid(uint32_t leaf) {
  CpuidRegisters result;
  if (const CpuidLeafDefinition* row = model_->FindLeaf(leaf)) {
    result = row->registers;
    if (row->effect != nullptr) {
      // The effect changes a copy of the row's registers, which leaves the model shared with other
      // processors untouched. The log entry below therefore holds EAX as the effect left it, or 0
      // for an unlisted leaf.
      row->effect(*this, result);
    }
  }
  log_->RecordCpuid(leaf, result.eax);
  return result;
}

bool SimulatedProcessor::Implements(uint32_t index) const {
  return model_->FindMsr(index) != nullptr;
}

uint64_t SimulatedProcessor::ValueAt(size_t position) const {
  const MsrValue& value = msr_values_[position];
  // A 100 MHz counter set to 1000 reads 1500 after 5 us: 1000 + 5 x 100. The sum is unsigned and
  // wraps past 64 bits.
  return value.base +
         TicksOver(model_->msrs[position].rate_hz, clock_->NowMicroseconds() - value.set_at_us);
}

void SimulatedProcessor::Set(size_t position, uint64_t value, bool by_wrmsr) {
  // Value and time are replaced together; a new base with the old time would add the ticks already
  // elapsed a second time.
  msr_values_[position] = {value, clock_->NowMicroseconds(), by_wrmsr};
}

uint64_t SimulatedProcessor::PeekMsr(uint32_t index) const {
  const size_t position = model_->MsrPosition(index);
  return position < msr_values_.size() ? ValueAt(position) : 0;
}

void SimulatedProcessor::PokeMsr(uint32_t index, uint64_t value) {
  const size_t position = model_->MsrPosition(index);
  // MsrPosition returns the row count for an unknown index, which equals msr_values_.size()
  // because the constructor adds one value per row.
  if (position == msr_values_.size()) {
    char text[64];
    std::snprintf(text, sizeof text, "processor %u has no MSR 0x%X to poke", index_, index);
    throw std::invalid_argument(text);
  }
  Set(position, value, false);
}

bool SimulatedProcessor::LastSetByWrmsr(uint32_t index) const {
  const size_t position = model_->MsrPosition(index);
  return position < msr_values_.size() && msr_values_[position].set_by_wrmsr;
}

uint64_t SimulatedProcessor::MsrRateHz(uint32_t index) const {
  const MsrDefinition* msr = model_->FindMsr(index);
  return msr != nullptr ? msr->rate_hz : 0;
}

void SimulatedProcessor::GeneralProtection(const char* instruction, uint32_t index,
                                           const std::string& why) {
  char text[64];
  std::snprintf(text, sizeof text, "#GP: %s of MSR 0x%X", instruction, index);
  // The reason is appended outside the fixed buffer, so a long register name is not cut off.
  faults_->Record(FaultKind::kGeneralProtection, text + why);
}

uint64_t SimulatedProcessor::ReadMsr(uint32_t index) {
  const size_t position = model_->MsrPosition(index);
  const bool implemented = position < msr_values_.size();
  const uint64_t value = implemented ? ValueAt(position) : 0;
  // Logged before the fault is raised, so a faulting read also leaves an entry, with value 0.
  log_->RecordMsr(AccessDirection::kRead, index, value);
  if (!implemented) {
    GeneralProtection("RDMSR", index, "");
    return value;
  }
  if (msr_hooks.on_read) {
    msr_hooks.on_read({index, value});
  }
  return value;
}

void SimulatedProcessor::WriteMsr(uint32_t index, uint64_t value) {
  log_->RecordMsr(AccessDirection::kWrite, index, value);
  const size_t position = model_->MsrPosition(index);
  if (position == msr_values_.size()) {
    GeneralProtection("WRMSR", index, "");
    return;
  }
  if (model_->msrs[position].access == MsrAccess::kReadOnly) {
    GeneralProtection("WRMSR", index,
                      std::string(" (") + model_->msrs[position].name + " is read-only)");
    return;
  }
  // The value is stored before the effect runs, so an effect may replace it, for instance through
  // PokeMsr, which also clears the set-by-WRMSR mark. The hook comes last and is given the value
  // written, not what the effect left.
  Set(position, value, true);
  if (const MsrWriteEffect effect = model_->msrs[position].write_effect) {
    effect(*this, value);
  }
  if (msr_hooks.on_write) {
    msr_hooks.on_write({index, value});
  }
}

}  // namespace zorvane::sim
