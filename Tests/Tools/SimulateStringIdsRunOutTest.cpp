// `zorvane simulate` on a machine whose page needs more strings than 16-bit ids allow: the
// report says how many statements came back without a string.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/Support/ScratchFiles.h"
#include "Tools/SimulateCommand.h"

namespace zorvane::tool {
namespace {

using ::testing::HasSubstr;

// 8,200 processors want 65,600 new strings; ids 8 to 0xFFFF leave room for 65,528 of them.
constexpr const char* kMachine = R"({
  "name": "8200 processors",
  "processors": [{"count": 8200, "cpuid_signature": "0x000606A6",
                  "microcode_revision": "0x0D000390", "nominal_ratio": 20}]
})";

TEST(SimulateStringIdsRunOutTest, TheReportCountsTheStatementsWithoutAString) {
  const test::ScratchFile machine(".json", kMachine);
  std::ostringstream out;
  std::ostringstream err;

  const std::vector<std::string> arguments = {"--machine", machine.Path().string(), "--format",
                                             "lines"};
  const int status = SimulateSubcommand().run(arguments, out, err);

  EXPECT_EQ(status, kExitDriverFailed) << "the page is incomplete";
  EXPECT_THAT(err.str(), HasSubstr("page: 65601 statements in en-US\n"));
  EXPECT_THAT(err.str(), HasSubstr("page: incomplete: 72 statements have no string (prompt 0)"));
  // The lines format still gives one line per statement, the ones without a string empty.
  std::istringstream lines(out.str());
  size_t count = 0;
  size_t empty = 0;
  for (std::string line; std::getline(lines, line);) {
    ++count;
    empty += line.empty();
  }
  EXPECT_EQ(count, 65601u);
  EXPECT_EQ(empty, 72u);
}

}  // namespace
}  // namespace zorvane::tool
