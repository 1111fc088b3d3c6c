// Boots of the real driver module: the machine's guarantee that every boot starts from the
// module globals of a fresh load, seen from outside.
#include <gtest/gtest.h>

#include "Simulator/Machine/Machine.h"
#include "Tests/Simulator/Machine/TestMachines.h"

namespace zorvane::sim {
namespace {

size_t MperfClearsOnTheBootstrapProcessor(const AccessLog& log) {
  size_t count = 0;
  for (const AccessRecord& record : log.Of(AccessKind::kMsr)) {
    count += record.direction == AccessDirection::kWrite && record.address == msr::kMperf &&
             record.processor == 0;
  }
  return count;
}

// The collector measures its MPERF reference once per load, on the bootstrap processor, and
// keeps it in a module global: a second boot that reused the first load's globals would not
// clear MPERF again.
TEST(DriverBootTest, SecondBootMeasuresItsReferenceAgain) {
  const DriverModule driver(DriverModule::DefaultPath());
  Machine machine(testing::SmallMachine(2));
  for (const char* boot : {"first", "second"}) {
    SCOPED_TRACE(boot);
    machine.Hardware().Log().Clear();
    const BootResult result = machine.BootDriver(driver);
    EXPECT_EQ(result.status, EFI_SUCCESS);
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(MperfClearsOnTheBootstrapProcessor(machine.Hardware().Log()), 1u);
  }
}

}  // namespace
}  // namespace zorvane::sim
