/*
 * Collects hardware accesses as records in one vector and turns them into readable text. The
 * Record functions each build a record for their kind of access and pass it to Append, which
 * stamps the processor and the virtual time and returns its index as the slot. A caller that
 * learns a read's value later hands that slot to SetValue. Describe formats a record by kind, and
 * the stream operator prints the same text.
 */
#include "Simulator/Hardware/AccessLog.h"

#include <cstdio>
#include <ostream>

#include "Simulator/Hardware/ExecutionContext.h"
#include "Simulator/Hardware/VirtualClock.h"

namespace zorvane::sim {

std::string ToString(const PciLocation& location) {
  return std::to_string(location.bus) + ":" + std::to_string(location.device) + "." +
         std::to_string(location.function);
}

namespace {

// The largest index value, which no record can have, so SetValue ignores it without a separate
// check.
constexpr AccessLog::Slot kNoSlot = static_cast<AccessLog::Slot>(-1);

// The fields every kind of access has; the others keep their defaults.
AccessRecord MakeRecord(AccessKind kind, AccessDirection direction, uint8_t bytes,
                        uint64_t address, uint64_t value) {
  AccessRecord record;
  record.kind = kind;
  record.direction = direction;
  record.bytes = bytes;
  record.address = address;
  record.value = value;
  return record;
}

}  // namespace

AccessLog::Slot AccessLog::Append(AccessRecord record) {
  // While recording is off, callers still get a slot and may pass it to SetValue as usual.
  if (!enabled_) {
    return kNoSlot;
  }
  // Processor and time are taken here, when the access is recorded, so a read carries the time it
  // began even if its value is filled in later.
  record.processor = ExecutingProcessorIndex();
  record.time_us = clock_->NowMicroseconds();
  records_.push_back(record);
  // A slot is an index rather than a pointer, so it stays good when the vector grows during nested
  // accesses. Clear ends its validity.
  return records_.size() - 1;
}

void AccessLog::SetValue(Slot slot, uint64_t value) {
  if (slot < records_.size()) {
    records_[slot].value = value;
  }
}

AccessLog::Slot AccessLog::RecordPort(AccessDirection direction, uint16_t port, uint8_t bytes,
                                      uint32_t value) {
  return Append(MakeRecord(AccessKind::kPort, direction, bytes, port, value));
}

AccessLog::Slot AccessLog::RecordMemory(AccessDirection direction, uint64_t address,
                                        uint8_t bytes, uint32_t value) {
  return Append(MakeRecord(AccessKind::kMemory, direction, bytes, address, value));
}

AccessLog::Slot AccessLog::RecordConfig(AccessDirection direction, PciLocation location, uint16_t reg,
                             uint8_t bytes, uint32_t value, ConfigMechanism mechanism) {
  // The address stays 0 because a configuration access is identified by location and register
  // instead.
  AccessRecord record = MakeRecord(AccessKind::kPciConfig, direction, bytes, 0, value);
  record.location = location;
  record.reg = reg;
  record.mechanism = mechanism;
  return Append(record);
}

AccessLog::Slot AccessLog::RecordMsr(AccessDirection direction, uint32_t index, uint64_t value) {
  return Append(MakeRecord(AccessKind::kMsr, direction, sizeof(uint64_t), index, value));
}

AccessLog::Slot AccessLog::RecordCpuid(uint32_t leaf, uint32_t eax) {
  // Direction and byte count keep their defaults, read and 0. Only EAX is kept of the result, and
  // it is known by now, so no SetValue call has to follow.
  AccessRecord record;
  record.kind = AccessKind::kCpuid;
  record.address = leaf;
  record.value = eax;
  return Append(record);
}

// Returns copies in log order, so the result remains usable after Clear.
std::vector<AccessRecord> AccessLog::Of(AccessKind kind) const {
  std::vector<AccessRecord> selected;
  for (const AccessRecord& record : records_) {
    if (record.kind == kind) {
      selected.push_back(record);
    }
  }
  return selected;
}

std::string Describe(const AccessRecord& record) {
  const bool read = record.direction == AccessDirection::kRead;
  // snprintf cuts text that would not fit. The processor and time are appended as strings below,
  // outside this limit.
  char text[160];
  switch (record.kind) {
    case AccessKind::kPort:
      // A one-byte write of 0x41 to port 0x3F8 gives "out 0x3F8 8-bit 0x41". The casts to unsigned
      // long long match %llX whatever type uint64_t is on the platform.
      std::snprintf(text, sizeof text, "%s 0x%llX %u-bit 0x%llX", read ? "in" : "out",
                    static_cast<unsigned long long>(record.address), record.bytes * 8u,
                    static_cast<unsigned long long>(record.value));
      break;
    case AccessKind::kMemory:
      std::snprintf(text, sizeof text, "%s 0x%llX %u-bit 0x%llX", read ? "mmio-read" : "mmio-write",
                    static_cast<unsigned long long>(record.address), record.bytes * 8u,
                    static_cast<unsigned long long>(record.value));
      break;
    case AccessKind::kPciConfig:
      std::snprintf(text, sizeof text, "%s %s +0x%X %u-bit 0x%llX (%s)",
                    read ? "cfg-read" : "cfg-write", ToString(record.location).c_str(), record.reg,
                    record.bytes * 8u, static_cast<unsigned long long>(record.value),
                    record.mechanism == ConfigMechanism::kLegacyPorts ? "0xCF8/0xCFC" : "ecam");
      break;
    case AccessKind::kMsr:
      std::snprintf(text, sizeof text, "%s 0x%llX 0x%llX", read ? "rdmsr" : "wrmsr",
                    static_cast<unsigned long long>(record.address),
                    static_cast<unsigned long long>(record.value));
      break;
    case AccessKind::kCpuid:
      std::snprintf(text, sizeof text, "cpuid 0x%llX eax=0x%llX",
                    static_cast<unsigned long long>(record.address),
                    static_cast<unsigned long long>(record.value));
      break;
  }
  return std::string(text) + " on processor " + std::to_string(record.processor) + " at " +
         std::to_string(record.time_us) + " us";
}

std::ostream& operator<<(std::ostream& stream, const AccessRecord& record) {
  return stream << Describe(record);
}

}  // namespace zorvane::sim
