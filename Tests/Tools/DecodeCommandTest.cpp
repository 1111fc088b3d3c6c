/*
 * Tests the decode subcommand on a real package list: the fixture runs the simulate subcommand in
 * the same process to export one, and each test decodes that file, or a damaged copy of it, and
 * looks at exit status, stdout and stderr. Expected lengths come from the exported bytes, so they
 * follow the list if its size changes. Mistakes in the arguments need no list and are tested
 * without the fixture.
 */
#include "Tools/DecodeCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Tests/Support/ScratchFiles.h"
#include "Tests/Tools/SubcommandOutcome.h"
#include "Tools/SimulateCommand.h"

namespace zorvane::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

using test::Outcome;

Outcome Decode(const std::vector<std::string>& arguments) {
  return test::Run(DecodeSubcommand(), arguments);
}

// The page list of a two-processor machine, exported by the simulated HII database.
class DecodeCommandTest : public ::testing::Test {
 protected:
  // The export overwrites the empty scratch file list_. If it fails, the ASSERT ends the test
  // before its body runs on missing data.
  void SetUp() override {
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> arguments = {"--machine", machine_.Path().string(),
                                               "--export-hii", list_.Path().string(),
                                               "--format", "lines"};
    ASSERT_EQ(SimulateSubcommand().run(arguments, out, err), kExitSuccess) << err.str();
    bytes_ = list_.Content();
  }
  test::ScratchFile machine_{".json", R"({"processors": [{"count": 2,
    "cpuid_signature": "0x000606A6", "nominal_ratio": 24}]})"};
  test::ScratchFile list_{".hii"};
  std::string bytes_;
};

TEST_F(DecodeCommandTest, ShowsTheHeaderPackagesFormTreeAndStrings) {
  const Outcome outcome = Decode({list_.Path().string()});
  EXPECT_EQ(outcome.exit_status, kExitSuccess) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("package list {DBF338FE-93BE-46D6-ADF5-C17C2236D838}, " +
                                     std::to_string(bytes_.size()) + " bytes\n"));
  // The first package sits at 0x14, or 20, right behind the list header of a 16-byte GUID and a
  // 4-byte length.
  EXPECT_THAT(outcome.out, HasSubstr("  0x14  strings package (0x4), "));
  EXPECT_THAT(outcome.out, HasSubstr(", fr-FR, ids 1 to "));
  EXPECT_THAT(outcome.out, HasSubstr("end package (0xDF), 4 bytes\n"));
  EXPECT_THAT(outcome.out, HasSubstr("in fr-FR: \"French: All Cpu Information\"\n  form 0x1234 "));
  EXPECT_THAT(outcome.out, HasSubstr("\n    text \"Total CPU Number: 2\" (prompt 6)\n"
                                     "    text \"CPU0\" (prompt 8)\n"));
  EXPECT_THAT(outcome.out, HasSubstr("strings in en-US:\n  1 \"English\"\n"));
  EXPECT_THAT(outcome.err, IsEmpty());
}

TEST_F(DecodeCommandTest, JsonHasEveryFormSetPerLanguageAndEveryString) {
  const Outcome outcome = Decode({list_.Path().string(), "--format", "json"});
  ASSERT_EQ(outcome.exit_status, kExitSuccess) << outcome.err;
  const nlohmann::json document = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(document["length"], bytes_.size());
  // The same form set appears once per language, since its prompts are resolved to text; index 1
  // is the French one.
  ASSERT_EQ(document["form_sets"].size(), 2u);
  EXPECT_EQ(document["form_sets"][1]["language"], "fr-FR");
  const nlohmann::json& statements = document["form_sets"][0]["forms"][0]["statements"];
  // That is 17 statements: the total count comes first, then eight for each of the two processors,
  // so index 1 is the first line of CPU0.
  ASSERT_EQ(statements.size(), 1u + 2 * 8);
  EXPECT_EQ(statements[1]["prompt"], nlohmann::json::parse(R"({"id": 8, "text": "CPU0"})"));
  EXPECT_EQ(document["strings"][0]["strings"][0],
            nlohmann::json::parse(R"({"id": 1, "text": "English"})"));
}

// Malformed lists are refused with the offset and what was expected, and nothing on stdout.
TEST_F(DecodeCommandTest, MalformedListsNameTheOffsetAndWhatWasExpected) {
  std::string longer = bytes_;
  const uint32_t too_long = static_cast<uint32_t>(bytes_.size() + 100);
  // Bytes 16 to 19 hold the length of the whole list, which now claims 100 bytes more than the
  // file has.
  std::memcpy(longer.data() + 16, &too_long, sizeof too_long);
  std::string package_past_end = bytes_;
  // The length is little-endian, so 0xFF in its two low bytes makes it at least 65535 whatever the
  // third byte holds.
  package_past_end[20] = '\xFF';  // the first package's 24-bit length
  package_past_end[21] = '\xFF';
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  };
  // The last case leaves the header untouched: it still states the full length, so a file 4 bytes
  // shorter fails the same length check as the second case.
  const Case cases[] = {
      {"shorter than a header", bytes_.substr(0, 10), "10 bytes hold no list header"},
      {"length beyond the file", longer, "exceeds the"},
      {"package past the end", package_past_end, "at list offset 0x14"},
      {"cut before its end package", bytes_.substr(0, bytes_.size() - 4), "exceeds the"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const test::ScratchFile file(".hii", test.content);
    const Outcome outcome = Decode({file.Path().string()});
    EXPECT_EQ(outcome.exit_status, kExitUsageOrSetupError);
    EXPECT_THAT(outcome.err, HasSubstr("zorvane decode: " + file.Path().string() + ": "));
    EXPECT_THAT(outcome.err, HasSubstr(test.message));
    // Empty output shows that the list is validated before anything is printed.
    EXPECT_THAT(outcome.out, IsEmpty());
  }
}

TEST(DecodeOptionsTest, FileMistakesAreNamed) {
  const test::ScratchDirectory folder;
  EXPECT_THAT(Decode({folder.Path().string()}).err, HasSubstr(": is a directory"));
  EXPECT_THAT(Decode({"/nonexistent.hii"}).err, HasSubstr("/nonexistent.hii: cannot be read"));
  EXPECT_THAT(Decode({}).err, HasSubstr("zorvane decode: needs the package list FILE"));
  // The test creates no x.hii, so the complaint about the format must not depend on the file being
  // readable.
  EXPECT_THAT(Decode({"x.hii", "--format", "xml"}).err,
              HasSubstr("--format must be text or json, not 'xml'"));
  EXPECT_EQ(Decode({}).exit_status, kExitUsageOrSetupError);
}

}  // namespace
}  // namespace zorvane::tool
