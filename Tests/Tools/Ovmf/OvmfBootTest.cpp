// What a benchmark boot reads of its QEMU process: the niceness it runs at.
#include "Tools/Ovmf/OvmfBoot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zorvane::ovmf {
namespace {

TEST(OvmfBootTest, ReadsTheNicenessOfAProcStatLine) {
  struct StatCase {
    const char* name;
    std::string stat;
    std::optional<int> niceness;
  };
  // Fields 3 to 18, then the niceness (19) and the thread count (20).
  const std::string middle = " S 1 2 3 0 -1 4194304 136 0 0 0 7 8 0 0 30 ";
  const StatCase cases[] = {
      {"favoured", "4242 (qemu-system-x86)" + middle + "-10 260 0 0 2085115\n", -10},
      {"a command name with parentheses and spaces", "7 (a) (b c)" + middle + "5 1 0\n", 5},
      {"cut before the niceness", "4242 (qemu-system-x86)" + middle, std::nullopt},
      {"no command name", "", std::nullopt},
  };
  for (const StatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NicenessFromProcStat(c.stat), c.niceness);
  }
}

}  // namespace
}  // namespace zorvane::ovmf
