// The access log keeps every access in the order the processor made it, with the accesses a
// port or window access caused right behind it.
#include "Simulator/Hardware/AccessLog.h"

#include <gtest/gtest.h>

#include "HardwareTestSupport.h"

namespace zorvane::sim {
namespace {

using test::In32;
using test::In8;
using test::Out32;
using test::Out8;

struct Expected {
  AccessKind kind;
  AccessDirection direction;
  uint64_t address;  // port, memory address or MSR; for config records the register
  uint8_t bytes;
  uint64_t value;
};

// Compares the log with the expected records by position, so order matters as much as content. A
// wrong count ends this helper before the loop could index past the shorter list.
void ExpectRecords(const std::vector<AccessRecord>& records, const std::vector<Expected>& expected) {
  ASSERT_EQ(records.size(), expected.size());
  for (size_t index = 0; index < expected.size(); ++index) {
    const AccessRecord& record = records[index];
    const Expected& want = expected[index];
    SCOPED_TRACE("record " + std::to_string(index) + ": " + Describe(record));
    EXPECT_EQ(record.kind, want.kind);
    EXPECT_EQ(record.direction, want.direction);
    // Configuration records are matched by register, as their device is held separately in
    // location.
    EXPECT_EQ(record.kind == AccessKind::kPciConfig ? record.reg : record.address, want.address);
    EXPECT_EQ(record.bytes, want.bytes);
    EXPECT_EQ(record.value, want.value);
  }
}

constexpr auto kRead = AccessDirection::kRead;
constexpr auto kWrite = AccessDirection::kWrite;

TEST(AccessLogTest, LegacyConfigWriteThenSuperIoReadModifyWrite) {
  MachineDescription description = test::OneProcessorMachine("access order");
  description.super_io.device_11_register_f0 = 0x06;
  SimulatedHardware hw(description);

  // 0x8000F880 has the enable bit 31 set and selects bus 0, device 31 (0xF880 >> 11), function 0,
  // register 0x80. Selecting the address causes no configuration record; the data write that
  // follows does.
  Out32(hw, 0xCF8, 0x8000F880);
  Out32(hw, 0xCFC, 0x040B1010);
  Out8(hw, 0x370, 0x07);
  const uint8_t old = In8(hw, 0x371);
  // The mask keeps none of the old bits, so 0x11 is written whatever was read. The read still
  // matters, because it must appear in the log between the two writes.
  Out8(hw, 0x371, static_cast<uint8_t>((old & 0x00) | 0x11));

  ExpectRecords(hw.Log().Records(),
                {{AccessKind::kPort, kWrite, 0xCF8, 4, 0x8000F880},
                 {AccessKind::kPort, kWrite, 0xCFC, 4, 0x040B1010},
                 {AccessKind::kPciConfig, kWrite, 0x80, 4, 0x040B1010},
                 {AccessKind::kPort, kWrite, 0x370, 1, 0x07},
                 {AccessKind::kPort, kRead, 0x371, 1, 0x00},
                 {AccessKind::kPort, kWrite, 0x371, 1, 0x11}});
  EXPECT_EQ(hw.Log().Records()[2].location, lpc::kLocation);
  EXPECT_EQ(hw.Log().Records()[2].mechanism, ConfigMechanism::kLegacyPorts);
}

TEST(AccessLogTest, AReadIsRecordedBeforeTheAccessesItCauses) {
  SimulatedHardware hw(test::OneProcessorMachine("read order"));
  Out32(hw, 0xCF8, 0x8000F800);
  (void)In32(hw, 0xCFC);
  (void)hw.Memory().Read(hw.Description().pcie_base + (31u << 15), AccessWidth::k16);

  // A read's value is known only after the accesses it causes, yet its record stands ahead of
  // theirs and carries the final value. The offset 31 << 15 selects the same device and register
  // through the memory window, where a 16-bit read returns the low word 0x8086 of 0xA1C18086.
  ExpectRecords(hw.Log().Records(),
                {{AccessKind::kPort, kWrite, 0xCF8, 4, 0x8000F800},
                 {AccessKind::kPort, kRead, 0xCFC, 4, 0xA1C18086},
                 {AccessKind::kPciConfig, kRead, 0x00, 4, 0xA1C18086},
                 {AccessKind::kMemory, kRead, hw.Description().pcie_base + (31u << 15), 2, 0x8086},
                 {AccessKind::kPciConfig, kRead, 0x00, 2, 0x8086}});
  EXPECT_EQ(hw.Log().Records()[4].mechanism, ConfigMechanism::kMemoryMapped);
}

TEST(AccessLogTest, ProcessorAccessesCarryProcessorAndTime) {
  MachineDescription description = test::OneProcessorMachine("msr order");
  description.processors.push_back({.microcode_revision = 0x2A});
  SimulatedHardware hw(description);
  // A time other than zero shows that the records take it from the clock. All three accesses carry
  // 5, so they do not advance virtual time themselves.
  hw.Clock().Advance(5);
  {
    ScopedExecutingProcessor on_second(1);
    SimulatedProcessor& processor = hw.Processor(1);
    // Writing zero, running CPUID leaf 1 and reading the register back is the usual way to get the
    // microcode revision, which arrives in the upper 32 bits.
    processor.WriteMsr(0x8B, 0);
    (void)processor.Cpuid(1);
    (void)processor.ReadMsr(0x8B);
  }
  // A CPUID record holds the leaf as its address, with zero for both size and value.
  ExpectRecords(hw.Log().Records(), {{AccessKind::kMsr, kWrite, 0x8B, 8, 0},
                                     {AccessKind::kCpuid, kRead, 1, 0, 0},
                                     {AccessKind::kMsr, kRead, 0x8B, 8, uint64_t{0x2A} << 32}});
  for (const AccessRecord& record : hw.Log().Records()) {
    EXPECT_EQ(record.processor, 1u);
    EXPECT_EQ(record.time_us, 5u);
  }
}

TEST(AccessLogTest, FilterClearAndDisable) {
  SimulatedHardware hw(test::OneProcessorMachine("log control"));
  Out8(hw, 0x80, 0x01);
  (void)hw.Processor(0).Cpuid(0);
  ASSERT_EQ(hw.Log().Of(AccessKind::kPort).size(), 1u);
  EXPECT_EQ(hw.Log().Of(AccessKind::kCpuid).size(), 1u);
  // The list is emptied before logging is turned off, so finding it empty after the last write
  // proves that the write was not recorded.
  hw.Log().Clear();
  EXPECT_TRUE(hw.Log().Records().empty());
  hw.Log().SetEnabled(false);
  Out8(hw, 0x80, 0x02);
  EXPECT_TRUE(hw.Log().Records().empty());
}

}  // namespace
}  // namespace zorvane::sim
