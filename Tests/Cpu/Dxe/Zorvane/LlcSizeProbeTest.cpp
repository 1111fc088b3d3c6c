// The LLC size: the bus from the PlatformInfo record, the register at B:30:3 offset 0x84, and
// the text of its size code.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Cpu/Dxe/Zorvane/Probes.h"
#include "Platform/Firmware.h"
#include "Simulator/Firmware/HobList.h"
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"

namespace zorvane::test {
namespace {

// Each test gives a simulated machine a register value and platform records, runs the probe
// through to its text, and compares that text with the expected size. The text alone can't show
// where it came from, so the tests also check the reports collected as assertions and, in most
// cases, the logged configuration accesses. The log is cleared just before the probe wherever
// accesses are counted, which keeps earlier ones out of the result.
constexpr uint8_t kLlcBus = 0x7E;
constexpr uint16_t kLlcRegister = 0x84;

// The text as the line shows it, widened.
std::u16string LlcLine() {
  const std::string text = LlcSizeText(GetLlcSizeCode());
  // Widening one char at a time is enough because the text is plain ASCII digits and a point.
  return {text.begin(), text.end()};
}

// The 16-bit reads of the LLC register that reached the configuration space.
std::vector<sim::AccessRecord> LlcRegisterReads(sim::SimulatedHardware& hardware) {
  std::vector<sim::AccessRecord> reads;
  for (const sim::AccessRecord& record : hardware.Log().Of(sim::AccessKind::kPciConfig)) {
    // Bus, width and direction are not filtered, so an access on the wrong bus is still returned
    // and the caller's checks can catch it.
    if (record.reg == kLlcRegister && record.location.device == 30 &&
        record.location.function == 3) {
      reads.push_back(record);
    }
  }
  return reads;
}

sim::MachineDescription MachineWithLlcRegister(uint16_t value) {
  sim::MachineDescription description = TestMachineDescription({TestProcessor(24)});
  description.platform_records.platform_info_bus = kLlcBus;
  description.llc_register = value;
  return description;
}

struct LlcCase {
  uint16_t field;  // bits 11:9
  const char16_t* text;
};

// GoogleTest finds this overload by argument lookup and uses it to name the case in a failure
// message.
void PrintTo(const LlcCase& c, std::ostream* out) { *out << "field " << c.field; }

// Codes 0 and 4 share one text, and codes 5 to 7 show the same 0.0 as a probe that read nothing.
const LlcCase kLlcCases[] = {
    {0, u"2.5"}, {1, u"1.0"}, {2, u"1.5"}, {3, u"2.0"},
    {4, u"2.5"}, {5, u"0.0"}, {6, u"0.0"}, {7, u"0.0"},
};

class LlcSizeFieldTest : public testing::TestWithParam<LlcCase> {};

TEST_P(LlcSizeFieldTest, ReadsTheRegisterOnThePlatformInfoBusAndShowsItsSize) {
  // The bits around the field must not change the result.
  const uint16_t others = static_cast<uint16_t>(0xF1FF);
  // 0xF1FF has bits 11:9 clear and all others set. Field 3 adds 0x0600, giving 0xF7FF, and a shift
  // by 9 without a mask would yield 0x7B instead of 3.
  DriverTestMachine machine(MachineWithLlcRegister(
      static_cast<uint16_t>(others | (GetParam().field << 9))));
  machine.Hardware().Log().Clear();

  EXPECT_EQ(LlcLine(), GetParam().text);

  const std::vector<sim::AccessRecord> reads = LlcRegisterReads(machine.Hardware());
  // One call must cost exactly one read; the assertion also guards the indexing below.
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].location.bus, kLlcBus);
  EXPECT_EQ(reads[0].bytes, 2);
  EXPECT_EQ(reads[0].direction, sim::AccessDirection::kRead);
  EXPECT_EQ(machine.TakeAssertions(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EveryCode, LlcSizeFieldTest, testing::ValuesIn(kLlcCases),
                         [](const testing::TestParamInfo<LlcCase>& info) {
                           // Named by field because test names must be unique and can't contain a
                           // point, while the texts repeat and have one.
                           return "Field" + std::to_string(info.param.field);
                         });

TEST(LlcSizeProbeTest, WithoutPlatformInfoReportsItReadsNothingAndShowsZero) {
  // Code 3 would show 2.0, so the 0.0 expected below proves that the register's value was not
  // used.
  sim::MachineDescription description = MachineWithLlcRegister(3 << 9);
  description.platform_records.platform_info_present = false;
  DriverTestMachine machine(description);
  machine.Hardware().Log().Clear();

  EXPECT_EQ(LlcLine(), u"0.0");
  EXPECT_EQ(machine.TakeAssertions(), std::vector<std::string>{"PlatformInfo"});
  EXPECT_TRUE(LlcRegisterReads(machine.Hardware()).empty());
  // Stricter than the line above: no other device, function or register may be read either.
  EXPECT_TRUE(machine.Hardware().Log().Of(sim::AccessKind::kPciConfig).empty());
}

TEST(LlcSizeProbeTest, WithoutIioUdsReportsItAndStillReadsTheRegister) {
  sim::MachineDescription description = MachineWithLlcRegister(1 << 9);
  description.platform_records.iio_uds_present = false;
  DriverTestMachine machine(description);

  EXPECT_EQ(LlcLine(), u"1.0");
  EXPECT_EQ(machine.TakeAssertions(), std::vector<std::string>{"IioUds"});
}

TEST(LlcSizeProbeTest, APlatformInfoRecordTooShortForTheBusIsReportedAndNotReadPast) {
  DriverTestMachine machine(MachineWithLlcRegister(3 << 9));
  // The record ends before byte 0x71: 0x10 bytes of data only, all 0x7E.
  const std::vector<uint8_t> short_data(0x10, kLlcBus);
  // A full-sized IioUds record keeps that report out, leaving the short PlatformInfo record as the
  // cause of the single one expected.
  const std::vector<uint8_t> iio_uds(sim::kIioUdsDataSize, 0);
  machine.Firmware().ReplaceHobList(sim::HobListBuilder()
                                        .Handoff()
                                        .Guid(sim::kIioUdsHobGuid, iio_uds)
                                        .Guid(sim::kPlatformInfoHobGuid, short_data)
                                        .End()
                                        .Build());
  // The list is replaced after the machine was built, so the driver has to locate it again before
  // the probe runs.
  ASSERT_EQ(InitializeHobList(), EFI_SUCCESS);
  machine.Hardware().Log().Clear();

  EXPECT_EQ(LlcLine(), u"0.0");
  EXPECT_EQ(machine.TakeAssertions().size(), 1u);
  EXPECT_TRUE(LlcRegisterReads(machine.Hardware()).empty());
}

}  // namespace
}  // namespace zorvane::test
